#pragma once

#include <QtGlobal>

// The audio link's framing: fixed-size rings of received cells, the 32-byte
// cells themselves and the bit decoder that finds them. Plain functions over
// caller-owned storage; nothing here allocates or locks.
namespace zorv::ipos {

constexpr int CellSize = 32;
constexpr int CellPayloadSize = 24;
constexpr int CellPartialMax = 23;
// A received cell without preamble, sync and check: flag, sn, payload.
constexpr int CellSlotSize = 26;
constexpr quint8 CellSync = 0x99;

namespace CellCmd {
constexpr quint8 Data = 1;
constexpr quint8 PartialData = 2;
constexpr quint8 Management = 3;
} // namespace CellCmd

namespace CellFlag {
constexpr quint8 Dir = 0x08;
constexpr quint8 ResetPeer = 0x20;
constexpr quint8 AckReq = 0x40;
constexpr quint8 Sn0 = 0x80;
} // namespace CellFlag

namespace Mgmt {
constexpr quint8 Ack = 1;
constexpr quint8 DataRequest = 2;
constexpr quint8 ParaCfg = 5;
constexpr quint8 Cmd = 6;
} // namespace Mgmt

// --- ring of fixed-size elements ---
struct ring_buffer {
    quint8 capacity = 0;
    quint8 count = 0;
    quint8 write_index = 0;
    quint8 read_index = 0;
    quint8 element_size = 0;
    quint8* elements = nullptr;
};

void ring_buffer_init(ring_buffer& ring, quint8* elements, quint8 capacity, quint8 elementSize);
void ring_buffer_clear(ring_buffer& ring);
int ring_buffer_available(const ring_buffer& ring);
bool ring_buffer_full(const ring_buffer& ring);
int ring_buffer_add(ring_buffer& ring, const quint8* element);
int ring_buffer_get(ring_buffer& ring, quint8* out);
quint8* ring_buffer_inplace_adding(ring_buffer& ring);
int ring_buffer_inplace_added(ring_buffer& ring);
quint8* ring_buffer_inplace_getting(ring_buffer& ring);
int ring_buffer_inplace_got(ring_buffer& ring);

// --- cells on the wire (32 bytes) ---
quint8* cell_init(quint8* cell);
void cell_set_sn(quint8* cell, quint8 sn);
quint8 cell_get_sn(const quint8* cell);
void cell_set_cmd(quint8* cell, quint8 cmd);
quint8 cell_get_cmd(const quint8* cell);
void cell_set_cmd_reset_peer(quint8* cell);
bool cell_get_cmd_reset_peer(const quint8* cell);
void cell_set_cmd_ack_req(quint8* cell);
bool cell_get_cmd_ack_req(const quint8* cell);
void cell_set_cmd_sn0(quint8* cell);
bool cell_get_cmd_sn0(const quint8* cell);
void cell_set_crc(quint8* cell);
quint8 cell_get_crc(const quint8* cell);
// Fills the payload from `source`: 24 bytes as a data cell, or what remains
// (at most 23) as a partial cell. Returns the source position after them.
const quint8* cell_set_data(quint8* cell, const quint8* source, quint16& remaining);
// The payload's data bytes and their count.
const quint8* cell_get_data(const quint8* cell, int& count);
int cell_make_data_request(quint8* cell, quint8 sn);
int cell_make_para_cfg(quint8* cell, const quint8* seven);
int cell_make_mgr_cmd(quint8* cell, const quint8* bytes, int length);

bool cellpayload_is_data(const quint8* slot);
bool cellpayload_is_partial_data(const quint8* slot);
bool cellpayload_is_management(const quint8* slot);

// --- bits to cells ---
struct decoder {
    quint8 synced = 0;
    quint8 lost_cells = 0;
    quint8 bad_cells = 0;
    ring_buffer* ring = nullptr;
    quint8* fill_cell = nullptr;
    quint8 fill_count = 0;
    quint8 shift_reg = 0;
    quint8 bit_count = 0;
    quint8 fill_xor = 0;
    quint8* read_cell = nullptr;
    quint8 read_pos = 0;
};

void decoder_init(decoder& d, ring_buffer* ring);
void decoder_reset(decoder& d);
// 0 or 1, or 2 for a pulse that fits neither.
void feed_bit(decoder& d, quint8 bit);
// The cell being read, or the oldest one waiting; none when the ring is empty.
quint8* decoder_pull_cell(decoder& d);
quint8* get_one_cell(decoder& d);
void release_one_cell(decoder& d);
int decoder_collect_stats(const decoder& d, quint8* buffer, int position);

} // namespace zorv::ipos

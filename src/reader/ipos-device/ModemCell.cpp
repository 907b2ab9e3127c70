/*
 * Builds the 32-byte cells the audio link sends and recovers received ones from a stream of bits.
 * For sending, a cell is initialised, given its flags, number and payload, and closed with its
 * check byte last. For receiving, feed_bit looks for the sync byte and gathers the following bytes
 * directly in a free ring slot, which joins the ring once its check byte matches. The reader then
 * pulls cells from that same ring and releases them, so decoder and reader share its state, and
 * use from several threads needs a lock held by the caller.
 */
#include "reader/ipos-device/ModemCell.h"

#include <cstring>

namespace zorv::ipos {

// --- ring ---

void ring_buffer_init(ring_buffer& ring, quint8* elements, quint8 capacity, quint8 elementSize) {
    // The ring keeps the pointer without owning it: `elements` must outlive the ring and hold
    // capacity times element_size bytes.
    ring.capacity = capacity;
    ring.element_size = elementSize;
    ring.elements = elements;
    ring_buffer_clear(ring);
}

void ring_buffer_clear(ring_buffer& ring) {
    ring.count = 0;
    ring.write_index = 0;
    ring.read_index = 0;
}

int ring_buffer_available(const ring_buffer& ring) {
    return ring.count;
}

bool ring_buffer_full(const ring_buffer& ring) {
    // The separate count tells full from empty when both indices are equal, so every slot can be
    // used.
    return ring.count == ring.capacity;
}

namespace {
quint8* slotAt(const ring_buffer& ring, quint8 index) {
    return ring.elements + std::size_t(index) * ring.element_size;
}
quint8 advance(const ring_buffer& ring, quint8 index) {
    return quint8(index + 1 == ring.capacity ? 0 : index + 1);
}
} // namespace

int ring_buffer_add(ring_buffer& ring, const quint8* element) {
    quint8* slot = ring_buffer_inplace_adding(ring);
    if (!slot)
        return 0;
    std::memcpy(slot, element, ring.element_size);
    return ring_buffer_inplace_added(ring);
}

int ring_buffer_get(ring_buffer& ring, quint8* out) {
    const quint8* slot = ring_buffer_inplace_getting(ring);
    if (!slot)
        return 0;
    std::memcpy(out, slot, ring.element_size);
    // Returns the count before removal, so taking the last element gives 1 and 0 is left to mean
    // an empty ring. ring_buffer_inplace_got returns the count afterwards instead.
    const int before = ring.count;
    ring_buffer_inplace_got(ring);
    return before;
}

quint8* ring_buffer_inplace_adding(ring_buffer& ring) {
    // Hands out the slot without claiming it: repeated calls give the same slot until
    // ring_buffer_inplace_added counts it.
    return ring_buffer_full(ring) ? nullptr : slotAt(ring, ring.write_index);
}

int ring_buffer_inplace_added(ring_buffer& ring) {
    if (ring_buffer_full(ring))
        return 0;
    ring.write_index = advance(ring, ring.write_index);
    return ++ring.count;
}

quint8* ring_buffer_inplace_getting(ring_buffer& ring) {
    // The element stays counted while it is read in place, so the writer can't be given its slot
    // before ring_buffer_inplace_got.
    return ring.count == 0 ? nullptr : slotAt(ring, ring.read_index);
}

int ring_buffer_inplace_got(ring_buffer& ring) {
    if (ring.count == 0)
        return 0;
    ring.read_index = advance(ring, ring.read_index);
    return --ring.count;
}

// --- cells ---

namespace {
// Offsets in the wire cell: sync at 3, flags at 4, number at 5, payload from 6 to 29, check at 30.
// Bytes 0 to 2 and 31 stay zero from cell_init.
constexpr int FlagAt = 4;
constexpr int SnAt = 5;
constexpr int PayloadAt = 6;
constexpr int CrcAt = 30;
} // namespace

quint8* cell_init(quint8* cell) {
    std::memset(cell, 0, CellSize);
    cell[3] = CellSync;
    cell[FlagAt] = 1;
    // Points just past the cell, so a row of cells can be initialised by passing the result on.
    return cell + CellSize;
}

void cell_set_sn(quint8* cell, quint8 sn) {
    cell[SnAt] = sn;
}
quint8 cell_get_sn(const quint8* cell) {
    return cell[SnAt];
}
void cell_set_cmd(quint8* cell, quint8 cmd) {
    // The command takes the low three bits and the flags above survive: 0xA1 with command 2
    // becomes 0xA2.
    cell[FlagAt] = quint8((cell[FlagAt] & ~0x07) | (cmd & 0x07));
}
quint8 cell_get_cmd(const quint8* cell) {
    return cell[FlagAt] & 0x07;
}
void cell_set_cmd_reset_peer(quint8* cell) {
    cell[FlagAt] |= CellFlag::ResetPeer;
}
bool cell_get_cmd_reset_peer(const quint8* cell) {
    return cell[FlagAt] & CellFlag::ResetPeer;
}
void cell_set_cmd_ack_req(quint8* cell) {
    cell[FlagAt] |= CellFlag::AckReq;
}
bool cell_get_cmd_ack_req(const quint8* cell) {
    return cell[FlagAt] & CellFlag::AckReq;
}
void cell_set_cmd_sn0(quint8* cell) {
    cell[FlagAt] |= CellFlag::Sn0;
}
bool cell_get_cmd_sn0(const quint8* cell) {
    return cell[FlagAt] & CellFlag::Sn0;
}

void cell_set_crc(quint8* cell) {
    quint8 x = 0;
    // XOR over bytes 4 to 29, the same 26 bytes a ring slot holds. Any later change to flags,
    // number or payload makes the check stale, so this comes last.
    for (int i = FlagAt; i < CrcAt; ++i)
        x ^= cell[i];
    cell[CrcAt] = x;
}
quint8 cell_get_crc(const quint8* cell) {
    return cell[CrcAt];
}

const quint8* cell_set_data(quint8* cell, const quint8* source, quint16& remaining) {
    quint8* payload = cell + PayloadAt;
    // A partial cell spends its first payload byte on the count, hence 23 at most. 50 bytes go out
    // as 24, 24 and 2; exactly 24 fill a data cell and leave 0, and another call would then make a
    // partial cell with count 0.
    if (remaining > CellPartialMax) {
        cell_set_cmd(cell, CellCmd::Data);
        std::memcpy(payload, source, CellPayloadSize);
        remaining = quint16(remaining - CellPayloadSize);
        return source + CellPayloadSize;
    }
    cell_set_cmd(cell, CellCmd::PartialData);
    payload[0] = quint8(remaining);
    if (remaining)
        std::memcpy(payload + 1, source, remaining);
    const quint8* after = source + remaining;
    remaining = 0;
    return after;
}

const quint8* cell_get_data(const quint8* cell, int& count) {
    const quint8* payload = cell + PayloadAt;
    if (cell_get_cmd(cell) == CellCmd::PartialData) {
        // The count comes from the cell itself; the limit keeps a corrupt one from reaching past
        // the payload. Every command other than PartialData yields the full 24 bytes.
        count = qMin<int>(payload[0], CellPartialMax);
        return payload + 1;
    }
    count = CellPayloadSize;
    return payload;
}

namespace {
int finishManagement(quint8* cell, quint8 flags) {
    // Replaces the whole flag byte, including the command cell_init set, and computes the check
    // after everything else is in place.
    cell[FlagAt] = flags;
    cell_set_sn(cell, 0);
    cell_set_crc(cell);
    return CellSize;
}
} // namespace

int cell_make_data_request(quint8* cell, quint8 sn) {
    cell_init(cell);
    cell[PayloadAt] = Mgmt::DataRequest;
    // The requested number travels in the payload; the cell's own number is 0.
    cell[PayloadAt + 1] = sn;
    return finishManagement(cell, CellCmd::Management | CellFlag::Sn0);
}

int cell_make_para_cfg(quint8* cell, const quint8* seven) {
    cell_init(cell);
    cell[PayloadAt] = Mgmt::ParaCfg;
    std::memcpy(cell + PayloadAt + 1, seven, 7);
    return finishManagement(cell, CellCmd::Management | CellFlag::ResetPeer | CellFlag::Sn0);
}

int cell_make_mgr_cmd(quint8* cell, const quint8* bytes, int length) {
    cell_init(cell);
    cell[PayloadAt] = Mgmt::Cmd;
    // Longer input is cut to 23 bytes, and the length itself is not written to the cell.
    const int n = qBound(0, length, CellPartialMax);
    if (n)
        std::memcpy(cell + PayloadAt + 1, bytes, n);
    return finishManagement(cell, CellCmd::Management | CellFlag::ResetPeer | CellFlag::Sn0);
}

bool cellpayload_is_data(const quint8* slot) {
    // Slots start at the flag byte, so these tests take a ring slot and not a wire cell, whose
    // flags sit at offset 4.
    return (slot[0] & 0x07) == CellCmd::Data;
}
bool cellpayload_is_partial_data(const quint8* slot) {
    return (slot[0] & 0x07) == CellCmd::PartialData;
}
bool cellpayload_is_management(const quint8* slot) {
    return (slot[0] & 0x07) == CellCmd::Management;
}

// --- decoder ---

void decoder_init(decoder& d, ring_buffer* ring) {
    d.ring = ring;
    decoder_reset(d);
}

void decoder_reset(decoder& d) {
    // The ring pointer is saved across the reset to defaults. Waiting cells are dropped, the
    // statistics start again, and cell pointers handed out earlier must no longer be used.
    ring_buffer* ring = d.ring;
    d = decoder();
    d.ring = ring;
    if (ring)
        ring_buffer_clear(*ring);
}

namespace {
void endCell(decoder& d) {
    // fill_cell is left alone: after a bad or broken-off cell the slot already taken is filled
    // again from its start.
    d.synced = 0;
    d.fill_count = 0;
    d.fill_xor = 0;
    d.shift_reg = 0;
    d.bit_count = 0;
}

void add_byte_to_cell(decoder& d, quint8 byte) {
    if (!d.fill_cell) {
        // The slot is not yet counted, so a half-received cell stays invisible to the reader.
        d.fill_cell = ring_buffer_inplace_adding(*d.ring);
        d.fill_count = 0;
        d.fill_xor = 0;
        if (!d.fill_cell) {
            ++d.lost_cells;
            return;
        }
    }
    if (d.fill_count < CellSlotSize) {
        d.fill_cell[d.fill_count++] = byte;
        d.fill_xor ^= byte;
        return;
    }
    // The 27th byte after the sync is the check, compared with the XOR of the 26 before it.
    if (byte == d.fill_xor) {
        ring_buffer_inplace_added(*d.ring);
        d.fill_cell = nullptr;
    } else {
        ++d.bad_cells;
    }
    endCell(d);
}
} // namespace

void feed_bit(decoder& d, quint8 bit) {
    // Inside a cell such a pulse abandons it without counting it as bad; outside, clearing the
    // register keeps a sync byte from being pieced together across the gap.
    if (bit > 1) {
        if (d.synced)
            endCell(d);
        else
            d.shift_reg = 0;
        return;
    }
    // Bits arrive lowest first: each enters at the top and moves down, so after eight the first
    // one is bit 0.
    d.shift_reg = quint8((d.shift_reg >> 1) | (bit ? 0x80 : 0));
    if (!d.synced) {
        // Byte boundaries are unknown before the sync, so the register is compared after every
        // bit; from then on every eighth bit completes a byte.
        if (d.shift_reg == CellSync) {
            d.synced = 1;
            d.bit_count = 0;
            d.shift_reg = 0;
        }
        return;
    }
    if (++d.bit_count == 8) {
        const quint8 byte = d.shift_reg;
        d.bit_count = 0;
        add_byte_to_cell(d, byte);
    }
}

quint8* decoder_pull_cell(decoder& d) {
    // The same cell is returned until read_pos reaches 26; then it is released and the next one
    // starts at position 0.
    if (d.read_cell && d.read_pos < CellSlotSize)
        return d.read_cell;
    if (d.read_cell)
        release_one_cell(d);
    d.read_pos = 0;
    d.read_cell = get_one_cell(d);
    return d.read_cell;
}

quint8* get_one_cell(decoder& d) {
    return d.ring ? ring_buffer_inplace_getting(*d.ring) : nullptr;
}

void release_one_cell(decoder& d) {
    if (d.ring)
        ring_buffer_inplace_got(*d.ring);
    d.read_cell = nullptr;
}

int decoder_collect_stats(const decoder& d, quint8* buffer, int position) {
    // Writes two pairs of tag and counter, so four bytes must be free from `position`. The
    // counters are single bytes and wrap from 255 to 0.
    buffer[position] = 3;
    buffer[position + 1] = d.bad_cells;
    buffer[position + 2] = 4;
    buffer[position + 3] = d.lost_cells;
    return position + 4;
}

} // namespace zorv::ipos

#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace zorv::sim {

// Recordings of the audio link for looking at by hand: 44.1 kHz 16-bit mono
// WAV files in, the messages the phone's decoder finds in them out, and the
// phone's own waveform for a message.
struct WavRead {
    std::optional<QByteArray> pcm;
    QString error;
};
WavRead readPcmWav(const QByteArray& file);
QByteArray writePcmWav(const QByteArray& pcm);

// One hex line per reader frame, whole however many bursts it spans, as the
// audio transport gathers it: the reader's cells in the order of their
// numbers, a cell sent again taking the place of one lost. A frame the
// transport would refuse is a "refused:" line; one that the next reply or the
// end of the recording cuts short is an "incomplete:" line.
// With `verbose`, each line starts with the flag byte and number of the cells
// that carried it, and the management cells are lines of their own.
QStringList decodeRecording(const QByteArray& pcm, bool verbose);

// The phone's waveforms for one message, burst after burst, as if the reader
// acknowledged each; leading silence and training tone included. Empty when
// the message is too long for the link.
QByteArray encodeMessage(const QByteArray& message);

} // namespace zorv::sim

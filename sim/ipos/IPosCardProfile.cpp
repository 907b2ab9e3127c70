/*
 * Scripts payment cards as lists of expected commands and prepared replies, and plays one of them
 * on a simulated reader. The builders at the top assemble reply bodies byte by byte, and
 * makeProfiles() strings them into named cards. A player installs itself as the reader's
 * responder; answer() then takes the next step for a command, has check() compare it with the
 * trade terms, and adapts, frames and perhaps damages the scripted reply. The step position, the
 * exit counters and the mismatch list are guarded by one mutex.
 */
#include "sim/ipos/IPosCardProfile.h"
#include "sim/ipos/SimBytes.h"

#include "reader/ipos-device/Packet.h"

#include <utility>

namespace zorv::sim {

namespace {
using Expect = CardStep::Expect;

// The poll-card command's card trade mode code of a swipe-only trade, and the
// highest code the reader knows.
constexpr quint8 SwipeOnlyMode = 2;
constexpr quint8 LastMode = 7;

// The data opens with a length byte and the amount, and the mode follows directly. With the amount
// "1000" byte 0 is 4, so the mode is byte 5.
quint8 pollCardMode(const QByteArray& data) {
    return byteAt(data, 1 + byteAt(data, 0));
}

// fromHex skips characters that are not hex digits, so the literals below may use spaces to set
// groups apart.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Opaque ciphertext standing in for encrypted tracks, PIN blocks and C2.
QByteArray cipher(int size, char seed) {
    // Each byte depends only on the seed and its position, so a profile has the same bytes in
    // every run. Seed 1 gives 37, 138, 239, then 340 cut to 84.
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(seed * 37 + i * 101);
    return out;
}

// The two bytes that open a poll-card reply. answer() looks at both again: kind 1 is a chip, and
// status 0x11 makes it append a MAC.
QByteArray header(quint8 kind, quint8 status) {
    return QByteArray(1, char(kind)) + QByteArray(1, char(status));
}

// A payment card's stripe; a UnionPay card's number starts with 9.
QByteArray standardSwipe(const char* maskedNumber = "476173******0010") {
    return header(0, 0) + field(cipher(40, 1)) + field(cipher(24, 2)) + field({}) + field("30") +
           field(maskedNumber) + field("2912") + field("201") + field({}) + field(cipher(8, 3)) +
           field(hex("FFFF9876543210E00001")) + field(hex("FFFF9876543210E00003")) +
           field(cipher(4, 4)) + field(cipher(4, 5)) + field("PSAM-7") + hex("4C2500") +
           field(cipher(16, 6));
}

// A card of another kind (3, 4 or 5): its data comes as a swipe's.
QByteArray otherKindCard(quint8 kind) {
    // Only the kind byte is replaced; the status and the fields behind it stay those of the
    // standard swipe.
    QByteArray data = standardSwipe();
    data[0] = char(kind);
    return data;
}

// Ends without its MAC: the card adds it under the session key when it answers.
QByteArray macSwipe() {
    return header(0, 0x11) + field(cipher(48, 7)) + cipher(12, 8) + cipher(8, 9) +
           hex("A1B2C3D4E5F607180910") + cipher(8, 10) + field("30") + field("355600******1000") +
           field("3001") + field("201") + field({});
}

// The byte after the header counts the track and the four bytes behind it: 32 + 4 = 36, or 0x24.
// Change the track size freely, but keep the + 4 in step with the cipher(4, 12) block.
QByteArray compactSwipe() {
    const QByteArray track = cipher(32, 11);
    return header(0, 0x20) + QByteArray(1, char(track.size() + 4)) + track + cipher(4, 12) +
           hex("A1B2C3D4E5F607180910") + cipher(8, 13) + cipher(8, 14) + field(cipher(8, 15)) +
           field("30") + field("520000******1111") + field("2711") + field("101") + field({}) +
           hex("4C2500");
}

// A mileage member card: a magnetic card with no bank number. Its JIS II
// stripe, when it has one, comes as track 2 of 69 characters; a card with
// only the JIS I stripe gives track 1 alone.
QByteArray memberSwipe(bool jis2) {
    // The track and its length byte must change together: 4C 45 00 reads as 76, 69 and 0
    // characters, and without the JIS II stripe the second length drops to 0 along with the track.
    const QByteArray track2 = jis2 ? cipher(40, 21) : QByteArray();
    const QByteArray lengths = jis2 ? hex("4C4500") : hex("4C0000");
    return header(0, 0) + field(cipher(40, 20)) + field(track2) + field({}) + field("30") +
           field({}) + field({}) + field({}) + field({}) + field({}) +
           field(hex("FFFF9876543210E00001")) + field({}) + field(cipher(4, 22)) + field({}) +
           field("PSAM-7") + lengths + field({});
}

// A count of 2, then for each application two zero bytes, a name length and the name: 4 for
// "VISA", 3 for "JCB". The lengths are written by hand, so they must follow a change of name.
QByteArray applications() {
    return hex("02 0000 04") + "VISA" + hex("0000 03") + "JCB";
}

// The batch chip data a card hands back with its final result.
QByteArray batchChipData(quint8 cid) {
    // The TLV lengths are literals and must match the cipher sizes: 9F26 has length 08 for 8
    // bytes, and C2 has length 10 hex for 16. The whole comes to 45 bytes.
    return hex("9F2701") + QByteArray(1, char(cid)) + hex("9F2608") + cipher(8, 16) +
           hex("C00AFFFF9876543210E00002 C210") + cipher(16, 17);
}

// These constants are filled in during static initialisation, so makeProfiles() must not run
// before that; cardProfiles() therefore builds its list on the first call.
const QByteArray GoOnline = emvResultData(0x03, 0x01, onlineChipData());
const QByteArray ApprovedBatch = emvResultData(0x01, 0x04, batchChipData(0x40));
const QByteArray OnlineDeclined = emvResultData(0x02, 0x06, batchChipData(0x00));

// Leaves the reply id at its default 0x24; errorReply() is the builder that changes it.
CardStep step(Expect expect, const QByteArray& data, quint8 result = 0) {
    CardStep s;
    s.expect = expect;
    s.data = data;
    s.result = result;
    return s;
}

CardStep pollCard(const QByteArray& data) {
    return step(Expect::PollCard, data);
}

CardStep chipInserted() {
    return pollCard(header(1, 0));
}

// Keeps both outcomes in one step, because the choice depends on the 8A value the phone sends;
// answer() makes it when the command arrives.
CardStep online(const QByteArray& approved, const QByteArray& declined) {
    CardStep s = step(Expect::OnlineAnswer, approved);
    s.declined = declined;
    return s;
}

// The reply carries no data and result 0; the error is told by the reply id alone.
CardStep errorReply(Expect expect, quint8 replyId) {
    CardStep s;
    s.expect = expect;
    s.replyId = replyId;
    return s;
}

QList<IPosCardProfile> makeProfiles() {
    // The result of an EMV start decides which step comes next: 2 is followed by an application
    // choice, 10 by a PIN decision, and 0 carries the outcome in its data.
    const CardStep start = step(Expect::EmvStart, GoOnline);
    const CardStep issuer = online(ApprovedBatch, OnlineDeclined);
    return {
        {"swipe", {pollCard(standardSwipe())}},
        {"unionpay-swipe", {pollCard(standardSwipe("940012******0010"))}},
        {"swipe-mac", {pollCard(macSwipe())}},
        {"swipe-compact", {pollCard(compactSwipe())}},
        {"bad-swipe-then-good", {pollCard(header(0, 2)), step(Expect::Inquire, standardSwipe())}},
        {"no-card-data", {pollCard(header(0, 3))}},
        {"card-kind-4", {pollCard(otherKindCard(4))}},
        {"member-jis2", {pollCard(memberSwipe(true))}},
        {"member-jis1", {pollCard(memberSwipe(false))}},
        {"chip-online", {chipInserted(), start, issuer}},
        {"chip-two-apps",
         {chipInserted(), step(Expect::EmvStart, applications(), 2),
          step(Expect::AppIndex, GoOnline), issuer}},
        {"chip-pin",
         {chipInserted(), step(Expect::EmvStart, {}, 10), step(Expect::PinEntered, GoOnline),
          issuer}},
        {"chip-pin-bypassed",
         {chipInserted(), step(Expect::EmvStart, {}, 10), step(Expect::PinBypassed, GoOnline),
          issuer}},
        {"chip-pin-empty",
         {chipInserted(), step(Expect::EmvStart, {}, 10), step(Expect::PinEmpty, GoOnline),
          issuer}},
        {"offline-decline",
         {chipInserted(), step(Expect::EmvStart, emvResultData(0x02, 0x05, batchChipData(0)))}},
        // The card approves at its EMV start, without going online.
        {"offline-approved", {chipInserted(), step(Expect::EmvStart, ApprovedBatch)}},
        // A reversal packet where nothing went online: nothing to reverse.
        {"reversal-offline",
         {chipInserted(), step(Expect::EmvStart, emvResultData(0x01, 0x07, batchChipData(0x40)))}},
        {"accept-then-reversal",
         {chipInserted(), start,
          online(emvResultData(0x01, 0x07, batchChipData(0x40)),
                 emvResultData(0x01, 0x07, batchChipData(0x40)))}},
        {"error-25", {errorReply(Expect::PollCard, 0x25)}},
        {"error-28", {errorReply(Expect::PollCard, 0x28)}},
        {"error-31", {errorReply(Expect::PollCard, 0x31)}},
        {"error-44", {chipInserted(), errorReply(Expect::EmvStart, 0x44)}},
        {"error-47", {chipInserted(), errorReply(Expect::EmvStart, 0x47)}},
    };
}

// The issuer's answer code (tag 8A) in a BER-TLV text; none when the data is
// not well-formed TLV or holds no 8A.
std::optional<QByteArray> issuerAnswer(const QByteArray& tlv) {
    // Walks the top level only and does not look inside constructed tags. The walk goes on after a
    // match, so a later 8A replaces an earlier one, and damage anywhere in the text discards the
    // match. For 8A 02 30 30 the result is "00".
    qsizetype p = 0;
    std::optional<QByteArray> found;
    while (p < tlv.size()) {
        QByteArray tag(1, tlv[p++]);
        // Low five bits all set mean that the tag goes on in further bytes, up to and including
        // the first with its high bit clear: 9F is followed by 26, which ends the tag.
        if ((quint8(tag[0]) & 0x1F) == 0x1F) {
            do {
                if (p >= tlv.size())
                    return std::nullopt;
                tag.append(tlv[p++]);
            } while (quint8(tag.back()) & 0x80);
        }
        if (p >= tlv.size())
            return std::nullopt;
        qsizetype length = byteAt(tlv, p++);
        // 81 and 82 announce one or two length bytes, high byte first: 82 01 00 means 256.
        if (length == 0x81 || length == 0x82) {
            const int count = length == 0x81 ? 1 : 2;
            if (p + count > tlv.size())
                return std::nullopt;
            length = 0;
            for (int i = 0; i < count; ++i)
                length = length << 8 | byteAt(tlv, p++);
        }
        // Checked before the value is used, because mid() would quietly return a shorter value
        // when the length runs past the end.
        if (p + length > tlv.size())
            return std::nullopt;
        if (tag == hex("8A"))
            found = tlv.mid(p, length);
        p += length;
    }
    return found;
}
} // namespace

// The chip data follows an eight-byte head whose last two bytes are its size, high byte first: 45
// bytes of batch data give 00 2D and a result of 53 bytes. The two size bytes limit the chip data
// to 65535 bytes.
QByteArray emvResultData(quint8 transResult, quint8 packType, const QByteArray& chip) {
    QByteArray d;
    d.append(char(0));
    d.append(char(5)); // encryption mode: chip data with a card-data block
    d.append(char(transResult));
    d.append(char(packType));
    d.append(char(0)); // no issuer script result
    d.append(char(0)); // no force-accept flag
    d.append(char(chip.size() >> 8));
    d.append(char(chip.size() & 0xFF));
    return d + chip;
}

// The amount 1000 and currency 0392 are fixed here and equal the defaults of TradeTerms; other
// terms do not change them. C2 has length 18 hex, which is the 24 cipher bytes.
QByteArray onlineChipData() {
    return hex("9F0206000000001000 5F2A020392 9F2608") + cipher(8, 18) +
           hex("C00AFFFF9876543210E00002 C218") + cipher(24, 19);
}

const QList<IPosCardProfile>& cardProfiles() {
    // Built once, on first use; the initialisation of a local static is thread-safe.
    static const QList<IPosCardProfile> profiles = makeProfiles();
    return profiles;
}

// Returns a copy that the caller may alter. An unknown name gives a card with no name and no
// steps, so a player given it notes the first command that needs a step as a mismatch.
IPosCardProfile cardProfile(const QString& name) {
    for (const IPosCardProfile& p : cardProfiles())
        if (p.name == name)
            return p;
    return {};
}

// Works on its own copy, so the shared list keeps its card. Steps count from 0 and `step` must not
// be negative; a number past the end silences nothing but still changes the name.
IPosCardProfile silentAt(IPosCardProfile profile, int step) {
    for (int i = step; i < profile.steps.size(); ++i)
        profile.steps[i].silent = true;
    profile.name += QStringLiteral(" silent at %1").arg(step);
    return profile;
}

// A step outside the list damages nothing, though the name still says so.
IPosCardProfile damagedAt(IPosCardProfile profile, int step, CardStep::Damage damage) {
    if (step >= 0 && step < profile.steps.size())
        profile.steps[step].damage = damage;
    profile.name += QStringLiteral(" damaged at %1").arg(step);
    return profile;
}

IPosCardPlayer::IPosCardPlayer(IPosReaderSim& sim, IPosCardProfile profile, TradeTerms terms)
    : sim_(sim), profile_(std::move(profile)), terms_(std::move(terms)) {
    // Done in the body, when every member is initialised, because a command can come in as soon as
    // the responder is set. The player keeps a reference to the reader, which must outlive it.
    sim_.setResponder([this](const QByteArray& frame) { return answer(frame); });
}

IPosCardPlayer::~IPosCardPlayer() {
    // The responder holds `this`, so it is taken out of the reader before the members go away.
    sim_.setResponder(nullptr);
    sim_.sync();
}

QStringList IPosCardPlayer::mismatches() const {
    std::lock_guard guard(mutex_);
    return mismatches_;
}

// Counts silent steps and steps met by a wrong command too, since answer() moves on before it
// checks.
int IPosCardPlayer::stepsTaken() const {
    std::lock_guard guard(mutex_);
    return next_;
}

int IPosCardPlayer::exits() const {
    std::lock_guard guard(mutex_);
    return exits_;
}

// Works once: two calls before the next exit still silence a single exit.
void IPosCardPlayer::silenceNextExit() {
    std::lock_guard guard(mutex_);
    silenceNextExit_ = true;
}

int IPosCardPlayer::unansweredExits() const {
    std::lock_guard guard(mutex_);
    return unansweredExits_;
}

// Returns an empty string when the command fits, else a short reason. It runs with mutex_ already
// held by answer(), so it must not lock it again; it needs only the constant terms.
QString IPosCardPlayer::check(const CardStep& step, quint8 id, quint8 subCode,
                              const QByteArray& d) const {
    const TradeTerms& t = terms_;
    const auto command = [&](quint8 wantSub) {
        return id == ipos::CmdId::Command && subCode == wantSub;
    };
    switch (step.expect) {
    case Expect::PollCard: {
        if (!command(0x20))
            return QStringLiteral("not the poll-card command");
        // Walk the fields: every length must land inside the data, and the
        // last field must end it.
        qsizetype p = 0;
        const QByteArray amount = d.mid(1, byteAt(d, 0));
        const quint8 mode = pollCardMode(d);
        // Skips the amount with its length byte and then the mode: with "1000" the symbol's length
        // byte is at 1 + 4 + 1 = 6.
        p = 1 + byteAt(d, 0) + 1;
        p += 1 + byteAt(d, p); // symbol
        p += 1;                // check-card mode
        p += 1 + byteAt(d, p); // terminal time
        p += 1 + byteAt(d, p); // random
        p += 1 + byteAt(d, p); // extra text
        p += 3;                // key index, the two amount flags
        const quint8 type = byteAt(d, p++);
        const QByteArray currency = d.mid(p, 2);
        p += 2;
        p += 1 + byteAt(d, p); // display text
        // Comes before the value checks, so that a wrong field length is reported as such and not
        // as a wrong currency or type read from the wrong place.
        if (p != d.size())
            return QStringLiteral("poll-card fields do not add up");
        if (amount != t.amount)
            return QStringLiteral("poll-card amount");
        if (mode < 1 || mode > LastMode)
            return QStringLiteral("poll-card trade mode");
        if (currency != t.currency)
            return QStringLiteral("poll-card currency");
        if (type != byteAt(t.tradeType, 0))
            return QStringLiteral("poll-card transaction type");
        return {};
    }
    case Expect::EmvStart: {
        if (!command(0x30))
            return QStringLiteral("not the EMV start");
        // No terminal time in the terms: the phone's clock, whatever it says.
        const QByteArray time = t.terminalTime.isEmpty() ? d.mid(2, 7) : t.terminalTime;
        // The amount is padded on the left with F to eight digits, giving four bytes: "1000"
        // becomes FF FF 10 00, and "100" becomes FF FF F1 00. With the seven-byte time the command
        // is 18 bytes long.
        const QByteArray want =
            hex("00") + t.tradeType + time + hex("FF") +
            QByteArray::fromHex(QByteArray(8 - t.amount.size(), 'F') + t.amount) + hex("0000") +
            t.currency;
        return d == want ? QString() : QStringLiteral("EMV start data");
    }
    case Expect::AppIndex:
        if (!command(0x31))
            return QStringLiteral("not the application choice");
        // The index travels as a raw byte, 01 for the first choice, not as an ASCII digit.
        return d == QByteArray(1, char(t.appIndex)) ? QString()
                                                    : QStringLiteral("application index");
    case Expect::NoApp:
        if (!command(0x31))
            return QStringLiteral("not the application choice");
        return d == hex("09") ? QString() : QStringLiteral("no-application index");
    case Expect::PinCancelled:
        if (!command(0x32))
            return QStringLiteral("not the PIN decision");
        return d == hex("0000") ? QString() : QStringLiteral("PIN cancel");
    case Expect::PinEntered:
        if (!command(0x32))
            return QStringLiteral("not the PIN decision");
        // Mode, digit count, then the digits in ASCII: "1234" is expected as 01 04 31 32 33 34.
        return d == hex("01") + QByteArray(1, char(t.pin.size())) + t.pin
                   ? QString()
                   : QStringLiteral("PIN decision");
    case Expect::PinBypassed:
        if (!command(0x32))
            return QStringLiteral("not the PIN decision");
        return d == hex("0100") ? QString() : QStringLiteral("PIN bypass");
    case Expect::PinEmpty:
        if (!command(0x32))
            return QStringLiteral("not the PIN decision");
        return d == hex("FF00") ? QString() : QStringLiteral("empty PIN");
    case Expect::OnlineAnswer:
        if (!command(0x40))
            return QStringLiteral("not the online answer");
        // Any 8A value passes here; answer() uses the value to choose between the two replies.
        return issuerAnswer(d) ? QString() : QStringLiteral("online answer without 8A");
    case Expect::Inquire:
        // Only the command id counts; codes and data are not looked at.
        return id == ipos::CmdId::Inquire ? QString() : QStringLiteral("not an inquire");
    }
    return {};
}

std::optional<QByteArray> IPosCardPlayer::answer(const QByteArray& frame) {
    // The command id, code and sub code sit at offsets 3, 4 and 5; the code and sub code are
    // echoed in the reply.
    const quint8 id = byteAt(frame, 3);
    const quint8 code = byteAt(frame, 4);
    const quint8 subCode = byteAt(frame, 5);
    const QByteArray data =
        frame.mid(ipos::Packet::HeaderSize, frame.size() - ipos::Packet::OverheadSize);
    // The reader answers identity and information queries itself, whatever
    // card it holds.
    if (id == ipos::CmdId::Command && (code == 0x10 || code == 0x11))
        return std::nullopt;
    std::lock_guard guard(mutex_);
    // Handled ahead of the steps, so an exit uses none of them and is still answered after the
    // last one.
    if (id == ipos::CmdId::Exit) {
        ++exits_;
        // Reads the flag and clears it in one go, so the exit after this one is answered again.
        if (std::exchange(silenceNextExit_, false)) {
            ++unansweredExits_;
            return QByteArray();
        }
        return IPosReaderSim::frame(ipos::CmdId::Final, code, subCode, 0, {});
    }
    // An empty array, unlike nullopt, means that no reply goes out.
    if (next_ >= profile_.steps.size()) {
        mismatches_ << QStringLiteral("%1: a command after the last step").arg(profile_.name);
        return QByteArray();
    }
    // next_ moves on even for a wrong command, which still gets the scripted reply, so one mistake
    // does not stop the trade. It also makes the step number in the message count from 1, while
    // silentAt() and damagedAt() count from 0.
    const CardStep& s = profile_.steps[next_++];
    const QString problem = check(s, id, subCode, data);
    if (!problem.isEmpty())
        mismatches_ << QStringLiteral("%1, step %2: %3").arg(profile_.name).arg(next_).arg(problem);
    // Stands after the check, so a silent step still records a mismatch.
    if (s.silent)
        return QByteArray();
    QByteArray reply = s.data;
    // 8A must be the two ASCII characters "00" to count as approved. "05" takes the declined
    // reply, and so does data without a readable 8A, because an empty optional differs from any
    // value.
    if (s.expect == Expect::OnlineAnswer && issuerAnswer(data) != QByteArray("00"))
        reply = s.declined;
    // A swipe-only reader does not read a chip: it saw no card it may read.
    if (s.expect == Expect::PollCard && byteAt(reply, 0) == 1 &&
        pollCardMode(data) == SwipeOnlyMode)
        reply = header(0, 3);
    if (s.expect == Expect::PollCard && byteAt(reply, 1) == 0x11) {
        // The MAC covers the whole reply built so far, header included, so it has to be appended
        // last and before framing. If calMac() gives none, eight zero bytes are appended.
        const std::optional<QByteArray> mac = ipos::Packet::calMac(reply, reply.size());
        reply += mac.value_or(QByteArray(8, '\0'));
    }
    QByteArray out = IPosReaderSim::frame(s.replyId, code, subCode, s.result, reply);
    // Damage is done to the finished frame; applied earlier, it would be framed as if it were good
    // data.
    switch (s.damage) {
    case CardStep::Damage::None:
        break;
    case CardStep::Damage::BadCheckByte:
        // XOR with a value other than zero always changes the byte, so the check byte cannot come
        // out right by chance.
        out[out.size() - 1] = char(out[out.size() - 1] ^ 0x5A);
        break;
    case CardStep::Damage::Truncated:
        out.chop(3);
        break;
    case CardStep::Damage::Garbage:
        // Noise that never starts a frame.
        out = QByteArray(out.size(), '\x55');
        break;
    }
    return out;
}

} // namespace zorv::sim

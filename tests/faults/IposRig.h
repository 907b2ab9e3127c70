#pragma once

// A payment through a fault rig on the shared iPos reader behind the jack:
// the reader's waits on the rig's clock for each row, and let settle after
// it, with no member card's accrual script left for the next row; and what
// the iPos tables look at on the library's screens.
#include "FaultRig.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "reader/ipos-device/IPosFacade.h"
#include "sim/gateway/ConfigReplies.h"
#include "support/Tap.h"
#include "support/ipos/IPosAudioRig.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <algorithm>

namespace zorv::test {

// `Rig` is the fault rig, or one built on it (the host's take-back).
template <class Rig> class IposRigOn : public Rig {
protected:
    void SetUp() override {
        Rig::SetUp();
        ASSERT_TRUE(this->useIposReader());
    }
    void TearDown() override {
        Rig::TearDown();
        this->gateway.setCommandScript(TransactionCommandType::MileAccural, {});
        this->leaveIposReader();
    }
    static IPosAudioRig& rig() { return IPosAudioRig::shared(); }

    // A plain swipe paid on the reader plugged in again, once the row's
    // payment answered.
    ::testing::AssertionResult nextSwipePaymentRuns() { return nextCardPaymentRuns("swipe"); }
    // The same with the card `profile`: a chip shows what a trade set up for
    // a swipe alone would refuse.
    ::testing::AssertionResult nextCardPaymentRuns(const char* profile) {
        this->answers.clear();
        this->gateway.setFault({});
        this->gateway.setCommandScript(TransactionCommandType::Config,
                                       sim::configScript("cardLump"));
        // Nothing of the row's own rig goes on: its watch, and the clock
        // it skipped once the reader was held.
        this->setOnWatch({});
        this->skipWhenHeld({}, 0);
        rig().present(sim::cardProfile(profile), IPosAudioRig::anyTime());
        rig().plug();
        this->startDriver({true, {"payButton"}, {}, {}});
        ZorvRequestDictionary request;
        request.insert(ZorvRequestParam::amount(), "1500");
        request.insert(ZorvRequestParam::inputAmountView(), "1");
        request.insert(ZorvRequestParam::completeView(), "0");
        this->handler = std::make_unique<ZorvHandler>();
        this->handler->startPayment(this->header("iPOS"), request, this->collect());
        if (auto ended = this->endsWithOneAnswer(); !ended)
            return ended;
        if (this->status() != u"success")
            return ::testing::AssertionFailure()
                   << "the next payment: " << this->status().toStdString();
        return ::testing::AssertionSuccess();
    }

    // The gateway's money requests in order: the command, the order
    // reference and order number it names, and the order number its reply
    // names, numbered as they first appear ("-": none).
    QStringList moneyTrail() const {
        QMap<QString, QString> orders;
        QMap<QString, QString> refs;
        return moneyTrail(orders, refs);
    }

    // The order the answer names, numbered as in the money requests ("-":
    // none), and the method code it names.
    QString answerNames() const {
        QMap<QString, QString> orders;
        QMap<QString, QString> refs;
        moneyTrail(orders, refs);
        const QString order = this->answer().text(ZorvResponseParam::orderId());
        return QStringLiteral("%1 %2").arg(
            order.isEmpty() ? QStringLiteral("-") : orders.value(order, QStringLiteral("?")),
            this->answer().text(ZorvResponseParam::paymentMethodCode()));
    }

    // The order reference the answer names, numbered as in the money
    // requests ("-": no key at all, "\"\"": an empty text).
    QString answerReference() const {
        QMap<QString, QString> orders;
        QMap<QString, QString> refs;
        moneyTrail(orders, refs);
        if (!this->answer().contains(ZorvResponseParam::orderReferenceId()))
            return QStringLiteral("-");
        const QString ref = this->answer().text(ZorvResponseParam::orderReferenceId());
        return ref.isEmpty() ? QStringLiteral("\"\"") : refs.value(ref, QStringLiteral("?"));
    }

    // The money requests above count the member card's accrual among them.
    bool trailsAccruals = false;

    // The scene on top is `scene`, settled and taking input.
    bool settledOn(const char* scene) const {
        return this->driver && Animator::runningCount() == 0 &&
               !Application::shared().isIgnoringInteractionEvents() &&
               this->driver->describeWaiting().startsWith(QLatin1String(scene));
    }

private:
    // The order number a reply names, an inquiry's in its order information.
    static QString orderOf(const QJsonObject& reply) {
        const QString own = reply.value("orderID").toString();
        return own.isEmpty() ? reply.value("orderInfo").toObject().value("orderID").toString()
                             : own;
    }

    QStringList moneyTrail(QMap<QString, QString>& orders, QMap<QString, QString>& refs) const {
        using Command = TransactionCommandType;
        static const QList<Command> money{
            Command::Payment, Command::EmvAuthorize, Command::EmvAdvice, Command::EmvclAuthorize,
            Command::Capture, Command::Inquiry,      Command::Terminate};
        const auto label = [](QMap<QString, QString>& seen, const QString& value,
                              const char* prefix) {
            if (value.isEmpty())
                return QStringLiteral("-");
            if (!seen.contains(value))
                seen.insert(value, prefix + QString::number(seen.size() + 1));
            return seen.value(value);
        };
        QStringList out;
        for (const sim::RecordedRequest& r : this->gateway.requests()) {
            if (!r.command || !(money.contains(*r.command) ||
                                (trailsAccruals && *r.command == Command::MileAccural)))
                continue;
            const QJsonObject body = r.json();
            const QJsonObject reply = QJsonDocument::fromJson(r.replyBody).object();
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(TransactionCommandTypes::urlPath(*r.command)
                                .section(QLatin1Char('/'), -1),
                            label(refs, body.value("orderReferenceID").toString(), "R"),
                            label(orders, body.value("orderID").toString(), "O"),
                            label(orders, orderOf(reply), "O"));
        }
        return out;
    }
};

using IposRig = IposRigOn<FaultRig>;

// The card fields a success answer carries, by the name of the reply that
// brings them.
inline constexpr std::pair<const char*, const ZorvResponseParam& (*)()> kCardFields[] = {
    {"emvAppId", &ZorvResponseParam::emvAppId},
    {"emvAtc", &ZorvResponseParam::emvAtc},
    {"emvAppLabel", &ZorvResponseParam::emvAppLabel},
    {"panSeqNumber", &ZorvResponseParam::panSeqNumber},
    {"aosa", &ZorvResponseParam::aosa},
    {"cardType", &ZorvResponseParam::cardType},
    {"cardExpiry", &ZorvResponseParam::cardExpiry},
    {"cardNumber", &ZorvResponseParam::cardNumber},
    {"cardProviderCode", &ZorvResponseParam::cardProviderCode}};

// The control of that name on the library's window that a finger reaches
// now: a scene pushed over another leaves the one below in the window, and
// an overlay or alert may lie over both.
inline QAbstractButton* libraryButton(const char* name) {
    Window* window = Application::shared().window();
    if (!window)
        return nullptr;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>(QLatin1String(name)))
        if (reachable(b))
            return b;
    return nullptr;
}

// The shared reader is at rest: the facade has ended its runs and the
// adapter resets nothing, so whatever the reader's last word brings about
// has come, however slowly the machine got there.
inline bool readerAtRest() {
    return IPosAudioRig::shared().isSettled() &&
           !PcCardReaderiPosController::instance().isResetting();
}

// A frame the reader received is a poll for a card: its identifier, code and
// sub-code say so.
inline bool isCardPoll(const QByteArray& frame) {
    return frame.size() > 5 && quint8(frame[3]) == 0x21 && quint8(frame[4]) == 0x16 &&
           quint8(frame[5]) == 0x20;
}

// The polls for a card the shared reader has received so far.
inline int cardPollsReceived() {
    const QList<QByteArray> frames = IPosAudioRig::shared().reader().received();
    return int(std::count_if(frames.begin(), frames.end(), isCardPoll));
}

// A swipe as the reader library decodes it: a payment card's masked
// number, or a member card's track lengths.
inline ipos::TextDictionary swipeData(bool memberCard) {
    return {{"encTrack1", "E1"},
            {"encTrack2", "E2"},
            {"encTrack3", "E3"},
            {"trackksn", "FFFF0011223344000009"},
            {"track2Length", memberCard ? "48" : "37"},
            {"maskedPAN", "411111******1111"}};
}

} // namespace zorv::test

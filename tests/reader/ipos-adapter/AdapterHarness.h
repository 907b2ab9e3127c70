#pragma once

#include "platform/audio/AudioRoute.h"
#include "platform/audio/MicrophonePermission.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "reader/ipos/MPOSService.h"
#include "reader/ipos/PcIposCardInfo.h"

#include <QStringList>

// Lines read as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& lines, std::ostream* os) {
    *os << '[' << lines.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace zorv::test {

// Plays the card-reading scene: records every report as one line and answers
// what the reader waits for, the way the scene does after its gateway call.
class SceneDelegate : public iPosReaderDelegate {
public:
    void iPosWaitingUser() override { lines << "waiting"; }
    void iPosSwipeRead(const ipos::PcIposCardInfo& card) override {
        lines << "swipe";
        this->card = card;
    }
    void iPosRequestOnlineProcess(const ipos::PcIposCardInfo& card) override {
        lines << "online";
        this->card = card;
        if (adapter && answerOnline)
            adapter->sendOnlineProcessResult(issuerAnswer);
    }
    void iPosRequestSelectEmvApp(const QStringList& apps) override {
        lines << "apps " + apps.join(',');
        if (!adapter || !answerApps)
            return;
        if (cancelApps) {
            adapter->cancelSelectEmvApp();
            adapter->stopTrade();
        } else {
            adapter->selectEmvApp(1);
        }
    }
    void iPosBatchData(const ipos::PcIposCardInfo& card) override {
        lines << "batch";
        this->card = card;
    }
    void iPosRequestDisplay(qint64) override {}
    void iPosChangeReaderState(iPosReaderState state, std::optional<TransactionResult> result,
                               std::optional<ErrorPrefix> error) override {
        QString line = QStringLiteral("state ") + iPosReaderStateName(state);
        if (result)
            line += QStringLiteral(" result %1").arg(qint64(*result));
        if (error)
            line += QStringLiteral(" error %1").arg(qint64(*error));
        lines << line;
    }

    // The reports that end a trade for the scene.
    QStringList finals() const {
        QStringList out;
        for (const QString& l : lines)
            if (l == "swipe" || l == "batch" ||
                (l.startsWith("state ") && l != "state Mpos_ID_RESULT" && l != "state Start_EMV"))
                out << l;
        return out;
    }

    PcCardReaderiPosController* adapter = nullptr;
    QStringList lines;
    ipos::PcIposCardInfo card;
    QString issuerAnswer = "8A023030";
    bool answerOnline = true;
    bool cancelApps = false;
    bool answerApps = true;
};

// What the scene hears before a card is read, and before a chip is.
inline const QStringList Start = {"state Mpos_ID_RESULT", "waiting", "waiting"};
inline const QStringList Chip = Start + QStringList{"state Start_EMV"};

} // namespace zorv::test

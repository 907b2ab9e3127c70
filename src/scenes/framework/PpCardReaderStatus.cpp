/*
 * Keeps a caption, a lamp and a delegate in step with one card reader's connection. Starting picks
 * the reader from the configuration, subscribes to that reader's status and shows the state found.
 * Each later announcement asks the reader for its state again, redraws both labels and then tells
 * the delegate. The caption is composed anew from the connection state, the reader type and the
 * instruction key, so a change of any of them has to end in showCaption.
 */
#include "scenes/framework/PpCardReaderStatus.h"

#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/PcLanguageManager.h"
#include "platform/ui/CaptionLabel.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/PcScreenServices.h"

#include <QStyle>

namespace zorv {

namespace {
const QString mp200KeyPath = QStringLiteral("blstatus");
const QString iPosKeyPath = QStringLiteral("readerStatusString");

// What the caption asks for where the scene names nothing of its own: every
// way the reader takes a card. The iPos takes no taps.
QString generalInstructionKey(CardReaderType reader) {
    return reader == CardReaderType::iPos ? QStringLiteral("Text_008_3")
                                          : QStringLiteral("swiperInsertTipStr");
}
} // namespace

PpCardReaderStatus::PpCardReaderStatus(QLabel* caption, QLabel* lamp,
                                       std::weak_ptr<PpCardReaderStatusChangedDelegate> delegate)
    : statusCaption_(caption), onOffLamp_(lamp), delegate_(std::move(delegate)) {
    // Following starts with construction, and the state found here reaches the labels but not the
    // delegate.
    startObservingReader();
}

PpCardReaderStatus::~PpCardReaderStatus() {
    stopObservingReader();
}

void PpCardReaderStatus::startObservingReader() {
    // A second start without a stop in between would subscribe again, so it does nothing, even if
    // the configured reader has changed.
    if (observed_)
        return;
    observed_ = PcHttpConfig::instance().cardReaderType();
    if (*observed_ == CardReaderType::iPos)
        observeIposReader();
    else
        observeMP200Reader();
}

void PpCardReaderStatus::stopObservingReader() {
    // The callbacks capture this, so the subscription has to end before the object does; the
    // destructor comes through here too.
    observation_.reset();
    observed_.reset();
}

void PpCardReaderStatus::observeMP200Reader() {
    observation_ = PcCardReaderMP200Controller::instance().mp200Connect().blstatus().subscribe(
        [this](const QString&, const QString&) { observeValueForKeyPath(mp200KeyPath); });
    show(PcCardReaderMP200Controller::isCardReaderOnline());
}

void PpCardReaderStatus::observeIposReader() {
    auto& services = PcScreenServices::instance();
    observation_ = services.iPosReaderStatusString.subscribe(
        [this](const QString&, const QString&) { observeValueForKeyPath(iPosKeyPath); });
    show(services.isPosExist());
}

void PpCardReaderStatus::observeValueForKeyPath(const QString& keyPath) {
    // The announced values are ignored: the path only tells which reader to ask.
    if (keyPath == mp200KeyPath)
        showReaderStatus(PcCardReaderMP200Controller::isCardReaderOnline());
    else if (keyPath == iPosKeyPath)
        showReaderStatus(PcScreenServices::instance().isPosExist());
}

void PpCardReaderStatus::showReaderStatus(bool connected) {
    show(connected);
    if (auto delegate = delegate_.lock())
        delegate->cardReaderStatusChanged(connected);
}

void PpCardReaderStatus::show(bool connected) {
    // Set before showCaption, which reads it.
    connected_ = connected;
    showCaption();
    if (onOffLamp_) {
        onOffLamp_->setProperty("highlighted", connected);
        // Qt does not restyle a widget when a dynamic property changes; unpolishing and polishing
        // makes the style sheet look at "highlighted" again.
        onOffLamp_->style()->unpolish(onOffLamp_);
        onOffLamp_->style()->polish(onOffLamp_);
    }
}

void PpCardReaderStatus::setInstructionKey(const QString& key) {
    // With no key set yet this is never equal, so the first key is always taken.
    if (key == instructionKey_)
        return;
    instructionKey_ = key;
    showCaption();
}

void PpCardReaderStatus::followGuide(const QString& guideKey) {
    if (guideKey != QLatin1String("Text_008_6"))
        setInstructionKey(guideKey);
}

void PpCardReaderStatus::showCaption() {
    // While stopped there is no followed reader, and the configured one decides the wording.
    const CardReaderType reader = observed_.value_or(PcSystemConfig::cardReaderType());
    const QString instruction =
        localizedString(instructionKey_.value_or(generalInstructionKey(reader)));
    QString caption;
    // Stays empty except for a connected reader other than the iPos, which clears a lead name left
    // from before. With the name "R1" and the instruction "Insert card" the caption is "R1 Insert
    // card" and the lead is "R1".
    QString readerName;
    if (!connected_) {
        caption = localizedString(QStringLiteral("PleaseInsertReader"));
    } else if (reader == CardReaderType::iPos) {
        caption = instruction;
    } else {
        readerName = PcCardReaderMP200Controller::instance().mp200Connect().mp200DeviceName();
        caption = readerName + QLatin1Char(' ') + instruction;
    }
    if (statusCaption_) {
        // A caption that can set the name apart from the instruction does.
        statusCaption_->setProperty(CaptionLabel::leadProperty, readerName);
        statusCaption_->setText(caption);
    }
}

bool PpCardReaderStatus::isHighlighted(const QLabel* lamp) {
    // A null lamp, or one never given the property, counts as not highlighted.
    return lamp && lamp->property("highlighted").toBool();
}

} // namespace zorv

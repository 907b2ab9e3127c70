/*
 * Presents a successful payment and reports it through the session's finish status. With the
 * result view on, loading plays a completion sound where one applies, and the status waits for the
 * button or for leaveUnattended, which takes the same path. With it off, the scene is made
 * transparent and the status is set during loading, without sound. Mileage payments get an
 * information line, their own titles and a member number; others get the plain completed text.
 */
#include "scenes/card/PsPaymentSuccess.h"

#include "model/DeviceIdiom.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"
#include "model/StringExtension.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/View.h"
#include "scenes/card/ResultTitles.h"
#include "scenes/framework/UIImageExtension.h"

#include <QPixmap>
#include <QSoundEffect>
#include <QUrl>

namespace zorv {

namespace {

struct MileageTitle {
    const char* methodCode;
    const char* title;
};
// Unlike the failure scene's table this one has no catch-all row; setupMileageLines supplies the
// plain title after the loop.
constexpr MileageTitle kMileageTitles[] = {
    {"A01", "Title_055"},
    {"A02", "Title_055_1"},
    {"AZZ", "Title_055_2"},
};

// A bundle path as a URL the sound player reads: resources by "qrc:".
QUrl soundUrl(const QString& path) {
    // Resource paths start with ":/", and QUrl needs the scheme in front: ":/sounds/a.wav" becomes
    // "qrc:/sounds/a.wav". Anything else is taken as a path in the file system.
    if (path.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

} // namespace

PsPaymentSuccess::PsPaymentSuccess()
    : PsResultBase(QStringLiteral("PsPaymentSuccess")),
      sonicManager_(new SonicBrandController(this)) {}

PsPaymentSuccess::~PsPaymentSuccess() {
    closingScene = true;
}

void PsPaymentSuccess::bindOutlets(OutletBinder& b) {
    PsResultBase::bindOutlets(b);
    b.bind("labelSuccessInfoMessage", labelSuccessInfoMessage);
    b.bind("labelSuccessInfoImage", labelSuccessInfoImage);
    b.bind("labelSuccessMessage1", labelSuccessMessage1);
    b.bind("labelSuccessMessage2", labelSuccessMessage2);
    b.bind("buttonSkip", buttonSkip);
}

void PsPaymentSuccess::viewDidLoad() {
    PsResultBase::viewDidLoad();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // The sound belongs to the visible result only, and the finish status must stay unset here, or
    // the payment would be reported before the user has seen it.
    if (session.sdkPaymentParameters.showPaymentResultView) {
        playCompletionSound();
        return;
    }
    view::setAlpha(view(), 0.0);
    session.sdkPaymentFinishStatus = SdkPaymentProgresses::rawValue(SdkPaymentProgress::Success);
}

void PsPaymentSuccess::setupContents() {
    PsResultBase::setupContents();
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    // The information line's frame, when the layout gives it one.
    QWidget* infoRow = labelSuccessInfoMessage->parentWidget();
    // The parent is hidden only when it carries this name; in a layout without such a frame the
    // parent may hold other widgets that must stay visible.
    if (infoRow && infoRow->objectName() == QLatin1String("infoRow"))
        infoRow->setVisible(session.paymentMethod.isMileage());
    if (session.paymentMethod.isMileage()) {
        setupMileageLines();
    } else {
        labelSuccessInfoMessage->hide();
        labelSuccessInfoImage->hide();
        setTitle(titlebarTitle, localizedString("Title_Success"), false);
        labelSuccessMessage1->setText(localizedString("PaymentCompleted"));
        labelSuccessMessage2->setText(QString());
    }
    // Runs for both branches, so that a payment without mileage also clears and hides the line.
    showMemberNumber();
    // An empty second line takes no room.
    labelSuccessMessage2->setVisible(!labelSuccessMessage2->text().isEmpty());
    buttonSkip->setText(localizedString("Submit"));
}

void PsPaymentSuccess::setupMileageLines() {
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    // Usage type "0" and practice mode show a fixed text with an icon, the icon's name depending
    // on tablet or phone. Other cases show the last-use date and hide the icon.
    if (session.card.usageType == QStringLiteral("0") || session.placticeMode) {
        labelSuccessInfoMessage->setText(localizedString("Text_055_2"));
        labelSuccessInfoImage->setPixmap(UIImageExtension::pixmapFromSdkBundle(
            isPad() ? QStringLiteral("icon_mile_usage_ipad") : QStringLiteral("icon_mile_usage")));
        labelSuccessInfoImage->show();
    } else {
        // A last-use date that is no "yyyyMMdd" date is shown as it came.
        const QString given = session.card.lastUseDate.value_or(QString());
        // "20240131" is shown as "2024/01/31". A value that does not convert falls back to itself,
        // and a missing one to an empty string.
        const QString date = StringExtension::convertDateFormat(given, QStringLiteral("yyyyMMdd"),
                                                                QStringLiteral("yyyy/MM/dd"))
                                 .value_or(given);
        labelSuccessInfoMessage->setText(
            StringTable::format(localizedString("Text_055_3"), {date}));
        labelSuccessInfoImage->hide();
    }
    labelSuccessInfoMessage->show();

    const QString code = session.paymentMethod.code();
    for (const MileageTitle& row : kMileageTitles) {
        // Returning from inside the loop keeps the plain title below for mileage methods that the
        // table does not list.
        if (code == QLatin1String(row.methodCode)) {
            setTitle(titlebarTitle, localizedString(row.title), true);
            labelSuccessMessage1->setText(localizedString("PaymentCompleted"));
            labelSuccessMessage2->setText(localizedString("Text_055_1"));
            return;
        }
    }
    setTitle(titlebarTitle, localizedString("Title_Success"), false);
    labelSuccessMessage1->setText(localizedString("PaymentCompleted"));
    labelSuccessMessage2->setText(QString());
}

void PsPaymentSuccess::showMemberNumber() {
    // The line is the layout's own: a layout without it shows none.
    auto* line = view()->findChild<QLabel*>(QStringLiteral("labelMemberNumber"));
    if (!line)
        return;
    // Both conditions are needed: a number left on the scene is not shown for another payment
    // method, and a mileage payment without a number shows no empty label text.
    const bool shown =
        PmTransactionEntity::instance().paymentMethod.isMileage() && !mileageMembershipNo.isEmpty();
    line->setText(
        shown ? StringTable::format(localizedString("MileageMemberNumber"), {mileageMembershipNo})
              : QString());
    line->setVisible(shown);
}

void PsPaymentSuccess::playCompletionSound() {
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    const QString code = session.paymentMethod.code();
    // The brand sound needs both a card method, credit or contactless, and the provider code "MS".
    // An ANA accrual gets the bell, and everything else stays silent.
    if ((code == PaymentMethod::credit().code() || code == PaymentMethod::contactless().code()) &&
        session.card.cardProviderCode == QLatin1String("MS")) {
        playSonic();
    } else if (code == PaymentMethod::anaMileage().code()) {
        // Our sound effect player reads WAV files.
        playSound(QStringLiteral("mile_success_bell"), QStringLiteral("wav"));
    }
}

void PsPaymentSuccess::playSonic() {
    // The preparation answers through a callback, and the scene may be gone by then. The guarded
    // pointer turns null in that case, so nothing is played on a destroyed scene.
    QPointer<PsPaymentSuccess> weak(this);
    sonicManager_->prepare(SonicBrandController::brandSoundType,
                           [weak](SonicBrandController::Status status) {
                               Log::write(LogArea::Scene, QStringLiteral("[playSonic] Status = ") +
                                                              QString::number(int(status)));
                               if (weak)
                                   weak->sonicManager_->play();
                           });
}

void PsPaymentSuccess::playSound(const QString& resourceName, const QString& resourceType) {
    const auto path =
        Bundle::current().pathForResource(resourceName, resourceType, QStringLiteral("sounds"));
    // A missing sound is logged and skipped, as the payment has succeeded with or without it.
    if (!path) {
        Log::write(LogArea::Scene, QStringLiteral("[playSound] No bundle file. [resourceName=") +
                                       resourceName + QStringLiteral(", resourceType=") +
                                       resourceType + QStringLiteral("]"));
        return;
    }
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(soundUrl(*path));
    if (effect->status() == QSoundEffect::Error) {
        Log::write(LogArea::Scene,
                   QStringLiteral("[playSound] Audio settings failed. [path=") + *path + "]");
        return;
    }
    // The member takes over only after the error check, so a rejected file leaves an earlier
    // player in place. Assigning here destroys that earlier player.
    player = std::move(effect);
    // No audio device is no error: the player stays silent.
    player->play();
}

void PsPaymentSuccess::onTapSkip(QObject*) {
    closingScene = true;
    // This value is what hands the success on; the skip button and leaveUnattended both arrive
    // here.
    PmTransactionEntity::instance().sdkPaymentFinishStatus =
        SdkPaymentProgresses::rawValue(SdkPaymentProgress::Success);
}

} // namespace zorv

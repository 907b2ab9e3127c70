/*
 * Shows why a payment failed and reports the failure through the session's finish status. The
 * title and first message are chosen by payment method, the second message is what an earlier step
 * left in the session. With the result view switched off, the scene turns transparent and reports
 * the failure while loading, with no tap needed.
 */
#include "scenes/card/PsPaymentFailure.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"
#include "platform/ui/View.h"
#include "scenes/card/ResultTitles.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"

namespace zorv {

namespace {

struct FailureTitle {
    const char* methodCode;
    const char* title;
    bool shrinkToFit;
    const char* message;
};
// The last row serves every other method.
constexpr FailureTitle kTitles[] = {
    {"A01", "Title_056", true, "Text_056_1"},
    {"A02", "Title_056_1", true, "Text_056_1"},
    {"AZZ", "Title_056_2", true, "Text_056_1"},
    {nullptr, "Title_014", false, "Text_014_1"},
};

// Takes the first row whose code matches. The last row has no code and accepts everything, so
// "A02" stops at the second row and a code not listed ends at "Title_014".
const FailureTitle& titleFor(const QString& code) {
    for (const FailureTitle& row : kTitles)
        if (!row.methodCode || code == QLatin1String(row.methodCode))
            return row;
    return kTitles[std::size(kTitles) - 1];
}

} // namespace

void PsPaymentFailure::bindOutlets(OutletBinder& b) {
    PsResultBase::bindOutlets(b);
    b.bind("labelFailureMessage1", labelFailureMessage1);
    b.bind("labelFailureMessage2", labelFailureMessage2);
    b.bind("buttonPaymentOnceAgain", buttonPaymentOnceAgain);
}

void PsPaymentFailure::viewDidLoad() {
    PsResultBase::viewDidLoad();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    if (session.sdkPaymentParameters.showPaymentResultView)
        return;
    view::setAlpha(view(), 0.0);
    // Set only on the path without a result view; otherwise onRespondWitnError sets the same
    // value.
    session.sdkPaymentFinishStatus = SdkPaymentProgresses::rawValue(SdkPaymentProgress::Fail);
}

void PsPaymentFailure::viewWillAppear(bool animated) {
    PsResultBase::viewWillAppear(animated);
    closeNetworkIndicator();
}

void PsPaymentFailure::setupContents() {
    PsResultBase::setupContents();
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    const FailureTitle& row = titleFor(session.paymentMethod.code());
    setTitle(titlebarTitle, localizedString(row.title), row.shrinkToFit);
    // An incomplete transaction, as the signature scene marks it after an undecided capture,
    // replaces the method's message with its own text.
    labelFailureMessage1->setText(session.isTransactionIncompleteError
                                      ? localizedString("Text_014_3")
                                      : localizedString(row.message));
    // With no stored error text the line is blank.
    labelFailureMessage2->setText(session.errorMessage.value_or(QString()));
    buttonPaymentOnceAgain->setText(localizedString("Submit"));
}

void PsPaymentFailure::onRespondWitnError(QObject*) {
    PmTransactionEntity::instance().sdkPaymentFinishStatus =
        SdkPaymentProgresses::rawValue(SdkPaymentProgress::Fail);
}

} // namespace zorv

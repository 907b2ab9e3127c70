/*
 * Checks how a card payment ends on screen: the titles, messages and sounds of the success and
 * failure scenes, and the outcome they report. Most tests fill the shared session first, let
 * `SelectNextScene` bring up the result, wait until it has settled, then compare its labels and
 * tap its button. The outcome is collected in `finishes` and the sound activity in `logLines`.
 * Tests that loop over cases call `restart()` at the start of each pass, before filling the
 * session, so that nothing recorded in one case counts in the next. The last test needs no scene
 * and looks up the texts in both language tables.
 */
#include "CardFixture.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/View.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/ResultTitles.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/TestSupport.h"

#include <QSoundEffect>

using namespace zorv;
using namespace zorv::test;

namespace {

class ResultScenesTest : public CardSceneTest {
protected:
    // Returned by reference, so assignments in a test change the one shared session and not a
    // copy.
    PmTransactionEntity& session() { return PmTransactionEntity::instance(); }

    // Goes through `SelectNextScene` rather than building the scene itself, so the choice of scene
    // is tested too. Returns null when the expected scene does not settle in time; callers assert
    // on the result before using it.
    template <typename T> T* show() {
        // An ordinary `if` is enough, since neither branch depends on T and both compile for
        // either scene. A type other than `PsPaymentSuccess` takes the failure path.
        if (std::is_same_v<T, PsPaymentSuccess>)
            SelectNextScene::showPaymentSuccess(changer());
        else
            SelectNextScene::showPaymentFailure(changer());
        if (!runUntil([this] { return activeAs<T>() && !changer()->isAnimating(); }))
            return nullptr;
        return activeAs<T>();
    }

    // Counts by the text before the status value, so attempts that ended with a status other than
    // 0 are included.
    int sonicLines() const {
        return int(logLines.filter(QStringLiteral("[playSonic] Status = ")).size());
    }
};

TEST_F(ResultScenesTest, CompletionSoundByMethodAndBrand) {
    struct Case {
        const char* name;
        PaymentMethod method;
        const char* brand;
        bool sonic;
        bool bell;
    };
    // Brand and method decide together: "MS" plays on credit and contactless but not on UnionPay,
    // and "VI" stays silent on credit. The bell belongs to the ANA accrual alone; the United one
    // has no sound.
    const std::vector<Case> cases = {
        {"brand card by chip or stripe", PaymentMethod::credit(), "MS", true, false},
        {"brand card contactless", PaymentMethod::contactless(), "MS", true, false},
        {"the brand on UnionPay", PaymentMethod::unionPay(), "MS", false, false},
        {"another brand", PaymentMethod::credit(), "VI", false, false},
        {"ANA accrual", PaymentMethod::anaMileage(), "", false, true},
        {"United accrual", PaymentMethod::unitedMileage(), "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh start, the second case would find two sonic lines in the log and an
        // earlier "success" in `finishes`.
        restart();
        session().paymentMethod = c.method;
        session().card.cardProviderCode = QString::fromLatin1(c.brand);
        PsPaymentSuccess* scene = show<PsPaymentSuccess>();
        ASSERT_TRUE(scene);
        if (c.sonic) {
            // The sound starts some time after the scene has settled, so it is awaited where
            // expected. The silent cases rely on the draining below to bring out a sound that
            // should not come.
            ASSERT_TRUE(runUntil([&] { return scene->sonicManager()->playCount() == 1; }));
        }
        drainEvents();
        EXPECT_EQ(sonicLines(), c.sonic ? 1 : 0);
        EXPECT_EQ(scene->sonicManager()->playCount(), c.sonic ? 1 : 0);
        if (c.sonic) {
            EXPECT_TRUE(logLines.contains(QStringLiteral("[playSonic] Status = 0")));
        }
        // An ASSERT, because the next step dereferences `player`, which stays null when no bell is
        // due.
        ASSERT_EQ(scene->player != nullptr, c.bell);
        if (c.bell) {
            // Only the file name is compared, leaving the folder in front of it open.
            EXPECT_TRUE(scene->player->source().toString().endsWith("mile_success_bell.wav"));
        }
        // The log gets a "[playSound]" line when a sound file is not found, so its absence shows
        // that the bell was located.
        EXPECT_FALSE(logText().contains(QStringLiteral("[playSound]")));
        EXPECT_TRUE(finishes.isEmpty()) << "the result waits for its button";
        tap(scene->buttonSkip);
        // One tap gives exactly one outcome, and at once: no events are processed between the tap
        // and this check.
        EXPECT_EQ(finishes, QStringList{"success"});
        EXPECT_TRUE(scene->closingScene);
    }
}

// With the result view switched off, a result scene is still put on the stack, but fully
// transparent, and it reports its outcome without a tap.
TEST_F(ResultScenesTest, WithoutAResultViewTheSceneIsInvisibleAndEndsAtLoad) {
    for (const bool success : {true, false}) {
        SCOPED_TRACE(success ? "success" : "failure");
        restart();
        session().sdkPaymentParameters.showPaymentResultView = false;
        // A brand that does play on credit and contactless when the result is shown, so the
        // silence checked below is not for want of a brand.
        session().card.cardProviderCode = QStringLiteral("MS");
        if (success)
            SelectNextScene::showPaymentSuccess(changer());
        else
            SelectNextScene::showPaymentFailure(changer());
        // Waits for the outcome instead of using `show()`, because here the scene ends by itself.
        ASSERT_TRUE(runUntil([this] { return !finishes.isEmpty(); }));
        // The two outcome strings differ in letter case, "success" but "Fail", and are compared
        // exactly.
        EXPECT_EQ(finishes, QStringList{success ? "success" : "Fail"});
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(active());
        EXPECT_EQ(view::alpha(active()->view()), 0.0);
        drainEvents();
        EXPECT_EQ(sonicLines(), 0);
        // Only the success scene has a sonic manager. In the failure pass the cast gives null and
        // the check is skipped.
        if (auto* scene = activeAs<PsPaymentSuccess>()) {
            EXPECT_EQ(scene->sonicManager()->playCount(), 0);
        }
    }
}

TEST_F(ResultScenesTest, MileageSuccessTitlesAndInformationLine) {
    struct Case {
        const char* name;
        PaymentMethod method;
        std::optional<QString> usageType, lastUseDate;
        bool practice;
        QString title;
        bool shrinks;
        QString message2, info;
        bool picture;
    };
    // A code in the mileage category that matches none of the airlines. It must fall back to the
    // general success title and an empty second message, yet keep the information line.
    const PaymentMethod otherMileage =
        PaymentMethod::fromCode(QStringLiteral("A99"), PaymentMethod::Category::Mileage);
    // Builds the expected line by putting the date into the localized text. The date is passed as
    // it should appear on screen, so "20240315" in the session is matched with "2024/03/15" here.
    const auto lastUsed = [](const char* date) {
        return StringTable::format(localizedString("Text_055_3"), {QString::fromLatin1(date)});
    };
    // Usage type "0" gives the first-use text with the picture, "1" the last-use line without it.
    // Practice mode wins over both: with "1" and a valid date it still shows the first-use text. A
    // missing usage type counts as last use, and a missing date leaves its place in the line
    // empty.
    const std::vector<Case> cases = {
        {"ANA, first use", PaymentMethod::anaMileage(), QStringLiteral("0"), std::nullopt, false,
         localizedString("Title_055"), true, localizedString("Text_055_1"),
         localizedString("Text_055_2"), true},
        {"United, last used", PaymentMethod::unitedMileage(), QStringLiteral("1"),
         QStringLiteral("20240315"), false, localizedString("Title_055_1"), true,
         localizedString("Text_055_1"), lastUsed("2024/03/15"), false},
        {"other airline in practice", PaymentMethod::otherMileage(), QStringLiteral("1"),
         QStringLiteral("20240315"), true, localizedString("Title_055_2"), true,
         localizedString("Text_055_1"), localizedString("Text_055_2"), true},
        {"a date of another form is shown as given", PaymentMethod::anaMileage(),
         QStringLiteral("1"), QStringLiteral("2024-03-15"), false, localizedString("Title_055"),
         true, localizedString("Text_055_1"), lastUsed("2024-03-15"), false},
        {"no date", PaymentMethod::anaMileage(), std::nullopt, std::nullopt, false,
         localizedString("Title_055"), true, localizedString("Text_055_1"), lastUsed(""), false},
        {"a mileage code of no airline", otherMileage, QStringLiteral("0"), std::nullopt, false,
         localizedString("Title_Success"), false, QString(), localizedString("Text_055_2"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        session().paymentMethod = c.method;
        session().card.usageType = c.usageType;
        session().card.lastUseDate = c.lastUseDate;
        session().placticeMode = c.practice;
        PsPaymentSuccess* scene = show<PsPaymentSuccess>();
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->titlebarTitle->text(), c.title);
        // Airline titles must be allowed to shrink to fit, while the general title keeps its size.
        EXPECT_EQ(titleShrinksToFit(scene->titlebarTitle), c.shrinks);
        EXPECT_EQ(scene->labelSuccessMessage1->text(), localizedString("PaymentCompleted"));
        EXPECT_EQ(scene->labelSuccessMessage2->text(), c.message2);
        EXPECT_EQ(scene->labelSuccessInfoMessage->text(), c.info);
        // The line is visible in every mileage case; only the picture beside it varies.
        EXPECT_FALSE(scene->labelSuccessInfoMessage->isHidden());
        EXPECT_EQ(!scene->labelSuccessInfoImage->isHidden(), c.picture);
        EXPECT_EQ(scene->buttonSkip->text(), localizedString("Submit"));
    }
}

// The counterpart for a card payment, run on the session as the fixture leaves it. Both the line
// and its picture must be hidden, and the second message empty.
TEST_F(ResultScenesTest, CardSuccessShowsNoInformationLine) {
    PsPaymentSuccess* scene = show<PsPaymentSuccess>();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->titlebarTitle->text(), localizedString("Title_Success"));
    EXPECT_FALSE(titleShrinksToFit(scene->titlebarTitle));
    EXPECT_TRUE(scene->labelSuccessInfoMessage->isHidden());
    EXPECT_TRUE(scene->labelSuccessInfoImage->isHidden());
    EXPECT_TRUE(scene->labelSuccessMessage2->text().isEmpty());
    EXPECT_EQ(scene->labelAmount->text(), QStringLiteral("¥12,345"));
    // The label is the localized caption, a space and the transaction's id, here "A1".
    EXPECT_EQ(scene->labelTransactionId->text(),
              localizedString("TransactionID") + QStringLiteral(" A1"));
}

TEST_F(ResultScenesTest, FailureTitleAndMessages) {
    struct Case {
        const char* name;
        PaymentMethod method;
        bool incomplete;
        std::optional<QString> errorMessage;
        QString title;
        bool shrinks;
        QString message1;
    };
    // The incomplete flag changes only the first message and overrides the method: for ANA it
    // turns from Text_056_1 into Text_014_3 while the title stays Title_056. Titles depend on the
    // method alone.
    const std::vector<Case> cases = {
        {"card", PaymentMethod::credit(), false, QStringLiteral("The card was declined."),
         localizedString("Title_014"), false, localizedString("Text_014_1")},
        {"card, maybe incomplete", PaymentMethod::credit(), true, QStringLiteral("x"),
         localizedString("Title_014"), false, localizedString("Text_014_3")},
        {"ANA accrual", PaymentMethod::anaMileage(), false, std::nullopt,
         localizedString("Title_056"), true, localizedString("Text_056_1")},
        {"ANA accrual, maybe incomplete", PaymentMethod::anaMileage(), true, std::nullopt,
         localizedString("Title_056"), true, localizedString("Text_014_3")},
        {"United accrual", PaymentMethod::unitedMileage(), false, std::nullopt,
         localizedString("Title_056_1"), true, localizedString("Text_056_1")},
        {"other airline", PaymentMethod::otherMileage(), false, std::nullopt,
         localizedString("Title_056_2"), true, localizedString("Text_056_1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        session().paymentMethod = c.method;
        session().isTransactionIncompleteError = c.incomplete;
        session().errorMessage = c.errorMessage;
        PsPaymentFailure* scene = show<PsPaymentFailure>();
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->titlebarTitle->text(), c.title);
        EXPECT_EQ(titleShrinksToFit(scene->titlebarTitle), c.shrinks);
        EXPECT_EQ(scene->labelFailureMessage1->text(), c.message1);
        // The second message repeats the session's error text unchanged, and an unset one must
        // give an empty label, not a placeholder.
        EXPECT_EQ(scene->labelFailureMessage2->text(), c.errorMessage.value_or(QString()));
        EXPECT_EQ(scene->buttonPaymentOnceAgain->text(), localizedString("Submit"));
        EXPECT_TRUE(finishes.isEmpty());
        // Despite the button's name, a tap ends the payment with "Fail".
        tap(scene->buttonPaymentOnceAgain);
        EXPECT_EQ(finishes, QStringList{"Fail"});
    }
}

TEST_F(ResultScenesTest, AMissingBellIsLoggedAndTheButtonStillEnds) {
    session().paymentMethod = PaymentMethod::anaMileage();
    PsPaymentSuccess* scene = show<PsPaymentSuccess>();
    ASSERT_TRUE(scene);
    // Called directly with a name that has no file. The name and the type are separate arguments,
    // and both must appear in the log line.
    scene->playSound(QStringLiteral("no_such_bell"), QStringLiteral("wav"));
    EXPECT_TRUE(logLines.contains(QStringLiteral(
        "[playSound] No bundle file. [resourceName=no_such_bell, resourceType=wav]")));
    // A missing sound must not block the way out, so the button still has to report success.
    tap(scene->buttonSkip);
    EXPECT_EQ(finishes, QStringList{"success"});
}

TEST_F(ResultScenesTest, SonicPlaysNothingOnceTheSceneIsGone) {
    session().card.cardProviderCode = QStringLiteral("MS");
    // Built without the scene changer, so no scene stack holds it and the `reset()` below can
    // destroy it.
    auto scene = std::make_shared<PsPaymentSuccess>();
    scene->view(); // loads: starts the preparation
    // A QPointer turns null when its object is destroyed, so the controller's end can be checked
    // without touching freed memory.
    QPointer<SonicBrandController> sonic = scene->sonicManager();
    scene.reset();
    // Gives work left over from the preparation the chance to run after the scene has gone; it
    // must not play or log anything.
    drainEvents();
    EXPECT_TRUE(sonic.isNull());
    // Searches for the bare tag, wider than `sonicLines()`, so a line of another form would be
    // noticed too.
    EXPECT_EQ(logLines.filter(QStringLiteral("[playSonic]")).size(), 0);
}

TEST(CardSceneTexts, EveryKeyHasEnglishAndJapaneseText) {
    // Kept by hand: a key that a scene uses but that is not entered here goes unchecked.
    const char* keys[] = {"Title_009",
                          "SignHere",
                          "IAgreeToPay",
                          "Submit",
                          "Clear",
                          "APP_TR_stop",
                          "PleaseAgreeToPay",
                          "Please_sign",
                          "Zorv_error_a3",
                          "kq_t_002",
                          "kq_t_003",
                          "kq_t_004",
                          "kq_t_006",
                          "connection_error",
                          "connection_error_capture",
                          "ApplicationError",
                          "TransactionCanceled",
                          "Title_Success",
                          "PaymentCompleted",
                          "Text_055_1",
                          "Text_055_2",
                          "Text_055_3",
                          "Title_055",
                          "Title_055_1",
                          "Title_055_2",
                          "Title_014",
                          "Text_014_1",
                          "Text_014_3",
                          "Title_056",
                          "Title_056_1",
                          "Title_056_2",
                          "Text_056_1"};
    for (const char* table : {"languageOptionEn", "languageOptionJa"}) {
        // EXPECT rather than ASSERT, so one run reports all missing keys, each with its table.
        for (const char* key : keys)
            EXPECT_TRUE(StringTable::contains(QString::fromLatin1(table), QString::fromLatin1(key)))
                << table << " " << key;
        // A translation without the "%@" placeholder would still pass the check for existence, but
        // would have no place for the inserted value.
        EXPECT_TRUE(StringTable::lookup(QString::fromLatin1(table), QStringLiteral("IAgreeToPay"))
                        .contains(QStringLiteral("%@")));
    }
}

} // namespace

/*
 * Checks how commands and result codes are turned into names, paths, categories and user-facing
 * messages, without sending anything. The first tests compare fixed tables with the lookups in
 * both directions. The later ones follow a result code through BrCommunicator::errorMessage to a
 * text that depends on the language, the session's transaction and its payment method. That state
 * is process-wide, so the message tests share a fixture that saves the language and clears the
 * session pieces they set.
 */
#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/QLRSError.h"
#include "gateway/ResultCodeContext.h"
#include "gateway/TransactionCommandType.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"

#include <gtest/gtest.h>

using namespace zorv;

// Path and raw name are separate tables, since neither can be derived from the other or from the
// enumerator: Inquiry is "inquiry" but goes to "Order/Inquiry", and MileAccural has the raw name
// "mileAccrual".
TEST(Commands, RawNamesAndPaths) {
    using T = TransactionCommandType;
    const struct {
        T command;
        const char* raw;
        const char* path;
    } cases[] = {
        {T::Login, "login", "Login"},
        {T::Change, "change", "ChangePassword"},
        {T::Payment, "payment", "FastPayment"},
        {T::Inquiry, "inquiry", "Order/Inquiry"},
        {T::Search, "search", "SearchTransactionHistory"},
        {T::EmvAdvice, "emvAdvice", "EmvAdvice"},
        {T::EmvclAuthorize, "emvclAuthorize", "EmvclAuthorize"},
        {T::WeChat, "wechatPayment", "WeChat/Payment"},
        {T::MileAccural, "mileAccrual", "Mileage/Accrual"},
        {T::PayPay, "paypayPayment", "Paypay/Payment"},
        {T::TCardAccount, "tcardAccount", "Tcard/Account"},
        {T::MultiCodePayment, "multicodePayment", "Multicode/Payment"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransactionCommandTypes::rawValue(c.command), c.raw);
        EXPECT_EQ(TransactionCommandTypes::urlPath(c.command), c.path);
        EXPECT_EQ(TransactionCommandTypes::fromRawValue(c.raw), c.command);
    }
    // The rows above cover 12 of the 24 commands, so this count is what notices a command being
    // added or dropped.
    EXPECT_EQ(TransactionCommandTypes::all().size(), 24u);
    // Lookup is exact and case-sensitive, and takes raw names only: "Login" is a path and
    // "MileAccural" an enumerator, so neither is found.
    for (const char* notAName : {"Login", "", "MileAccural", "PAYMENT"})
        EXPECT_FALSE(TransactionCommandTypes::fromRawValue(notAName)) << notAName;

    BrCommunicator communicator;
    // The path is appended with no separator added, so the configured base URL has to end in a
    // slash.
    EXPECT_EQ(communicator.makeURLString(T::Inquiry),
              PcHttpConfig::instance().urlstr() + "Order/Inquiry");
}

TEST(ResultCodes, CaseOrderAndLookup) {
    EXPECT_EQ(QLRSErrors::rawValue(QLRSError::Code000), "000");
    EXPECT_EQ(QLRSErrors::rawValue(QLRSError::Code107_3), "107_3");
    // The numeric position matters as well as the text: the message test below casts 0 to CodeF01
    // back to codes, so a code inserted before CodeF01 shifts the 83 checked next.
    EXPECT_EQ(int(QLRSError::Code107_3), int(QLRSError::Code107) + 1);
    EXPECT_EQ(int(QLRSError::CodeF01), 83);
    EXPECT_EQ(QLRSErrors::rawValue(QLRSError::CodeH03), "H03");
    EXPECT_EQ(QLRSErrors::fromRawValue("108_3"), QLRSError::Code108_3);
    // No case folding and no prefix matching: "a03" does not find A03, and the cut-off "107_"
    // finds neither 107 nor 107_3.
    EXPECT_FALSE(QLRSErrors::fromRawValue("a03"));
    EXPECT_FALSE(QLRSErrors::fromRawValue("107_"));
}

TEST(ResultCodes, Classifiers) {
    using F = EmvAuthorizeFailureType;
    const std::optional<QString> none;
    for (const char* code : {"103", "104", "107", "201"})
        EXPECT_TRUE(QLRSErrors::isCardReadRetryCode(QString(code))) << code;
    // The whole code is compared, so "1030" is not taken for 103.
    for (const char* code : {"108", "000", "", "1030"})
        EXPECT_FALSE(QLRSErrors::isCardReadRetryCode(QString(code))) << code;
    EXPECT_FALSE(QLRSErrors::isCardReadRetryCode(none));

    // A missing code is a failure even when EMV data is there. 201 and 104 give normal, and 107
    // with EMV data gives toAdvice although it is a card read retry code too, so the two
    // classifiers cannot be merged. For A03, empty EMV data counts the same as none.
    const struct {
        std::optional<QString> code;
        std::optional<QString> emv;
        F expected;
    } cases[] = {
        {none, QString("9F26"), F::transactionFailure},
        {QString("201"), QString("9F26"), F::normal},
        {QString("104"), none, F::normal},
        {QString("107"), QString("9F26"), F::toAdvice},
        {QString("A03"), QString(""), F::transactionFailure},
        {QString("A03"), none, F::transactionFailure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QLRSErrors::emvAuthorizeFailureType(c.code, c.emv), c.expected)
            << c.code.value_or("none").toStdString();
}

class ErrorMessage : public ::testing::Test {
protected:
    void SetUp() override { saved_ = PcLanguageManager::instance().currentLanguage(); }
    void TearDown() override {
        PcLanguageManager::instance().setCurrentLanguage(saved_);
        // An empty function removes the lambda that transaction() installed, so the mode does not
        // carry over into later tests.
        ResultCodeContext::setThreeWayReadModeProvider({});
        PmTransactionEntity::instance().mp200TransactionObject.reset();
    }
    // The session holds an MP200 transaction reading in the three-way mode or not.
    static void transaction(bool present, bool threeWay) {
        // The session gets the address of this int as a non-null pointer, with a deleter that does
        // nothing because a static must not be freed. It works only while the tested code checks
        // the pointer for null and never reads through it.
        static int stand_in = 0;
        auto& session = PmTransactionEntity::instance();
        session.mp200TransactionObject =
            present ? std::shared_ptr<PcMP200Transaction>(
                          reinterpret_cast<PcMP200Transaction*>(&stand_in), [](auto*) {})
                    : nullptr;
        ResultCodeContext::setThreeWayReadModeProvider([threeWay] { return threeWay; });
    }

private:
    LanguageTypeInApp saved_ = LanguageTypeInApp::ENGLISH;
};

TEST_F(ErrorMessage, TextsInEnglishAndJapanese) {
    for (auto language : {LanguageTypeInApp::ENGLISH, LanguageTypeInApp::JAPANESE}) {
        PcLanguageManager::instance().setCurrentLanguage(language);
        // The check on the next line relies on a missing text coming back as its own key.
        const QString connection = localizedString("connection_error");
        EXPECT_NE(connection, "connection_error");
        EXPECT_EQ(BrCommunicator::errorMessage(std::nullopt), connection);
        EXPECT_EQ(BrCommunicator::errorMessage(QString()), connection);
        // "A03" is the gateway's English wording in every language.
        EXPECT_EQ(BrCommunicator::errorMessage(QString("A03")),
                  localizedStringEn("result_code_A03_sdk"));
        EXPECT_NE(localizedStringEn("result_code_A03_sdk"), "result_code_A03_sdk");
        EXPECT_EQ(BrCommunicator::errorMessage(QString("201")), localizedString("result_code_201"));
    }
    // The loop ended with Japanese, which is still set here. The literal wording is compared
    // because the checks above would also pass if two texts were swapped in the tables.
    EXPECT_EQ(BrCommunicator::errorMessage(QString("201")),
              "暗証番号が正しくありません。もう一度入力してください。");
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
    EXPECT_EQ(BrCommunicator::errorMessage(QString("201")),
              "The PIN is not correct. Please enter it again.");
}

TEST_F(ErrorMessage, EveryKnownCodeHasATextInBothLanguages) {
    for (auto language : {LanguageTypeInApp::ENGLISH, LanguageTypeInApp::JAPANESE}) {
        PcLanguageManager::instance().setCurrentLanguage(language);
        // Relies on the enumerators running from 0 to CodeF01 without gaps.
        for (int i = 0; i <= int(QLRSError::CodeF01); ++i) {
            const QString code = QLRSErrors::rawValue(QLRSError(i));
            // A03 has its text under "result_code_A03_sdk", so the plain key is not required.
            if (code == "A03")
                continue;
            const QString key = "result_code_" + code;
            EXPECT_NE(localizedString(key), key) << key.toStdString();
        }
    }
}

TEST_F(ErrorMessage, ThreeWayReadingVariants) {
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::JAPANESE);
    // The "_3" text needs both a transaction and the three-way mode, and applies to 107 and 108
    // but not to 109. A code that already reads 107_3 keeps its own text whatever the session
    // holds.
    const struct {
        bool transaction;
        bool threeWay;
        const char* code;
        const char* key;
    } cases[] = {
        {true, true, "107", "result_code_107_3"},     {true, false, "107", "result_code_107"},
        {false, true, "107", "result_code_107"},      {true, true, "108", "result_code_108_3"},
        {true, true, "109", "result_code_109"},       {true, true, "107_3", "result_code_107_3"},
        {false, false, "107_3", "result_code_107_3"},
    };
    for (const auto& c : cases) {
        transaction(c.transaction, c.threeWay);
        EXPECT_EQ(BrCommunicator::errorMessage(QString(c.code)), localizedString(c.key))
            << c.code << " transaction " << c.transaction << " three-way " << c.threeWay;
    }
    // If both texts were equal, the rows above would pass whichever key was picked.
    EXPECT_NE(localizedString("result_code_107_3"), localizedString("result_code_107"));
}

TEST_F(ErrorMessage, UnknownCodesAndThePaymentMethodName) {
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
    EXPECT_EQ(BrCommunicator::errorMessage(QString("Z99")),
              "An error occurred (code: Z99). Please contact support.");
    auto& session = PmTransactionEntity::instance();
    const PaymentMethod saved = session.paymentMethod;
    session.paymentMethod = PaymentMethod::unionPay();
    const QString name = PaymentMethod::unionPay().name();
    // With an empty name the comparison below would not show that the name is put into the text.
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(BrCommunicator::errorMessage(QString("905")),
              name + " is not available for this merchant.");
    // TearDown does not touch paymentMethod, so it is put back here.
    session.paymentMethod = saved;
}

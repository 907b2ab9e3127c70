/*
 * Checks the message layer without a socket: parsing payloads, building the texts for the reader,
 * and the rules around them. readMessagePayload makes a JSON message of a JSON object and a legacy
 * one of anything else; in both, the kind decides which fields are filled. The form-dependent
 * builders consult a flag held by the shared controller instance, so their tests set it through
 * ReaderForm first. A file transfer is a chain, in which each makeSendFileMessage call takes the
 * state that the call before it returned.
 */
#include "model/PaymentMethod.h"
#include "model/PcLanguageManager.h"
#include "reader/mp200/MessageReader.h"
#include "reader/mp200/PcBluetoothJSONMP200Data.h"
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcMP200BluetoothConnect.h"
#include "reader/mp200/PcMP200Data.h"
#include "reader/mp200/PcMP200Version.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zorv;
using Text = PcBlueToothData::Text;
using Send = PcBluetoothJSONSendMP200Data;

namespace {
// Text that is not a JSON object gives an empty object, so a check for a particular value then
// fails instead of crashing.
QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Sets the form the builders write in for one test.
struct ReaderForm {
    explicit ReaderForm(bool json) { facts().setIsMP200DataFormatJSON(json); }
    // Goes back to false, not to the value found before. The flag lives in the shared instance, so
    // a value left at true would reach later tests in the same process.
    ~ReaderForm() { facts().setIsMP200DataFormatJSON(false); }
    static PcMP200Data& facts() { return PcCardReaderMP200Controller::instance().mp200Data(); }
};
} // namespace

TEST(PcMP200Version, GatesFollowTheReportedVersion) {
    struct Case {
        const char* version;
        bool unionPay, mileage, update, threeWay, empty, noData;
    };
    // The rows pin the thresholds from both sides: UnionPay and mileage pass at 8 and fail at 4,
    // the update passes at 9 and fails at 8, three-way passes at 11 and fails at 9. A sign and
    // leading zeros are accepted, but a space, a dot or a letter makes the text no version and
    // closes the gates. The twenty-digit number must not overflow into a low one. Only "----"
    // counts as the empty version, while "" as well means no data.
    const Case cases[] = {
        {"11", true, true, true, true, false, false},
        {"9", true, true, true, false, false, false},
        {"4", false, false, false, false, false, false},
        {"011", true, true, true, true, false, false},
        {"+8", true, true, false, false, false, false},
        {"-12", false, false, false, false, false, false},
        {"", false, false, false, false, false, true},
        {"----", false, false, false, false, true, true},
        {"1.2", false, false, false, false, false, false},
        {"12a", false, false, false, false, false, false},
        {" 12", false, false, false, false, false, false},
        {"99999999999999999999", true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        PcMP200Data d;
        d.setMp200AppVersion(c.version);
        EXPECT_EQ(PcMP200Version::isCorrespondedUnionPay(d), c.unionPay) << c.version;
        EXPECT_EQ(PcMP200Version::isCorrespondedAnaMileageAccrual(d), c.mileage) << c.version;
        EXPECT_EQ(PcMP200Version::isCorrespondedMP200AppBTUpdate(d), c.update) << c.version;
        EXPECT_EQ(PcMP200Version::isCorrespondedcardThreeWay(d), c.threeWay) << c.version;
        EXPECT_EQ(PcMP200Version::isEmptyMP200Version(d), c.empty) << c.version;
        EXPECT_EQ(d.isNoDataConnectingCardReaderAppVersion(), c.noData) << c.version;
    }
    EXPECT_EQ(PcMP200Data().mp200AppVersion(), "----");
}

// A listener cannot take a call as proof of a change, since assigning the same version twice gives
// two calls.
TEST(PcMP200Data, EveryVersionAssignmentNotifiesTheSameValueIncluded) {
    PcMP200Data d;
    QStringList seen;
    Subscription s =
        d._mp200AppVersion().subscribe([&](const QString& v, const QString&) { seen << v; });
    d.setMp200AppVersion("9");
    d.setMp200AppVersion("9");
    EXPECT_EQ(seen, (QStringList{"9", "9"}));
}

// Only the tag before the current one is kept. After A and B a return gives A, and a second return
// stays there. After B and C a return gives B, because setting C overwrote the remembered A.
TEST(PcMP200BluetoothConnect, OwnerTagRemembersOneStep) {
    PcMP200BluetoothConnect c;
    EXPECT_EQ(c.blstatus().get(), "offline");
    EXPECT_TRUE(c.nameOfInitiative().isEmpty());
    c.setNameOfInitiative("A");
    c.setNameOfInitiative("B");
    c.returnToOldNameOfInitiative();
    EXPECT_EQ(c.nameOfInitiative(), "A");
    c.returnToOldNameOfInitiative();
    EXPECT_EQ(c.nameOfInitiative(), "A");
    c.setNameOfInitiative("B");
    c.setNameOfInitiative("C");
    c.returnToOldNameOfInitiative();
    EXPECT_EQ(c.nameOfInitiative(), "B");
}

TEST(LegacyMessage, FieldsComeFromTheKindsPositions) {
    struct Case {
        const char* payload;
        // A pointer to member lets a row name the field it checks; m.*c.field below reads it from
        // the message.
        Text PcBlueToothData::*field;
        Text expected;
    };
    using D = PcBlueToothData;
    // Three results have to be told apart. A value that is present gives its text, a place the
    // payload is too short to fill gives "", and a field this kind does not read gives nullopt.
    // The last "1" of EMVCardInfo is therefore ignored, while EMVAdviceRequest reads the same
    // place as signFlag. In EMVContactless the online flag takes place 4 and moves AOSA to 5.
    // Kinds are case-sensitive, as "error;E1" shows.
    const Case cases[] = {
        {"Error;E1;T9", &D::errorCode, "E1"},
        {"Error;E1;T9", &D::errorTriggerCode, "T9"},
        {"Error", &D::errorCode, ""},
        {"Error", &D::errorTriggerCode, ""},
        {"MSRCardInfo;SN;CARD;KSN1", &D::KSN, "KSN1"},
        {"MSRCardInfo;SN;CARD;KSN1", &D::topDigitNumber, std::nullopt},
        {"EMVCardInfo;SN;C;K;A;P;1", &D::PINBlock, "P"},
        {"EMVCardInfo;SN;C;K;A;P;1", &D::signFlag, std::nullopt},
        {"EMVAdviceRequest;SN;C;K;A;P;1", &D::signFlag, "1"},
        {"EMVContactless;SN;C;K;1;A;P;0", &D::_isTxnOnline, "1"},
        {"EMVContactless;SN;C;K;1;A;P;0", &D::AOSA, "A"},
        {"EMVContactless;SN;C;K;1;A;P;0", &D::signFlag, "0"},
        {"ContactlessAOSA;500", &D::AOSA, "500"},
        {"MP200Data;App;9", &D::cardRederAppName, "App"},
        {"MP200Data;App;9", &D::cardReaderAppVersion, "9"},
        {"MP200Data;App;9", &D::deviceSN, std::nullopt},
        {"TransactionCancel;MP200HardKey", &D::cancelCode, std::nullopt},
        {"InputPINData;P;K", &D::PINBlock, std::nullopt},
        {"error;E1", &D::errorCode, std::nullopt},
        {"Error;;T", &D::errorCode, ""},
    };
    for (const Case& c : cases) {
        PcBlueToothData m;
        m.analyzeBlueToothData(c.payload);
        EXPECT_EQ(m.*c.field, c.expected) << c.payload;
        EXPECT_EQ(m.debugString, c.payload);
    }
}

// The part before the first semicolon still lands in connectionKind, so code that needs a known
// kind has to ask kind(), which is empty here.
TEST(LegacyMessage, ATextThatIsNoKindKeepsOnlyItsText) {
    for (const char* payload : {"", "Nonsense;a;b", "mp200data;x;y"}) {
        PcBlueToothData m;
        m.analyzeBlueToothData(payload);
        EXPECT_EQ(m.connectionKind, QString(payload).section(';', 0, 0)) << payload;
        EXPECT_FALSE(m.kind()) << payload;
        // These are optionals, so the check also rules out fields that are set but empty.
        EXPECT_FALSE(m.errorCode || m.cardRederAppName || m.AOSA) << payload;
    }
}

// The flags compare text and not numbers, which is why "01" is false. An absent flag reads as
// false too.
TEST(MessageFlags, OnlyTheTextOneIsTrue) {
    for (const auto& [value, expected] : std::vector<std::pair<Text, bool>>{
             {"1", true}, {"0", false}, {"", false}, {"01", false}, {std::nullopt, false}}) {
        PcBlueToothData m;
        m.signFlag = m._isTxnOnline = m._isJIS2 = value;
        EXPECT_EQ(m.isSignFlag(), expected);
        EXPECT_EQ(m.isTxnOnline(), expected);
        EXPECT_EQ(m.isJIS2(), expected);
    }
}

TEST(JsonMessage, MissingKeysReadEmptyAndMistypedOnesAbsent) {
    using D = PcBlueToothData;
    struct Case {
        const char* object;
        Text D::*field;
        Text expected;
    };
    // A key missing from a kind that carries it reads as "", and a value that is not a string,
    // such as 1 or null, reads as nullopt. KSN on an Error stays absent although the object has
    // it, because the kind decides what is read. TransactionCancel does give its cancelCode here,
    // unlike in the legacy form.
    const Case cases[] = {
        {R"({"ConnectionKind":"EMVAdviceRequest","SignFlag":1})", &D::signFlag, std::nullopt},
        {R"({"ConnectionKind":"EMVAdviceRequest","SignFlag":"1"})", &D::signFlag, "1"},
        {R"({"ConnectionKind":"MSRCardInfo","DeviceSN":"S"})", &D::topDigitNumber, ""},
        {R"({"ConnectionKind":"MSRCardInfo","TopDigitNumber":"411111"})", &D::topDigitNumber,
         "411111"},
        {R"({"ConnectionKind":"TransactionCancel","CancelCode":"MP200HardKey"})", &D::cancelCode,
         "MP200HardKey"},
        {R"({"ConnectionKind":"Error","ErrorCode":"MSRError","KSN":"K"})", &D::KSN, std::nullopt},
        {R"({"ConnectionKind":"MP200Data","DeviceSN":"SN7"})", &D::deviceSN, "SN7"},
        {R"({"ConnectionKind":"InputPINData","PINBlock":"PB","KSN":"K"})", &D::PINBlock, "PB"},
        {R"({"ConnectionKind":"MSRCardInfoForMileage","IsJIS2":"1"})", &D::_isJIS2, "1"},
        {R"({"ConnectionKind":"EMVContactless","TxnOnline":null})", &D::_isTxnOnline, std::nullopt},
    };
    for (const Case& c : cases) {
        PcBluetoothJSONMP200Data m;
        m.analyzeBlueToothJsonData(json(c.object));
        EXPECT_EQ(m.*c.field, c.expected) << c.object;
        EXPECT_FALSE(m.debugString);
    }
    PcBluetoothJSONMP200Data advice;
    advice.analyzeBlueToothJsonData(json(R"({"ConnectionKind":"EMVAdviceRequest","SignFlag":1})"));
    // The JSON number 1 leaves the field absent, so the flag is false; only the string "1" sets
    // it.
    EXPECT_FALSE(advice.isSignFlag());
}

// A missing kind reads as "" and a kind of the wrong type as absent. In both cases no other field
// is filled.
TEST(JsonMessage, KindMustBeAKnownText) {
    PcBluetoothJSONMP200Data none;
    none.analyzeBlueToothJsonData(json(R"({"ErrorCode":"E"})"));
    EXPECT_EQ(none.connectionKind, "");
    EXPECT_FALSE(none.errorCode);
    // The received object is kept even when its kind is unknown, so the ignored members can still
    // be looked up.
    EXPECT_EQ(none.debugData.value("ErrorCode").toString(), "E");

    PcBluetoothJSONMP200Data number;
    number.analyzeBlueToothJsonData(json(R"({"ConnectionKind":15,"ErrorCode":"E"})"));
    EXPECT_FALSE(number.connectionKind);
    EXPECT_FALSE(number.errorCode);
}

TEST(JsonMessage, ReceivedFileNumbersMustBeWholeJsonNumbers) {
    struct Case {
        const char* value;
        qint64 expected;
    };
    // A string, a fraction, a boolean or a number too large for qint64 gives 0, the same as a
    // missing key, so 0 cannot be told from a bad value. Negative whole numbers pass through
    // unchanged.
    for (const Case& c : {Case{"3", 3}, Case{R"("3")", 0}, Case{"2.5", 0}, Case{"true", 0},
                          Case{"1e300", 0}, Case{"-1", -1}}) {
        PcBluetoothJSONMP200Data m;
        // The value goes in without quotes, so each row supplies raw JSON and can choose its own
        // type.
        m.analyzeBlueToothJsonData(json(
            QStringLiteral(
                R"({"ConnectionKind":"ReceivedFile","Status":"FileList","ProcessingSplitDataNo":%1})")
                .arg(c.value)));
        EXPECT_EQ(m.processingSplitDataNo, c.expected) << c.value;
        EXPECT_EQ(m.processingFileNo, 0);
        EXPECT_EQ(m.status, "FileList");
    }
}

TEST(MessageReader, JsonObjectsAreJsonAndEverythingElseLegacy) {
    struct Case {
        const char* payload;
        bool json;
        const char* kind;
    };
    // An array and a bare number are valid JSON but not objects, so they count as legacy, as does
    // an object cut short. With no semicolon in them, the whole text becomes the kind.
    for (const Case& c :
         {Case{R"({"ConnectionKind":"InputPIN"})", true, "InputPIN"},
          Case{"InputPIN", false, "InputPIN"}, Case{"[1,2]", false, "[1,2]"},
          Case{"42", false, "42"},
          Case{R"({"ConnectionKind":"InputPIN")", false, R"({"ConnectionKind":"InputPIN")"}}) {
        const auto m = readMessagePayload(c.payload);
        EXPECT_EQ(dynamic_cast<PcBluetoothJSONMP200Data*>(m.get()) != nullptr, c.json) << c.payload;
        EXPECT_EQ(m->connectionKind, c.kind) << c.payload;
    }
    // The legacy parser takes the first part of whatever arrives as connectionKind, which here is
    // a card number. Log lines therefore have to go through loggableKind, not print the field.
    EXPECT_EQ(loggableKind(*readMessagePayload("4111111111111111;x")), "<unknown kind>")
        << "a text that is no kind never reaches the log";
}

TEST(CancelMessage, ReaderCodesHaveTextsAndTheRestTheDefault) {
    EXPECT_EQ(PcBlueToothData::cancelMessage("MP200HardKey", "dflt"),
              localizedString("Dialog_C_1"));
    EXPECT_EQ(PcBlueToothData::cancelMessage("UnionPayRefund", "dflt"),
              localizedString("Dialog_013_35_2"));
    for (const char* code : {"Zorv2App", "AppBTUpdate", "", "other"})
        EXPECT_EQ(PcBlueToothData::cancelMessage(code, "dflt"), "dflt") << code;
    // Without a second argument, the fallback is the text that MP200HardKey gets.
    EXPECT_EQ(PcBlueToothData::cancelMessage("Zorv2App"), localizedString("Dialog_C_1"));
    // The checks above compare lookups of the same key and would also hold if the key itself came
    // back.
    EXPECT_NE(localizedString("Dialog_C_1"), "Dialog_C_1") << "the text exists";
}

// The legacy form has no place for some arguments: the cancel code is dropped, and so are the
// three-way flag and the read type of a transaction start. An empty last value keeps its
// semicolon, as in "f.xml;". Practice mode changes the kind to PracticeInit.
TEST(Builders, LegacyFormJoinsTheValuesAfterTheKind) {
    ReaderForm legacy(false);
    EXPECT_EQ(Send::makeKindMessage("MP200DataRequest"), "MP200DataRequest");
    EXPECT_EQ(Send::makeErrorMessage("E12"), "Error;E12");
    EXPECT_EQ(Send::makeTransactionCancelMessage("Zorv2App"), "TransactionCancel");
    EXPECT_EQ(Send::makeEMVAuthorizeMessage("9F26", "4"), "EMVAuthorize;9F26;4");
    EXPECT_EQ(Send::makeAppManualUpdateStartMessage("f.xml", ""), "AppManualUpdateStart;f.xml;");
    EXPECT_EQ(
        Send::makeTransactionInitMessage(true, "1500", "001", "20261214120000", "10", true,
                                         PcBluetoothMP200CardReadType::DeviceCardReadType3Way),
        "PracticeInit;1500;001;20261214120000;10");
}

TEST(Builders, JsonFormCarriesTypedMembers) {
    ReaderForm jsonForm(true);
    const QJsonObject init = json(
        Send::makeTransactionInitMessage(false, "1500", "001", "20261214120000", "10", false,
                                         PcBluetoothMP200CardReadType::DeviceCardReadTypeMagEmv));
    EXPECT_EQ(init.value("ConnectionKind"), "TransactionInit");
    EXPECT_TRUE(init.value("Amount").isString());
    EXPECT_EQ(init.value("IsWaitingFor3"), QJsonValue(false));
    EXPECT_EQ(init.value("CardReadType"), "005");
    // With no read type the key is left out altogether, not sent as an empty string.
    EXPECT_FALSE(json(Send::makeTransactionInitMessage(false, "", "", "", "", false, std::nullopt))
                     .contains("CardReadType"));
    EXPECT_EQ(json(Send::makeTransactionCancelMessage("AppBTUpdate")).value("CancelCode"),
              "AppBTUpdate");
    EXPECT_EQ(json(Send::makeKindMessage("ChangeReadyWait")),
              (QJsonObject{{"ConnectionKind", "ChangeReadyWait"}}));
    EXPECT_TRUE(Send::makeKindMessage("X").contains('\n')) << "pretty-printed";
}

TEST(Builders, MakeJsonMessageIsAlwaysJsonAndMembersWin) {
    ReaderForm legacy(false);
    EXPECT_EQ(json(Send::makeJSONMessage("AppBTUpdateStart")),
              (QJsonObject{{"ConnectionKind", "AppBTUpdateStart"}}));
    // Members are applied over the kind, so a member called ConnectionKind replaces the first
    // argument.
    const QJsonObject o = json(Send::makeJSONMessage(
        "AppBTUpdateFileDownloading",
        {{"ConnectionKind", "Other"}, {"TotalFileNum", 3}, {"IsPractice", true}}));
    EXPECT_EQ(o.value("ConnectionKind"), "Other");
    EXPECT_EQ(o.value("TotalFileNum"), QJsonValue(3));
    EXPECT_EQ(o.value("IsPractice"), QJsonValue(true));
}

TEST(CardReadType, FromPaymentMethodAndCodes) {
    using T = PcBluetoothMP200CardReadType;
    using M = PaymentMethod;
    struct Case {
        const PaymentMethod& method;
        bool threeWay;
        std::optional<T> expected;
    };
    // The three-way flag changes the result for credit but not for UnionPay or mileage. nullopt
    // means there is no read type for the method, as with payPay.
    const Case cases[] = {
        {M::credit(), false, T::DeviceCardReadTypeMagEmv},
        {M::credit(), true, T::DeviceCardReadType3Way},
        {M::unionPay(), true, T::DeviceCardReadTypeMagEmv},
        {M::contactless(), false, T::DeviceCardReadTypeEmvcl},
        {M::anaMileage(), true, T::DeviceCardReadTypeMag},
        {M::unitedMileage(), false, std::nullopt},
        {M::payPay(), true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromPaymentMethod(c.method, c.threeWay), c.expected)
            << c.method.code().toStdString() << c.threeWay;
    EXPECT_EQ(fromPaymentMethod(M("001", M::Category::Payment), false), T::DeviceCardReadTypeMagEmv)
        << "methods compare by code";
    QStringList codes;
    // The loop relies on the enumerators running from 0 without gaps and on
    // DeviceCardReadTypeEmvEmvcl being the last. The code is the value plus one in three digits,
    // so value 3 gives "004".
    for (int i = 0; i <= int(T::DeviceCardReadTypeEmvEmvcl); ++i)
        codes << readTypeCode(T(i));
    EXPECT_EQ(codes, (QStringList{"001", "002", "003", "004", "005", "006"}));
}

TEST(SendFileSections, SizesFollowTheWholeQuotientPlusOne) {
    struct Case {
        int fileSize;
        std::vector<int> sections;
    };
    // The count is fileSize / 2048 + 1. A file of exactly 2048 bytes therefore takes two sections,
    // the second empty, and an empty file still takes one.
    const Case cases[] = {{0, {0}},
                          {100, {100}},
                          {2047, {2047}},
                          {2048, {2048, 0}},
                          {4096, {2048, 2048, 0}},
                          {5000, {2048, 2048, 904}}};
    for (const Case& c : cases) {
        QByteArray file(c.fileSize, '\0');
        for (int i = 0; i < c.fileSize; ++i)
            file[i] = char(i * 7);
        QByteArray joined;
        std::shared_ptr<Send::SendFileData> state;
        for (std::size_t n = 0; n < c.sections.size(); ++n) {
            // The last-section mark must not come early, or a sender that stops on it would cut
            // the file short.
            ASSERT_TRUE(!state || !state->isLastSection()) << c.fileSize;
            // The file goes in with the first call only; later calls find it in the state.
            state = Send::makeSendFileMessage("UpdateFile", "app.bin",
                                              state ? std::nullopt : std::optional(file), state);
            const QJsonObject header = json(state->sendStr);
            EXPECT_EQ(header.value("ConnectionKind"), "SendFile");
            EXPECT_EQ(header.value("TotalSplitDataNum").toInteger(), qint64(c.sections.size()))
                << c.fileSize;
            // Section numbers start at 1, so the last one equals TotalSplitDataNum.
            EXPECT_EQ(header.value("ProcessingSplitDataNo").toInteger(), qint64(n + 1))
                << c.fileSize;
            EXPECT_EQ(header.value("SplitDataSize").toInteger(), c.sections[n]) << c.fileSize;
            EXPECT_EQ(state->sendFileDataSection->size(), c.sections[n]);
            joined += *state->sendFileDataSection;
        }
        EXPECT_TRUE(state->isLastSection()) << c.fileSize;
        EXPECT_EQ(joined, file) << c.fileSize;
    }
}

TEST(SendFileSections, AKeptStateSendsItsOwnFileUnderTheNameOfEachCall) {
    auto state = Send::makeSendFileMessage("FileList", "first.xml", QByteArray(3000, 'a'));
    // The ten bytes of 'b' are ignored because the state already holds a file. The section is the
    // rest of the first one, 3000 - 2048 = 952 bytes, and the new name appears in the header but
    // not in the state.
    state = Send::makeSendFileMessage("FileList", "second.xml", QByteArray(10, 'b'), state);
    EXPECT_EQ(*state->sendFileDataSection, QByteArray(3000 - 2048, 'a'));
    EXPECT_EQ(state->fileName, "first.xml");
    EXPECT_EQ(json(state->sendStr).value("FileName"), "second.xml");
    EXPECT_EQ(json(state->sendStr).value("Status"), "FileList");
    // 3000 bytes make two sections, so this third call is one too many. Plain subtraction would
    // give 3000 - 4096 = -1096.
    state = Send::makeSendFileMessage("FileList", "x", std::nullopt, state);
    EXPECT_EQ(json(state->sendStr).value("SplitDataSize").toInteger(), 0)
        << "past the end: empty, never negative";
}

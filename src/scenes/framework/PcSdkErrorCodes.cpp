// The SDK error codes of PcSdkSceneController: the table of codes and texts,
// and the conversion of the card readers' own error values into SDK codes.
#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/StringTable.h"
#include "scenes/framework/PcSdkSceneController.h"

#include <QHash>
#include <array>

namespace zorv {

namespace {

// Pairs an SDK code with the localization key of its text. The rows feed the lookup in
// errorMessage, from which the iPos conversions below take their message templates.
struct ErrorRow {
    const char* code;
    const char* key;
};

// The array size must equal the number of rows: a larger size would leave trailing rows of null
// pointers, which errorMessage would insert under an empty code.
constexpr std::array<ErrorRow, 50> errorRows{{
    {"1001", "URL_S_Error_1001"},      {"1002", "URL_S_Error_1002"},
    {"1003", "URL_S_Error_1003"},      {"1101", "URL_S_Error_1101"},
    {"1102", "URL_S_Error_1102"},      {"1006", "URL_S_Error_1006"},
    {"1007", "URL_S_Error_1007"},      {"1008", "URL_S_Error_1008"},
    {"1901", "URL_S_Error_1901"},      {"2001", "URL_QLRS_Error_2001"},
    {"2002", "URL_QLRS_Error_2002"},   {"2003", "URL_QLRS_Error_2003"},
    {"2004", "URL_QLRS_Error_2004"},   {"2005", "URL_QLRS_Error_2005"},
    {"2006", "URL_QLRS_Error_2006"},   {"9001", "URL_S_Error_9001"},
    {"9002", "URL_S_Error_9002"},      {"9004", "URL_S_Error_9004"},
    {"9005", "URL_S_Error_9005"},      {"9006", "URL_S_Error_9006"},
    {"9008", "URL_S_Error_9008"},      {"9009", "URL_S_Error_9009"},
    {"9010", "URL_S_Error_9010"},      {"5001", "URL_Reader_Error_5001"},
    {"5002", "URL_Reader_Error_5002"}, {"5003", "URL_Reader_Error_5003"},
    {"5004", "URL_Reader_Error_5004"}, {"5101", "URL_IPOS_Error_5101"},
    {"5102", "URL_IPOS_Error_5102"},   {"5103", "URL_IPOS_Error_5103"},
    {"5104", "URL_IPOS_Error_5104"},   {"5105", "URL_IPOS_Error_5105"},
    {"5106", "URL_IPOS_Error_5106"},   {"5107", "URL_IPOS_Error_5107"},
    {"5108", "URL_IPOS_Error_5108"},   {"5109", "URL_IPOS_Error_5109"},
    {"5110", "URL_IPOS_Error_5110"},   {"5111", "URL_IPOS_Error_5111"},
    {"5112", "URL_IPOS_Error_5112"},   {"5113", "URL_IPOS_Error_5113"},
    {"5114", "URL_IPOS_Error_5114"},   {"5115", "URL_IPOS_Error_5115"},
    {"5116", "URL_IPOS_Error_5116"},   {"5117", "URL_IPOS_Error_5117"},
    {"5118", "URL_IPOS_Error_5118"},   {"5199", "URL_IPOS_Error_5199"},
    {"5201", "URL_MP200_Error_5201"},  {"5202", "URL_MP200_Error_5202"},
    {"5203", "URL_MP200_Error_5203"},  {"5204", "URL_MP200_Error_5204"},
}};

// Transaction results 1 to 12 of the iPos library, by value.
constexpr std::array<const char*, 13> iPosResultCodes{nullptr, "5101", "5102", "5103", "5104",
                                                      "5105",  "5106", "5107", "5108", "5109",
                                                      "5110",  "5111", "5113"};

// The state is the integer value of an ErrorPrefix, as iPosFailureCode casts it before the search.
struct StateRow {
    int state;
    const char* code;
};
// The error states with a code of their own; every other one is "5107".
constexpr std::array<StateRow, 6> iPosStateCodes{
    {{2, "5112"}, {14, "5114"}, {15, "5115"}, {16, "5116"}, {17, "5117"}, {18, "5118"}}};

// Uses the code twice: to look up the template, and as the argument formatted into it.
PcSdkSceneController::CodeAndMessage iPosCode(const QString& code) {
    return {code, StringTable::format(PcSdkSceneController::errorMessage(code), {code})};
}

// QString::contains is true for an empty needle, so without the first check a key with an empty
// text would match whatever the reader reported.
bool containsText(const QString& haystack, const QString& needle) {
    return !needle.isEmpty() && haystack.contains(needle, Qt::CaseSensitive);
}

} // namespace

QString PcSdkSceneController::errorMessage(const QString& code) {
    // Built once, in the language of the first use (thread-safe static).
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const ErrorRow& row : errorRows)
            t.insert(QString::fromLatin1(row.code), localizedString(QString::fromLatin1(row.key)));
        return t;
    }();
    return table.value(code);
}

// Three outcomes: nullopt for 0, a pair of empty strings for a value outside the table, otherwise
// a code with its text. For example 12 gives "5113", while 13 gives the empty pair.
std::optional<PcSdkSceneController::CodeAndMessage>
PcSdkSceneController::iPosTransactionResultCode(int value) {
    // Returning here also keeps the null entry at index 0 from being read.
    if (value == 0)
        return std::nullopt;
    // The negative check must come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (value < 0 || value >= static_cast<int>(iPosResultCodes.size()))
        return CodeAndMessage{};
    return iPosCode(QString::fromLatin1(iPosResultCodes[static_cast<size_t>(value)]));
}

// Always yields a code, unlike the result conversion: 15 gives "5115", and 3, which has no row,
// gives "5107".
PcSdkSceneController::CodeAndMessage PcSdkSceneController::iPosErrorStateCode(int value) {
    for (const StateRow& row : iPosStateCodes)
        if (row.state == value)
            return iPosCode(QString::fromLatin1(row.code));
    return iPosCode(QStringLiteral("5107"));
}

// The transaction result takes precedence over the error state. Result 3 with state 15 gives
// "5103"; result 0 with state 15 gives "5115".
std::optional<PcSdkSceneController::CodeAndMessage>
PcSdkSceneController::iPosFailureCode(std::optional<TransactionResult> result,
                                      std::optional<ErrorPrefix> errorState) {
    std::optional<CodeAndMessage> found;
    if (result)
        found = iPosTransactionResultCode(static_cast<int>(*result));
    // An out-of-range result counts as found although its code is empty, so the state is not
    // consulted then and the caller has to test for the empty code.
    if (!found && errorState)
        found = iPosErrorStateCode(static_cast<int>(*errorState));
    return found;
}

// Recognizes the error by comparing localized texts, not keys, so a different tag key whose text
// matches is accepted too. The result is nullopt when either input is absent or no test holds.
std::optional<PcSdkSceneController::CodeAndMessage>
PcSdkSceneController::mp200ErrorCode(const std::optional<QString>& triggerCode,
                                     const std::optional<QString>& tagKey) {
    if (!triggerCode || !tagKey)
        return std::nullopt;
    // The tag's text is taken in both languages, and each is compared only with the needle of the
    // same language.
    const QString current = localizedString(*tagKey);
    const QString english = localizedStringEn(*tagKey);

    struct Test {
        const char* code;
        const char* key;
        bool byEquality;      // else by containment
        bool templateFromKey; // else the tag key's English text
    };
    static constexpr std::array<Test, 5> tests{{
        {"5001", "URL_Reader_Error_5001", true, true},
        {"5002", "URL_Reader_Error_5002", true, true},
        {"5004", "EMVCL_0x0003", false, false},
        {"5203", "EMVCL_0x80000021", false, false},
        {"5204", "EMVCL_0xA00000F2", false, false},
    }};
    // The first test that holds decides, so the order of the rows matters if a text satisfies
    // several.
    for (const Test& test : tests) {
        const QString key = QString::fromLatin1(test.key);
        const QString currentNeedle = localizedString(key);
        const QString englishNeedle = localizedStringEn(key);
        // A match in either language is enough.
        const bool holds = test.byEquality ? (current == currentNeedle || english == englishNeedle)
                                           : (containsText(current, currentNeedle) ||
                                              containsText(english, englishNeedle));
        if (!holds)
            continue;
        // Both choices are English, even when the match came from the current language. The
        // containment rows keep the tag's whole text, including whatever surrounds the needle.
        const QString templ = test.templateFromKey ? englishNeedle : english;
        // The trigger code only fills the template; the code returned is the SDK one from the row.
        return CodeAndMessage{QString::fromLatin1(test.code),
                              StringTable::format(templ, {*triggerCode})};
    }
    return std::nullopt;
}

// Consults only the source belonging to the configured reader type. True means an answer went to
// finishWithFailureMessage; false lets finishWithTransactionError try its other sources.
bool PcSdkSceneController::finishWithReaderError() {
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    if (PcSystemConfig::cardReaderType() == CardReaderType::iPos) {
        const auto found = iPosFailureCode(session.iPosTransactionResult, session.iPosErrorState);
        // A result outside the reader's table maps to no code; it must not
        // end the payment with an empty code while other sources may name one.
        if (!found || found->first.isEmpty())
            return false;
        // For iPos the SDK code also serves as the result code.
        finishWithFailureMessage(found->first, found->first, found->second);
        return true;
    }
    const auto found = mp200ErrorCode(session.mp200ErrorTriggerCode, session.mp200ErrorTagKey);
    if (!found)
        return false;
    // Here the result code is the reader's own trigger code, so the host gets both values;
    // finishWithFailureMessage leaves the result code out when it is empty.
    finishWithFailureMessage(found->first, session.mp200ErrorTriggerCode, found->second);
    return true;
}

} // namespace zorv

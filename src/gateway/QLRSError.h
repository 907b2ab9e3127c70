/*
 * Derives the result-code enum from a single macro list, which the implementation expands a second
 * time into the matching table of texts. A code's place in that list is therefore the link between
 * its enumerator and its text, and adding an entry extends both together. Text from a reply can be
 * turned into an enumerator, with no value when the list lacks it. The two classifying functions
 * take the reply's text directly and compare it with short lists of their own, so a new code in
 * the macro does not change how they sort it.
 */
#pragma once

#include <QString>
#include <optional>

namespace zorv {

// Every result code the gateway answers with, in the gateway's own order.
// "107_3" and "108_3" are the three-way reading variants the message lookup forms.
#define ZORV_QLRS_ERROR_CODES(X)                                                                   \
    X(000)                                                                                         \
    X(901)                                                                                         \
    X(902)                                                                                         \
    X(903)                                                                                         \
    X(904)                                                                                         \
    X(905)                                                                                         \
    X(906)                                                                                         \
    X(991)                                                                                         \
    X(997)                                                                                         \
    X(998)                                                                                         \
    X(999)                                                                                         \
    X(A01)                                                                                         \
    X(A02)                                                                                         \
    X(A03)                                                                                         \
    X(B01)                                                                                         \
    X(B02)                                                                                         \
    X(B03)                                                                                         \
    X(101)                                                                                         \
    X(102)                                                                                         \
    X(103)                                                                                         \
    X(104)                                                                                         \
    X(105)                                                                                         \
    X(106)                                                                                         \
    X(107)                                                                                         \
    X(107_3)                                                                                       \
    X(108)                                                                                         \
    X(108_3)                                                                                       \
    X(109)                                                                                         \
    X(110)                                                                                         \
    X(111)                                                                                         \
    X(112)                                                                                         \
    X(113)                                                                                         \
    X(114)                                                                                         \
    X(115)                                                                                         \
    X(116)                                                                                         \
    X(117)                                                                                         \
    X(118)                                                                                         \
    X(119)                                                                                         \
    X(120)                                                                                         \
    X(121)                                                                                         \
    X(122)                                                                                         \
    X(123)                                                                                         \
    X(124)                                                                                         \
    X(201)                                                                                         \
    X(202)                                                                                         \
    X(203)                                                                                         \
    X(204)                                                                                         \
    X(205)                                                                                         \
    X(206)                                                                                         \
    X(207)                                                                                         \
    X(208)                                                                                         \
    X(209)                                                                                         \
    X(210)                                                                                         \
    X(211)                                                                                         \
    X(301)                                                                                         \
    X(401)                                                                                         \
    X(402)                                                                                         \
    X(403)                                                                                         \
    X(404)                                                                                         \
    X(405)                                                                                         \
    X(501)                                                                                         \
    X(502)                                                                                         \
    X(503)                                                                                         \
    X(504)                                                                                         \
    X(505)                                                                                         \
    X(506)                                                                                         \
    X(507)                                                                                         \
    X(508)                                                                                         \
    X(509)                                                                                         \
    X(510)                                                                                         \
    X(601)                                                                                         \
    X(602)                                                                                         \
    X(603)                                                                                         \
    X(604)                                                                                         \
    X(C01)                                                                                         \
    X(C02)                                                                                         \
    X(G01)                                                                                         \
    X(G02)                                                                                         \
    X(H01)                                                                                         \
    X(H02)                                                                                         \
    X(H03)                                                                                         \
    X(D01)                                                                                         \
    X(E01)                                                                                         \
    X(F01)

// Values count up from 0 by list position and have nothing to do with the digits in the code:
// Code000 is 0, Code901 is 1 and Code101 is 17. Inserting an entry shifts each later value, which
// the text table follows because it is built from the same list, but a number saved elsewhere
// would then mean another code. Keep the text, not the number, when a code has to outlive the
// build. Giving an enumerator an explicit value would break the link, since rawValue uses the
// value as a table index.
enum class QLRSError {
// The prefix is needed because an identifier cannot begin with a digit: 901 becomes Code901 and
// 107_3 becomes Code107_3. The entries are pasted as tokens and not evaluated as numbers, so 000
// keeps its three zeros. The prefix belongs to the enumerator only; the text table turns the bare
// entry into a string, giving "901" without "Code".
#define ZORV_QLRS_CASE(c) Code##c,
    // Each entry brings its own comma, and the one left after the last entry is allowed in an
    // enumerator list. The helper macro is dropped right afterwards, while the list macro has to
    // stay defined for the implementation to expand it again. New entries must be unique, because
    // a repeated one would declare the same enumerator twice.
    ZORV_QLRS_ERROR_CODES(ZORV_QLRS_CASE)
#undef ZORV_QLRS_CASE
};

// How the card flow follows up a declined EMV authorisation.
enum class EmvAuthorizeFailureType { normal, toAdvice, transactionFailure };

namespace QLRSErrors {
// Looks the text up by using the enumerator's value as an index, so the argument must be one of
// the enumerators above and not a number cast from elsewhere. Code107_3 has the value 24 and gives
// entry 24, "107_3". Passing that text to fromRawValue leads back to Code107_3, as each text
// occurs once in the list.
QString rawValue(QLRSError code);
// Exact, case-sensitive match.
std::optional<QLRSError> fromRawValue(const QString& raw);
// The card is to be read again ("103", "104", "107", "201").
bool isCardReadRetryCode(const std::optional<QString>& resultCode);
// Expects the caller to have established that the authorisation was declined, because no code is
// singled out as a success: even "000" with EMV data would give toAdvice. A missing result code
// gives transactionFailure whatever the data holds. "103", "104" and "201" give normal. For the
// other codes the data decides: "108" with non-empty EMV data gives toAdvice, while "108" with
// absent or empty data gives transactionFailure.
EmvAuthorizeFailureType emvAuthorizeFailureType(const std::optional<QString>& resultCode,
                                                const std::optional<QString>& emvData);
} // namespace QLRSErrors

} // namespace zorv

#pragma once

namespace zorv {

class BmEntity;
class PmTransactionEntity;

// Copies the result of a completed card payment from the gateway's reply
// into the session, reading the reply's fields by name, so that any sales
// reply and an inquiry's order record go through the same table.
namespace PaymentResultCopy {

// A sales reply or an inquiry order record: records which step produced it
// and copies every field of the signature scene's table. A text that is
// empty (or a field the reply lacks) leaves the session's value, except the
// result code and message, which are written as read. An amount that is not
// a decimal whole number leaves the session's amount. Other entities are not
// copied at all; answers whether this one was.
bool storeSaleResult(const BmEntity& reply, PmTransactionEntity& session);

// The card-reading scene's copy, of an EMV advice reply or an inquiry order
// record only: the rows of its column, the centre's process identifier and
// request time right after the JPO code. The brand and the verification
// results stay as they are. The copy reads no result code or message, and
// the approval leaves the card none: what an earlier answer for the card
// left there (its decline into this advice) never speaks for the approval.
// Answers whether it copied.
bool storeCardReadResult(const BmEntity& reply, PmTransactionEntity& session);

// Order identifier, card number and brand of a failed request's reply (a
// sales reply or an order record), each only when not empty.
void storeInquiryResult(const BmEntity* reply, PmTransactionEntity& session);

// A sales reply (capture, fast payment, EMV advice, contactless
// authorisation) or an inquiry order record.
bool isSaleResult(const BmEntity& reply);

} // namespace PaymentResultCopy

} // namespace zorv

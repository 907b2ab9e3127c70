#pragma once

// Types of the reader subsystems that the payment session holds before those
// subsystems exist. The session only stores them; each is defined by its own
// subsystem, in this namespace, with the same declaration:
//   class PcMP200Transaction { ... };            the MP200 transaction driver
//   enum class TransactionResult { ... };        the iPos library's results
//   enum class ErrorPrefix { ... };              the iPos library's error kinds
// A scoped enumeration declared without its values is already a complete type
// (its underlying type is int), so the session can keep optional values of it.

namespace zorv {

class PcMP200Transaction;
enum class TransactionResult;
enum class ErrorPrefix;

} // namespace zorv

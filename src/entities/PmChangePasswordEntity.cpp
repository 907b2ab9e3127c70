/*
 * Defines the field table of a password-change reply with four texts.
 */
#include "entities/PmChangePasswordEntity.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmChangePasswordEntity, "PmChangePasswordEntity", Z_TEXT(status),
                   Z_TEXT(resultCode), Z_TEXT(message), Z_TEXT(txnVersion))

} // namespace zorv

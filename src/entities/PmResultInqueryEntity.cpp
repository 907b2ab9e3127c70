/*
 * Gives the inquiry reply a field table with one entry, status.
 */
#include "entities/PmResultInqueryEntity.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmResultInqueryEntity, "PmResultInqueryEntity", Z_TEXT(status))

} // namespace zorv

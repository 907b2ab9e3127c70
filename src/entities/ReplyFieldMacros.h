#pragma once

// Helpers for entities whose field names come from a shared list macro: the
// list is applied once for the members and once for the field table.
#define ZORV_REPLY_MEMBER(name) QString name;
// A field-table entry followed by a comma (a braced list takes a trailing one).
#define ZORV_REPLY_TEXT_FIELD(name) Z_TEXT(name),

#pragma once

// The merchant account the payment tests sign in with.
#include <QString>

inline const QString kUser = QStringLiteral("merchant-0042");
inline const QString kPassword = QStringLiteral("pa55-word!");

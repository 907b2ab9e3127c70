#pragma once

#include <QByteArray>
#include <optional>

namespace zorv {

// Single-block DES in ECB mode without padding: encrypts the 8-byte `block`
// under the 8-byte `key`. None when either has another length.
std::optional<QByteArray> desEncryptBlock(const QByteArray& key, const QByteArray& block);

} // namespace zorv

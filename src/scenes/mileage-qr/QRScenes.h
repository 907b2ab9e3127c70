#pragma once

namespace zorv {

// Makes the wallet payment scene the one the entry scenes and the payment
// operation open for a barcode method. Running it again changes nothing.
void installQRScenes();

} // namespace zorv

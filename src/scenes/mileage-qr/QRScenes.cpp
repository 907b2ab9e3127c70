/*
 * Registers a factory that builds a new PsReadQRPayment for each request, so it has to run before
 * a barcode payment asks PaymentSceneMakers for its scene.
 */
#include "scenes/mileage-qr/QRScenes.h"

#include "scenes/mileage-qr/PsReadQRPayment.h"
#include "scenes/payment/PaymentSceneMakers.h"

namespace zorv {

void installQRScenes() {
    PaymentSceneMakers::setReadQRPaymentMaker(
        [](const PaymentMethod& selectedPaymentMethod, qint64 amount) {
            auto scene = std::make_shared<PsReadQRPayment>(QStringLiteral("PsReadQr"));
            scene->selectedPaymentMethod = selectedPaymentMethod;
            scene->amount = amount;
            return scene;
        });
}

} // namespace zorv

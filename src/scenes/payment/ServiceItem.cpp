/*
 * Builds the list of services that the selection can offer. Each item joins a tag and a title to
 * two functions: one tests a list of payment methods, the other yields the method to pay with. Six
 * items are tied to one fixed method. The wallet item reads the payment configuration when its
 * getter is called, so its answer follows the configuration of that moment.
 */
#include "scenes/payment/ServiceItem.h"

#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"

#include <algorithm>

namespace zorv {

namespace {

ServiceItem fixedMethod(qint64 tag, const char* titleKey, const PaymentMethod& method) {
    // Both lambdas hold their own copy of the method, so the item can outlive the argument.
    return {tag, localizedString(QString::fromLatin1(titleKey)),
            [method](const QList<PaymentMethod>& methods) { return methods.contains(method); },
            [method] {
                return method;
            }};
}

// The wallet of the QR service: the one wallet the merchant takes, else the
// multi-code method that lets the customer's code choose.
PaymentMethod walletMethod() {
    const PmPaymentConfigEntity& config = PmPaymentConfigEntity::instance();
    if (!config.isMultiCodePaymentAvailable()) {
        QList<PaymentMethod> wallets;
        for (const PaymentMethod& method : config.paymentMethods())
            if (method.isBarcode())
                wallets.append(method);
        // With two barcode methods, or none, this test fails and the multi-code method is
        // returned.
        if (wallets.size() == 1)
            return wallets.front();
    }
    return PaymentMethod::multiCode();
}

} // namespace

std::vector<ServiceItem> ServiceItem::allServiceItems() {
    return {
        fixedMethod(1, "Button_004_1", PaymentMethod::credit()),
        fixedMethod(2, "Button_004_2", PaymentMethod::contactless()),
        fixedMethod(3, "Button_004_3", PaymentMethod::unionPay()),
        {4, localizedString(QStringLiteral("Button_004_4")),
         [](const QList<PaymentMethod>& methods) {
             return std::any_of(methods.begin(), methods.end(),
                                [](const PaymentMethod& m) { return m.isBarcode(); });
         },
         walletMethod},
        fixedMethod(5, "Button_004_11", PaymentMethod::anaMileage()),
        fixedMethod(6, "Button_004_12", PaymentMethod::unitedMileage()),
        fixedMethod(7, "Button_004_13", PaymentMethod::otherMileage()),
    };
}

} // namespace zorv

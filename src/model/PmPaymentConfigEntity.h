#pragma once

#include "model/BmEntity.h"
#include "model/PaymentMethod.h"
#include "model/PaymentPlan.h"
#include "model/PmLocalizedText.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

// The merchant's payment configuration as the configuration command returns
// it. Each reply is decoded into a fresh object; instance() holds the one in
// force, a deep copy of the last successful reply.
class PmPaymentConfigEntity : public BmEntity {
    ZORV_ENTITY(PmPaymentConfigEntity)
public:
    // A list of payment-method codes (the methods a sales report covers).
    class PmPaymentMethodCode : public BmEntity {
        ZORV_ENTITY(PmPaymentMethodCode)
    public:
        QStringList paymentMethodCode;
        void copyFrom(const PmPaymentMethodCode& other) {
            paymentMethodCode = other.paymentMethodCode;
        }
    };

    // One payment method the merchant may take, with its plans.
    class PmPaymentDefinition : public BmEntity {
        ZORV_ENTITY(PmPaymentDefinition)
    public:
        // One allowed payment plan and its instalment counts.
        class PmJpoDefinition : public BmEntity {
            ZORV_ENTITY(PmJpoDefinition)
        public:
            QString methodCode; // the plan's JPO code
            QList<qint64> installmentsTimes;
            QList<qint64> bonusTimes;
            std::shared_ptr<PmJpoDefinition> copy() const {
                return std::make_shared<PmJpoDefinition>(*this);
            }
        };

        class PmDetailPaymentMethodCode : public BmEntity {
            ZORV_ENTITY(PmDetailPaymentMethodCode)
        public:
            QString methodCode;
            std::shared_ptr<PmDetailPaymentMethodCode> copy() const {
                return std::make_shared<PmDetailPaymentMethodCode>(*this);
            }
        };

        QString paymentMethodCode;
        QStringList supportedPaymentMethodCode;
        BmEntityListPtr<PmJpoDefinition> jpoDefinition =
            std::make_shared<BmEntityList<PmJpoDefinition>>();
        BmEntityListPtr<PmDetailPaymentMethodCode> detailPaymentMethodCode =
            std::make_shared<BmEntityList<PmDetailPaymentMethodCode>>();

        std::vector<std::shared_ptr<PmJpoDefinition>> jpoDefinitions() const {
            return jpoDefinition->typed();
        }
        std::vector<std::shared_ptr<PmDetailPaymentMethodCode>> detailPaymentMethodCodes() const {
            return detailPaymentMethodCode->typed();
        }
        // The plans of the JPO definitions in order; codes that name no plan are skipped.
        QList<PaymentPlan> paymentPlans() const;
        std::shared_ptr<PmJpoDefinition> jpoDefinitionFor(PaymentPlan plan) const;
        // A deep copy: new JPO definitions and detail codes.
        std::shared_ptr<PmPaymentDefinition> copy() const;
    };

    static PmPaymentConfigEntity& instance();

    QString status;
    QString resultCode;
    QString message;
    QString txnVersion;
    QString txnTypeCapability;
    QStringList availableCountryCode{QString()};
    BmEntityListPtr<PmPaymentDefinition> paymentDefinition =
        std::make_shared<BmEntityList<PmPaymentDefinition>>();
    std::shared_ptr<PmPaymentMethodCode> reportDefinition = std::make_shared<PmPaymentMethodCode>();
    std::shared_ptr<PmLocalizedText> localizedText = std::make_shared<PmLocalizedText>();

    std::vector<std::shared_ptr<PmPaymentDefinition>> paymentDefinitions() const {
        return paymentDefinition->typed();
    }
    // One method per definition, in reply order, duplicates included.
    QList<PaymentMethod> paymentMethods() const;
    // The wallet methods of the first multi-code ("Z01") definition.
    QList<PaymentMethod> multiCodePaymentMethods() const;
    QList<PaymentMethod> reportPaymentMethods() const;
    bool isMultiCodePaymentAvailable() const;

    // Every field back to its initial value, with new lists and nested objects.
    void reset();
    // Makes this configuration an independent deep copy of `source` and hands
    // the gateway's names to the payment-method and wallet catalogues.
    void copyFrom(const PmPaymentConfigEntity& source);
    // The first definition for `method` (this configuration's own object).
    std::shared_ptr<PmPaymentDefinition> definitionFor(const PaymentMethod& method) const;
    // One card definition joining the plans of "001" and contactless "010".
    std::shared_ptr<PmPaymentDefinition> mergedCardDefinition() const;
};

} // namespace zorv

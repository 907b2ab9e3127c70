#pragma once

#include "model/BmEntity.h"
#include "model/PcLanguageManager.h"

namespace zorv {

// The texts one gateway record gives a payment method or a wallet source:
// a name per UI language and the lines of a printed receipt.
struct LocalizedNameTexts {
    QString textEn;
    QString textId;
    QString textJp;
    QString textVi;
    QString textZh;
    QString receiptTextPrimary;
    QString receiptTextSecondary;
    QString receiptMultiline;

    bool isReceiptMultiline() const { return receiptMultiline == QLatin1String("1"); }
    // The name for `language`, as sent (empty stays empty).
    const QString& text(LanguageTypeInApp language) const;
    // The receipt lines; empty when both receipt texts are empty.
    QStringList receiptLines() const;
};

// Names and receipt texts that the gateway supplies per UI language for
// payment methods and wallet sources.
class PmLocalizedText : public BmEntity {
    ZORV_ENTITY(PmLocalizedText)
public:
    class MethodName : public BmEntity, public LocalizedNameTexts {
        ZORV_ENTITY(MethodName)
    public:
        QString paymentMethodCode;
        std::shared_ptr<MethodName> copy() const;
    };

    class SourceName : public BmEntity, public LocalizedNameTexts {
        ZORV_ENTITY(SourceName)
    public:
        QString paymentSource;
        std::shared_ptr<SourceName> copy() const;
    };

    // Created once with the object; only their entries change.
    BmEntityListPtr<MethodName> paymentMethodNameList =
        std::make_shared<BmEntityList<MethodName>>();
    BmEntityListPtr<SourceName> paymentSourceNameList =
        std::make_shared<BmEntityList<SourceName>>();

    std::vector<std::shared_ptr<MethodName>> methodNames() const {
        return paymentMethodNameList->typed();
    }
    std::vector<std::shared_ptr<SourceName>> sourceNames() const {
        return paymentSourceNameList->typed();
    }
    // Replaces this object's records with copies of `source`'s; the list
    // objects stay.
    void copyFrom(const PmLocalizedText& source);
};

} // namespace zorv

#pragma once

#include "model/DeviceIdiom.h"
#include "model/PaymentMethod.h"
#include "model/PaymentSource.h"
#include "model/PcLanguageManager.h"

#include <gtest/gtest.h>

namespace zorv::test {

// Puts back what catalogue tests change process-wide: the UI language, the
// device idiom and the gateway's names in both catalogues.
class CatalogueFixture : public ::testing::Test {
protected:
    void TearDown() override {
        PcLanguageManager::instance().setCurrentLanguage(languageBefore_);
        setPadIdiomSource({});
        PaymentMethod::setLocalizedNames({});
        PaymentSource::setLocalizedNames({});
    }
    static void setLanguage(LanguageTypeInApp language) {
        PcLanguageManager::instance().setCurrentLanguage(language);
    }
    static void setPad(bool pad) {
        setPadIdiomSource([pad] { return pad; });
    }

private:
    LanguageTypeInApp languageBefore_ = PcLanguageManager::instance().currentLanguage();
};

inline std::shared_ptr<PmLocalizedText::MethodName>
methodName(const QString& code, const QString& en = {}, const QString& jp = {}) {
    auto r = std::make_shared<PmLocalizedText::MethodName>();
    r->paymentMethodCode = code;
    r->textEn = en;
    r->textJp = jp;
    return r;
}

// The codes of catalogue entries (methods or sources), in order.
template <typename Item> QStringList codesOf(const QList<Item>& items) {
    QStringList out;
    for (const auto& item : items)
        out << item.code();
    return out;
}

inline std::shared_ptr<PmLocalizedText::SourceName> sourceName(const QString& code) {
    auto r = std::make_shared<PmLocalizedText::SourceName>();
    r->paymentSource = code;
    return r;
}

} // namespace zorv::test

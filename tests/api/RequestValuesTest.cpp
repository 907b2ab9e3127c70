/*
 * Checks which required key is reported as missing and how comma-separated text becomes a list.
 */
#include "api/ZorvRequestValues.h"

#include <gtest/gtest.h>

using namespace zorv;
using K = ZorvRequestParam;

TEST(RequestValues, SuppliedMeansPresentAndNotEmpty) {
    ZorvRequestDictionary params;
    params.insert(K::cardReaderId(), "R1");
    params.insert(K::dataType(), "");
    // A lone space counts as supplied, so the last check below finds nothing missing.
    params.insert(K::stripeData(), " ");
    const auto missing = [&](std::initializer_list<const ZorvRequestParam*> keys) {
        const ZorvRequestParam* key = ZorvRequestValues::firstMissing(params, keys);
        return key ? key->rawValue() : QString();
    };
    // The order of the asked keys decides: dataType is empty and ksn absent, and whichever is
    // listed first is reported.
    EXPECT_EQ(missing({&K::cardReaderId(), &K::dataType(), &K::ksn()}), "dataType");
    EXPECT_EQ(missing({&K::ksn(), &K::dataType()}), "ksn");
    EXPECT_EQ(missing({&K::cardReaderId(), &K::stripeData()}), "");
}

TEST(RequestValues, CommaListsKeepEmptyPartsButAnEmptyTextIsNoFilter) {
    ZorvRequestDictionary params;
    EXPECT_TRUE(ZorvRequestValues::commaList(params, K::orderStatus()).isEmpty());
    const std::pair<const char*, QStringList> cases[] = {
        {"", {}},
        {"001", {"001"}},
        {"001,020", {"001", "020"}},
        {",001,,", {"", "001", "", ""}},
    };
    // Inserting under the same key must replace the earlier row's text.
    for (const auto& [text, list] : cases) {
        params.insert(K::orderStatus(), text);
        EXPECT_EQ(ZorvRequestValues::commaList(params, K::orderStatus()), list) << text;
    }
}

/*
 * Checks what two kinds of order record show to a user: a status icon, a payment date and time, a
 * card logo and a chip-card flag. The icon table drives one test that builds a fresh record per
 * row and compares its answer for the phone and for the tablet, where names end in "_ipad". The
 * device is switched through a global source that a scope object sets and takes back. A second
 * test loads the named images from the bundle, so names and resources are held together. The date
 * checks are typed and run for both record classes.
 */
#include "EntityTestSupport.h"
#include "entities/PmInquiryOrderInfo.h"
#include "entities/PmTransactionOrderInfo.h"
#include "model/DeviceIdiom.h"
#include "platform/foundation/Bundle.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Runs the test body with the device taken for a tablet or a phone.
struct PadIdiom {
    // The lambda holds its own copy of the flag, so it can still be called after this constructor
    // has returned.
    explicit PadIdiom(bool pad) {
        setPadIdiomSource([pad] { return pad; });
    }
    // Replaces the lambda with an empty source, so that the choice made for one scope does not
    // carry over to the tests that run later.
    ~PadIdiom() { setPadIdiomSource({}); }
};

// Works for either record, as both have the two texts and statusIconName(). Each call builds a new
// record, so no case can see the texts of the one before.
template <typename Record> std::optional<QString> iconOf(const char* status, const char* state) {
    Record r;
    r.status = QString::fromUtf8(status);
    r.orderStatus = QString::fromUtf8(state);
    return r.statusIconName();
}

// One row gives the icon expected from the history's record and from the inquiry's; nullopt means
// that no icon may be named. The rows tell the two texts apart: the order state matches in any
// case, so "AUTH" acts like "auth", but "Failure" is not "failure". A cancelled order shows
// icon_authorized for each status in the table except the empty one.
struct IconCase {
    const char* status;
    const char* orderStatus;
    std::optional<const char*> history;
    std::optional<const char*> inquiry;
};

// The two records' rules side by side: the inquiry's takes pre-capture and
// pre-refund states into account, the history's does not.
const IconCase kIconCases[] = {
    {"failure", "init", "icon_failed", "icon_failed"},
    {"failure", "AUTH", "icon_failed", "icon_failed"},
    {"failure", "capture", "icon_failed", "icon_failed"},
    {"failure", "PreCapture", std::nullopt, "icon_failed"},
    {"failure", "refund", std::nullopt, std::nullopt},
    {"failure", "cancel", "icon_authorized", "icon_authorized"},
    {"success", "refund", "icon_refund", "icon_refund"},
    {"success", "prerefund", std::nullopt, "icon_refund"},
    {"success", "init", "icon_authorized", "icon_authorized"},
    {"success", "Auth", "icon_authorized", "icon_authorized"},
    {"success", "precapture", std::nullopt, "icon_authorized"},
    {"success", "capture", std::nullopt, std::nullopt},
    {"success", "cancel", "icon_authorized", "icon_authorized"},
    {"pending", "cancel", "icon_authorized", "icon_authorized"},
    {"Failure", "auth", std::nullopt, std::nullopt},
    {"Failure", "cancel", "icon_authorized", "icon_authorized"},
    {"success", "unknown", std::nullopt, std::nullopt},
    {"", "cancel", std::nullopt, std::nullopt},
    {"failure", "", std::nullopt, std::nullopt},
};

// Turns a name from the table into the one for the device: "icon_failed" stays as it is on a phone
// and becomes "icon_failed_ipad" on a tablet.
std::optional<QString> expectedIcon(std::optional<const char*> name, bool pad) {
    // No icon stays no icon on a tablet too; a bare "_ipad" would be a wrong expectation.
    if (!name)
        return std::nullopt;
    return QString::fromLatin1(*name) + (pad ? QStringLiteral("_ipad") : QString());
}

TEST(OrderDisplay, StatusIconOfBothRecordsOnPhoneAndTablet) {
    for (bool pad : {false, true}) {
        // Lives for one turn of the loop, so the phone's source is taken back before the tablet's
        // is set.
        PadIdiom idiom(pad);
        for (const IconCase& c : kIconCases) {
            const std::string label =
                std::string(c.status) + "/" + c.orderStatus + (pad ? " (tablet)" : " (phone)");
            EXPECT_EQ(iconOf<PmTransactionOrderInfo>(c.status, c.orderStatus),
                      expectedIcon(c.history, pad))
                << label;
            EXPECT_EQ(iconOf<PmInquiryOrderInfo>(c.status, c.orderStatus),
                      expectedIcon(c.inquiry, pad))
                << label;
        }
    }
}

TEST(OrderDisplay, EveryIconNamedHasAnImageInTheBundle) {
    for (bool pad : {false, true}) {
        for (const char* icon : {"icon_failed", "icon_refund", "icon_authorized"}) {
            const QString name = QLatin1String(icon) + (pad ? "_ipad" : "");
            const auto data = Bundle::current().dataForResource(name, "png", "images");
            // Has to be an ASSERT, since the data is dereferenced on the next line.
            ASSERT_TRUE(data) << name.toStdString();
            const QImage image = QImage::fromData(*data, "PNG");
            // Needed beside the size check: an image that fails to decode is 0 by 0 and would pass
            // as square.
            EXPECT_FALSE(image.isNull()) << name.toStdString();
            EXPECT_EQ(image.width(), image.height()) << name.toStdString();
        }
    }
}

template <typename T> class OrderRecordDates : public ::testing::Test {};
using OrderRecords = ::testing::Types<PmTransactionOrderInfo, PmInquiryOrderInfo>;
TYPED_TEST_SUITE(OrderRecordDates, OrderRecords);

TYPED_TEST(OrderRecordDates, DateAndTimeOfFourteenCharactersOnly) {
    // With no payment time or codes set, the texts are empty and there is no icon at all.
    TypeParam r;
    EXPECT_EQ(r.paymentDate(), "");
    EXPECT_EQ(r.paymentTimeOfDay(), "");
    EXPECT_EQ(r.logoImageName(), "");
    EXPECT_FALSE(r.statusIconName());

    // The first eight digits give the date and the last six the time of day: 20240131 and 235958.
    r.paymentTime = "20240131235958";
    EXPECT_EQ(r.paymentDate(), "2024/01/31");
    EXPECT_EQ(r.paymentDateText(), "2024/01/31");
    EXPECT_EQ(r.paymentTimeOfDay(), "23:59:58");
    EXPECT_EQ(r.paymentTimeOfDayText(), "23:59:58");
    // Twelve and fifteen characters give nothing. The last text has thirteen digits and an
    // accented letter, which makes fourteen characters but more bytes in UTF-8, so it shows that
    // characters are counted and that they need not be digits.
    for (const char* other : {"202401312359", "202401312359580", "2024013123595\u00e9"}) {
        r.paymentTime = QString::fromUtf8(other);
        const bool fourteen = r.paymentTime.size() == 14;
        EXPECT_EQ(r.paymentDate().isEmpty(), !fourteen) << other;
        EXPECT_EQ(r.paymentTimeOfDay().isEmpty(), !fourteen) << other;
    }

    // The setters store the text as given over the whole payment time. Ten characters are not
    // fourteen, so the date getter then gives an empty text, and the time set next replaces the
    // date.
    r.setPaymentDateText("2024/01/31");
    EXPECT_EQ(r.paymentTime, "2024/01/31");
    EXPECT_EQ(r.paymentDateText(), "");
    r.setPaymentTimeOfDayText("12:00:00");
    EXPECT_EQ(r.paymentTime, "12:00:00");

    r.paymentMethodCode = "001";
    r.cardProviderCode = "VI";
    EXPECT_EQ(r.logoImageName(), "card_visa");
}

TEST(OrderDisplay, UnionPayChipCardNeedsTheMethodAndExactlyIC) {
    const PmInquiryOrderInfo r;
    const PaymentMethod unionPay = PaymentMethod::fromCode("002");
    EXPECT_TRUE(r.isUnionPayICCard(unionPay, QStringLiteral("IC")));
    // The same code in the Barcode category, built by hand, counts as well.
    EXPECT_TRUE(r.isUnionPayICCard(PaymentMethod("002", PaymentMethod::Category::Barcode),
                                   QStringLiteral("IC")));
    for (const auto& text :
         {std::optional<QString>("ic"), std::optional<QString>("IC "), std::optional<QString>()})
        EXPECT_FALSE(r.isUnionPayICCard(unionPay, text));
    EXPECT_FALSE(r.isUnionPayICCard(PaymentMethod::credit(), QStringLiteral("IC")));
    EXPECT_FALSE(r.isUnionPayICCard(std::nullopt, QStringLiteral("IC")));
}

} // namespace

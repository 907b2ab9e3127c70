/*
 * Maps each payment plan to its gateway code and its label through one constant table, which the
 * functions here read by position or search by code.
 */
#include "model/PaymentPlan.h"

#include "model/PcLanguageManager.h"

namespace zorv::PaymentPlans {

namespace {
struct PlanRow {
    PaymentPlan plan;
    const char* jpoCode;
    const char* textKey; // null: the plan has no label
};

// Indexed by the plan's position.
constexpr PlanRow kPlans[] = {
    {PaymentPlan::Lump, "10", "Text_013_2_1"},
    {PaymentPlan::LumpWithBonus, "21", "Text_013_2_2"},
    {PaymentPlan::InstallmentWithBonus, "22", nullptr},
    {PaymentPlan::MonthWithBonus, "23", "Text_013_2_3"},
    {PaymentPlan::MultipleMonthsWithBonus, "24", nullptr},
    {PaymentPlan::InstallmentAndBonus, "31", nullptr},
    {PaymentPlan::MultipleMonthsAndBonus, "34", nullptr},
    {PaymentPlan::Installment, "61", "Text_013_2_4"},
    {PaymentPlan::Revolving, "80", "Text_013_2_5"},
};

// Indexes without a search or a range check, so the rows must stand in enum order: Installment has
// the value 7 and must stay the eighth row.
const PlanRow& rowOf(PaymentPlan plan) {
    return kPlans[static_cast<int>(plan)];
}
} // namespace

const std::array<PaymentPlan, 9>& allCases() {
    static const std::array<PaymentPlan, 9> cases = [] {
        std::array<PaymentPlan, 9> out{};
        // The array's size ends the loop, so a plan added to the enum and the table also needs the
        // 9 raised here and in the header.
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = kPlans[i].plan;
        return out;
    }();
    return cases;
}

QString jpoCode(PaymentPlan plan) {
    return QString::fromLatin1(rowOf(plan).jpoCode);
}

std::optional<PaymentPlan> fromJpoCode(const QString& code) {
    for (const PlanRow& row : kPlans)
        if (code == QLatin1String(row.jpoCode))
            return row.plan;
    return std::nullopt;
}

// A plan without a key returns the empty text without asking the string table.
QString displayText(PaymentPlan plan) {
    const char* key = rowOf(plan).textKey;
    return key ? localizedString(QString::fromLatin1(key)) : QString();
}

} // namespace zorv::PaymentPlans

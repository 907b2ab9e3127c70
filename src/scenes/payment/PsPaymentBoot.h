#pragma once

#include "scenes/framework/BsSceneBase.h"

namespace zorv {

// Shown by the payment operation inside the host's screen while the
// merchant's configuration is fetched: a quiet waiting screen.
class PsPaymentBoot : public BsSceneBase {
    Q_OBJECT
public:
    explicit PsPaymentBoot(const QString& nibName = QStringLiteral("PsPaymentBoot"));
    void viewDidLoad() override;
};

} // namespace zorv

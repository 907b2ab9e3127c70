#pragma once

#include "scenes/framework/BsSceneBase.h"

#include <memory>

namespace zorv {

class ReaderAppUpdateFlow;

// The scene of a reader application update: no controls of its own; it runs
// the update flow when its view loads and shows the flow's alerts and the
// network indicator when the status record asks for dialogs, over the host's
// screen, which stays in sight behind them.
class PsCardReaderAppBTUpdate : public BsSceneBase {
    Q_OBJECT
public:
    PsCardReaderAppBTUpdate();
    ~PsCardReaderAppBTUpdate() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<ReaderAppUpdateFlow> flow_;
};

} // namespace zorv

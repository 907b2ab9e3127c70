#pragma once

#include "scenes/framework/PsPaymentSceneBase.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace zorv {

class BcSceneChangerController;

// The library's own screen while an operation with scenes runs: the first
// scene of the root changer, holding the contents changer that shows the
// flow's scenes, and, when input must be blocked, a cover over them.
class PsApplicationViewController : public PsPaymentSceneBase {
    Q_OBJECT
    Q_CLASSINFO("zorvApplicationScene", "true")
public:
    explicit PsApplicationViewController(
        const QString& nibName = QStringLiteral("PsApplicationViewController"))
        : PsPaymentSceneBase(nibName) {}

    BcSceneChangerController* contentsChangerController() const { return contents_.get(); }
    QWidget* touchCoverView() const { return touchCoverView_; }

    void embedSceneChanger(std::shared_ptr<ViewController> firstScene);
    // The container on screen: the first child of the root changer that is one.
    static PsApplicationViewController* current();
    // Ends the reader side of an unfinished payment; the completion runs once.
    void abortTransaction(ViewController* scene, std::function<void()> completion);
    // The host took its window back: a payment whose card is being read or
    // whose money is out ends itself, as its reader giving up would. True
    // when it does; false leaves its scenes to the stand-in.
    bool abandonTransaction();
    void addTouchCover();
    void removeTouchCover();
    void setInputEnabled(bool enabled);

    void viewDidLayoutSubviews() override;
    static constexpr double contentsTransitionDuration = 0.3;

private:
    std::shared_ptr<BcSceneChangerController> contents_;
    QPointer<QWidget> touchCoverView_;
};

// The contents changer of the container on screen; null when there is none.
BcSceneChangerController* currentSceneChanger();

} // namespace zorv

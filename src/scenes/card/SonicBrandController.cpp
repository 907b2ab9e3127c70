/*
 * Answers prepare and play through single-shot timers tied to this object, so destroying the
 * controller drops any callback still waiting.
 */
#include "scenes/card/SonicBrandController.h"

#include <QTimer>

namespace zorv {

void SonicBrandController::prepare(int sonicType, StatusCompletion completion) {
    const Status status = sonicType == brandSoundType ? Status::Prepared : Status::Failed;
    // The zero delay keeps the completion from running before prepare returns.
    QTimer::singleShot(0, this, [this, status, completion] {
        if (completion)
            completion(status);
    });
}

void SonicBrandController::play(QWidget*, std::function<void()> completion) {
    ++playCount_;
    playing_ = true;
    QTimer::singleShot(soundLengthMs, this, [this, completion] {
        playing_ = false;
        if (completion)
            completion();
    });
}

} // namespace zorv

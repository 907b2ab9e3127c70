/*
 * Holds the state of the reader connection and owns its session controller.
 */
#include "reader/mp200/PcMP200BluetoothConnect.h"

#include "reader/mp200/PcEADSessionController.h"

namespace zorv {

// Defined here because unique_ptr needs the complete session controller type to destroy it.
PcMP200BluetoothConnect::PcMP200BluetoothConnect() = default;
PcMP200BluetoothConnect::~PcMP200BluetoothConnect() = default;

void PcMP200BluetoothConnect::setReaderSessionController(
    std::unique_ptr<PcEADSessionController> controller) {
    readerSessionController_ = std::move(controller);
}

void PcMP200BluetoothConnect::setNameOfInitiative(const QString& tag) {
    // Setting "A" and then "B" leaves "A" to return to.
    oldNameOfInitiative_ = _nameOfInitiative_;
    _nameOfInitiative_ = tag;
}

} // namespace zorv

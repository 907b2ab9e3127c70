/*
 * Lets the transaction obtain scenes without depending on their concrete classes. Factories
 * installed through the setters are kept in one process-wide record, and the make methods call
 * them on demand, so the setters have to run first. The two query methods classify an existing
 * scene by its runtime type and touch no shared state.
 */
#include "transaction/TransactionScenes.h"

#include "platform/foundation/Log.h"
#include "scenes/framework/PsResultBase.h"

namespace zorv {

namespace {
struct Factories {
    TransactionScenes::Factory inputPIN;
    TransactionScenes::Factory selectICApp;
};

// The record is built at first use, so a setter may run during another source's static
// initialisation.
Factories& factories() {
    static Factories f;
    return f;
}

std::shared_ptr<ViewController> make(const TransactionScenes::Factory& factory, const char* name) {
    // Calling an empty std::function would throw, so a missing factory is logged and becomes a
    // null scene that callers must check for.
    if (!factory) {
        zlog(LogArea::Scene) << "no scene installed for" << name;
        return nullptr;
    }
    return factory();
}
} // namespace

void TransactionScenes::setInputPINFactory(Factory factory) {
    factories().inputPIN = std::move(factory);
}

void TransactionScenes::setSelectICAppFactory(Factory factory) {
    factories().selectICApp = std::move(factory);
}

std::shared_ptr<ViewController> TransactionScenes::makeInputPIN() {
    return make(factories().inputPIN, "PsInputPIN");
}

std::shared_ptr<ViewController> TransactionScenes::makeSelectICApp() {
    return make(factories().selectICApp, "PsLeadToICapli");
}

std::optional<TransactionSceneRole> TransactionScenes::roleOf(const ViewController* scene) {
    // A cast from null gives null, so a null scene ends up with no role, like a scene that does
    // not implement the interface.
    if (const auto* s = dynamic_cast<const ITransactionScene*>(scene))
        return s->transactionSceneRole();
    return std::nullopt;
}

bool TransactionScenes::isResultScene(const ViewController* scene) {
    return dynamic_cast<const PsResultBase*>(scene) != nullptr;
}

} // namespace zorv

#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class ViewController;

// What a scene is to a running MP200 transaction.
enum class TransactionSceneRole {
    CardReading,
    InputPIN,
    SelectICApp,
    Signature,
    CupSignature, // a signature scene too
    MemberCard,
};

// Adopted by every scene during which the reader may talk to the transaction.
class ITransactionScene {
public:
    virtual ~ITransactionScene() = default;
    virtual TransactionSceneRole transactionSceneRole() const = 0;
};

// The scenes the transaction shows itself, made by the card scenes' module
// above this one; without a factory the scene is not shown.
class TransactionScenes {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    // "PsInputPIN"
    static void setInputPINFactory(Factory factory);
    // "PsLeadToICapli"
    static void setSelectICAppFactory(Factory factory);
    static std::shared_ptr<ViewController> makeInputPIN();
    static std::shared_ptr<ViewController> makeSelectICApp();

    // The role of `scene`; none for a scene of no role (or no scene).
    static std::optional<TransactionSceneRole> roleOf(const ViewController* scene);
    static bool hasRole(const ViewController* scene, TransactionSceneRole role) {
        return roleOf(scene) == role;
    }
    // The success and failure scenes.
    static bool isResultScene(const ViewController* scene);

private:
    TransactionScenes() = delete;
};

} // namespace zorv

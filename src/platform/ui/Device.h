#pragma once

#include <QString>
#include <optional>

namespace zorv {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

// Interface orientations and their masks, with the numbers the scenes use.
namespace InterfaceOrientation {
constexpr int Unknown = 0;
constexpr int Portrait = 1;
constexpr int PortraitUpsideDown = 2;
constexpr int LandscapeRight = 3;
constexpr int LandscapeLeft = 4;
inline bool isLandscape(int o) {
    return o == LandscapeRight || o == LandscapeLeft;
}
inline unsigned maskOf(int o) {
    return o > 0 && o <= 4 ? 1u << o : 0u;
}
} // namespace InterfaceOrientation

namespace InterfaceOrientationMask {
constexpr unsigned Portrait = 2;
constexpr unsigned PortraitUpsideDown = 4;
constexpr unsigned LandscapeRight = 8;
constexpr unsigned LandscapeLeft = 16;
constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
constexpr unsigned All = Portrait | PortraitUpsideDown | Landscape;
constexpr unsigned AllButUpsideDown = Portrait | Landscape;
} // namespace InterfaceOrientationMask

// The device the library runs on. A Linux machine has no idiom of its own: the
// user-defaults setting "ZorvDeviceIdiom" ("pad" or "phone", phone when absent)
// chooses it, and tests override it directly.
class Device {
public:
    static Device& current();
    static constexpr const char* idiomSettingKey = "ZorvDeviceIdiom";

    UserInterfaceIdiom userInterfaceIdiom() const;
    // Overrides the setting; nullopt returns to it.
    void setUserInterfaceIdiom(std::optional<UserInterfaceIdiom> idiom) { idiom_ = idiom; }

    QString model() const;
    QString systemName() const;
    QString systemVersion() const;
    void setSystemVersion(std::optional<QString> version) { version_ = std::move(version); }
    // A stable identifier of this installation, kept in the user defaults.
    QString identifierForVendor() const;

    // The physical orientation. Setting it asks the application to turn its
    // interface when the key window's root allows the new orientation.
    int orientation() const { return orientation_; }
    void setOrientation(int orientation);

private:
    Device() = default;
    std::optional<UserInterfaceIdiom> idiom_;
    std::optional<QString> version_;
    int orientation_ = InterfaceOrientation::Portrait;
};

} // namespace zorv

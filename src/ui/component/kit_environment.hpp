#pragma once

#include <string>

#include <QtWidgets/QWidget>

#include "ui/component/property_map.hpp"

namespace vesk::ui::component {

class ConfigurationConnection;

// The toolkit's font and motion preferences, stored on the widgets it mounts
// so that the components below follow them without a provider per widget.
// They override font family, font size and motion of the provider's
// configuration (ConfigurationConnection::resolve).
class KitEnvironment final {
public:
    // Equal when all three components are; the size by its bit pattern.
    class Preferences final {
    public:
        Preferences(std::string fontFamily, double fontSize, bool motionEnabled)
            : fontFamily_(std::move(fontFamily)), fontSize_(fontSize), motionEnabled_(motionEnabled) {}

        [[nodiscard]] const std::string& fontFamily() const noexcept { return fontFamily_; }
        [[nodiscard]] double fontSize() const noexcept { return fontSize_; }
        [[nodiscard]] bool motionEnabled() const noexcept { return motionEnabled_; }

        [[nodiscard]] bool operator==(const Preferences& other) const noexcept;

    private:
        std::string fontFamily_;
        double fontSize_;
        bool motionEnabled_;
    };

    KitEnvironment() = delete;

    // Stores the preferences on `node`, after checking the font as a
    // configuration would ("Font family must be a nonempty CSS string",
    // "Font size must be positive and finite"); on a failure nothing is
    // stored. Storing what is stored already tells nobody. UI thread only; a
    // null node is a null error.
    static void apply(QWidget* node, const std::string& fontFamily, double fontSize, bool motionEnabled);

    // Removes the preferences of `node`, telling the watchers when there
    // were some. UI thread only; a null node is a null error.
    static void clear(QWidget* node);

private:
    friend class ConfigurationConnection;

    // The preferences stored on `node` itself, or null.
    [[nodiscard]] static const Preferences* of(const QWidget& node) noexcept;

    // Private to the library: nothing else can read, write or meet it.
    [[nodiscard]] static const PropertyKey<Preferences>& key();
};

}  // namespace vesk::ui::component

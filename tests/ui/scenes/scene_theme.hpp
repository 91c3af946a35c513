#pragma once

#include <memory>
#include <string>

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace vesk::testing {

// A light or a dark set of the theme's looked-up colours, as the theme
// module writes them into a provider's inline style.
struct SceneTheme {
    bool dark;
    QColor canvas;
    QColor surfaceRaised;
    [[nodiscard]] std::string variables() const;
};

[[nodiscard]] SceneTheme lightTheme();
[[nodiscard]] SceneTheme darkTheme();

// A stand-in for a themed provider: a root ("vesk-root", pseudo-class
// "themed") carrying the theme's colours and the library's stylesheets,
// resolved into its Qt style sheet.
[[nodiscard]] std::unique_ptr<QWidget> themedRoot(const SceneTheme& theme);

}  // namespace vesk::testing

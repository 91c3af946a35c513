#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "ui/component/app.hpp"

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

// The inline style by which the toolkit gives a surface (a card, a tag) a
// tone and appearance: its four surface colours from that palette.
[[nodiscard]] std::string surfaceTone(std::string_view tone, std::string_view appearance);

// The window root of a scene: an App that carries the theme's colours as the
// toolkit hands them over and owns a page holding `scene`, 24 pixels in from
// the window's edges.
[[nodiscard]] std::unique_ptr<ui::component::App> themedWindow(const SceneTheme& theme, QWidget* scene);

}  // namespace vesk::testing

#pragma once

#include <filesystem>
#include <string_view>

#include <QtWidgets/QWidget>

namespace vesk::testing {

// The folder of the build tree that holds the pictures the UI tests take.
[[nodiscard]] std::filesystem::path snapshotDirectory();

// Renders `widget` (laid out and polished, not necessarily shown) and saves
// it as a PNG at `file`, making its folder; fails the current test when the
// picture cannot be written. Returns `file`.
std::filesystem::path saveSnapshotAs(QWidget& widget, const std::filesystem::path& file);

// The same into snapshotDirectory(), as "<name>.png".
std::filesystem::path saveSnapshot(QWidget& widget, std::string_view name);

}  // namespace vesk::testing

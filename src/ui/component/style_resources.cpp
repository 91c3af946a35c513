#include "ui/component/style_resources.hpp"

#include <QtCore/QFileInfo>
#include <QtCore/QString>

namespace vesk::ui::component {
namespace {

constexpr std::string_view scheme = "qrc:";
constexpr std::string_view folder = "/vesk/ui/component/";

}  // namespace

std::optional<std::string> stylesheetResource(std::string_view name) {
    std::string path = name.starts_with('/') ? std::string(name) : std::string(folder) + std::string(name);
    const QFileInfo file(QString::fromStdString(":" + path));
    if (!file.exists() || !file.isFile()) {
        return std::nullopt;
    }
    return std::string(scheme) + path;
}

std::optional<std::string> resourcePathOf(std::string_view url) {
    if (!url.starts_with(scheme)) {
        return std::nullopt;
    }
    return ":" + std::string(url.substr(scheme.size()));
}

}  // namespace vesk::ui::component

/*
 * Turns a list of stylesheet entries into one Qt style sheet in two steps: each entry is read as
 * CSS text and appended in list order, then resolveStyle translates the joined text as a whole. No
 * state is held between calls, so a repeated qtStyleSheet call goes through the entries again.
 */
#include "ui/component/style_translation.hpp"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include "ui/component/style_resolver.hpp"
#include "ui/component/style_resources.hpp"

namespace vesk::ui::component {
namespace {

constexpr std::string_view generatedPrefix = "data:text/css;base64,";
constexpr std::string_view libraryFolder = ":/vesk/ui/component/";

std::string sheetText(std::string_view entry) {
    if (entry.starts_with(generatedPrefix)) {
        const std::string_view encoded = entry.substr(generatedPrefix.size());
        return QByteArray::fromBase64(QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size())))
            .toStdString();
    }
    const auto path = resourcePathOf(entry);
    if (!path) {
        return {};
    }
    if (path->starts_with(libraryFolder)) {
        // The name is a view into path, which outlives it here: ":/vesk/ui/component/a.css" gives
        // "a.css".
        const std::string_view name = std::string_view(*path).substr(libraryFolder.size());
        // Only a plain name: a nested path is no library sheet.
        if (name.find('/') == std::string_view::npos && stylesheetUrl(name)) {
            return expandedStylesheet(name);
        }
    }
    // Nested library paths and names without a stylesheetUrl also end up here and are read without
    // expansion.
    QFile file(QString::fromStdString(*path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace

QString qtStyleSheet(const std::vector<std::string>& stylesheets) { return qtStyleSheet(stylesheets, {}, {}); }

QString qtStyleSheet(const std::vector<std::string>& stylesheets, std::string_view variables,
                     std::string_view overrides) {
    return qtStyleSheetOf(stylesheetText(stylesheets), variables, overrides);
}

std::string stylesheetText(const std::vector<std::string>& stylesheets) {
    std::string css;
    for (const auto& entry : stylesheets) {
        css += sheetText(entry);
        // Keeps the end of one sheet from running into the start of the next.
        css += '\n';
    }
    return css;
}

QString qtStyleSheetOf(std::string_view css, std::string_view variables, std::string_view overrides) {
    return QString::fromStdString(resolveStyle(css, variables, overrides).styleSheet);
}

}  // namespace vesk::ui::component

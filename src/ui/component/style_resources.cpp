/*
 * Reads style sheets from Qt's resource system and converts between their names, URLs and resource
 * paths. Expansion loads the top sheet and, recursively, its imports through the same checked
 * read, so one bad import name throws and ends the whole expansion. The URL functions read no
 * content and report failure as none instead of throwing. Nothing is cached: each read opens the
 * resource again.
 */
#include "ui/component/style_resources.hpp"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include "base/failure.hpp"

namespace vesk::ui::component {
namespace {

constexpr std::string_view IMPORT = "@import \"";
constexpr std::string_view SCHEME = "qrc:";
constexpr std::string_view FOLDER = "/vesk/ui/component/";

}  // namespace

std::string stylesheetResource(std::string_view name) {
    const bool plainName = !name.empty() && name.find('/') == std::string_view::npos &&
                           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
    // The ":" prefix keeps the read inside the compiled-in resources.
    QFile file(QStringLiteral(":/vesk/ui/component/") + QString::fromUtf8(name.data(), name.size()));
    // The name test comes first, so a rejected name never reaches open().
    if (!plainName || !file.open(QIODevice::ReadOnly)) {
        throw base::ArgumentError("Unknown stylesheet resource: " + std::string(name));
    }
    return file.readAll().toStdString();
}

std::string expandedStylesheet(std::string_view name) {
    const std::string text = stylesheetResource(name);
    std::string expanded;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // Steps past the newline so copied lines keep theirs; an unterminated last line ends at
        // the text's size.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + at, end - at);
        const std::size_t close = line.find("\";");
        if (line.starts_with(IMPORT) && close != std::string_view::npos) {
            expanded += expandedStylesheet(line.substr(IMPORT.size(), close - IMPORT.size()));
        } else {
            expanded += line;
        }
        at = end;
    }
    return expanded;
}

std::optional<std::string> stylesheetUrl(std::string_view name) {
    std::string path = name.starts_with('/') ? std::string(name) : std::string(FOLDER) + std::string(name);
    // "data.css" is looked up as ":/vesk/ui/component/data.css"; isFile() rules out folders, which
    // an empty name would give.
    const QFileInfo file(QString::fromStdString(":" + path));
    if (!file.exists() || !file.isFile()) {
        return std::nullopt;
    }
    return std::string(SCHEME) + path;
}

std::optional<std::string> resourcePathOf(std::string_view url) {
    if (!url.starts_with(SCHEME)) {
        return std::nullopt;
    }
    // Swaps the prefix only, without checking existence: "qrc:/a.css" gives ":/a.css".
    return ":" + std::string(url.substr(SCHEME.size()));
}

}  // namespace vesk::ui::component

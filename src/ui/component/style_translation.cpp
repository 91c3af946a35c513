#include "ui/component/style_translation.hpp"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include "ui/component/style_resources.hpp"

namespace vesk::ui::component {
namespace {

constexpr std::string_view generatedPrefix = "data:text/css;base64,";

QString sheetText(std::string_view entry) {
    if (entry.starts_with(generatedPrefix)) {
        const std::string_view encoded = entry.substr(generatedPrefix.size());
        return QString::fromUtf8(
            QByteArray::fromBase64(QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size()))));
    }
    if (const auto path = resourcePathOf(entry)) {
        QFile file(QString::fromStdString(*path));
        if (file.open(QIODevice::ReadOnly)) {
            return QString::fromUtf8(file.readAll());
        }
    }
    return {};
}

}  // namespace

QString qtStyleSheet(const std::vector<std::string>& stylesheets) {
    QString sheet;
    for (const auto& entry : stylesheets) {
        const QString text = sheetText(entry);
        if (!text.isEmpty()) {
            sheet += text;
            sheet += u'\n';
        }
    }
    return sheet;
}

}  // namespace vesk::ui::component

#include "ui/binding/image_calls.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include <QUrl>

#include "base/failure.hpp"
#include "ui/binding/kit_calls.hpp"
#include "ui/component/avatar.hpp"
#include "ui/component/display_factories.hpp"

namespace vesk::ui::binding {
namespace {

// The local file a source names, if it names one: an absolute path or a
// "file:" URL, as the loader reads them.
std::optional<std::filesystem::path> fileOf(const QString& source) {
    if (source.startsWith(u'/')) {
        return std::filesystem::path(source.toStdString());
    }
    const QUrl url(source);
    if (url.scheme().compare(u"file", Qt::CaseInsensitive) == 0) {
        return std::filesystem::path(url.toLocalFile().toStdString());
    }
    return std::nullopt;
}

}  // namespace

const std::shared_ptr<const component::ImageLoader>& bindingImageLoader() {
    // Every folder: the source check below keeps a load to the file named.
    static const std::shared_ptr<const component::ImageLoader> loader =
        std::make_shared<const component::ImageLoader>(std::vector<std::filesystem::path>{"/"}, nullptr);
    return loader;
}

std::optional<QString> imageSource(const std::shared_ptr<jvm::String>& source) {
    std::optional<QString> text = optionalText(source);
    if (!text) {
        return text;
    }
    if (const std::optional<std::filesystem::path> file = fileOf(*text)) {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(*file, error);
        if (!error && real != file->lexically_normal()) {
            throw base::ArgumentError(std::string("Image file must be named by its real path"));
        }
    }
    return text;
}

void avatarSource(const std::shared_ptr<HostNode>& avatar, const std::shared_ptr<jvm::String>& source) {
    component::avatarSource(&requiredNode<component::Avatar>(avatar), *bindingImageLoader(),
                            imageSource(source).value_or(QString()));
}

}  // namespace vesk::ui::binding

#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "jvm/host_string.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/component/image_loader.hpp"

// Pictures a program names for an image or an avatar. The program gives a
// source text, so the binding's loader reads only what that text names on
// this machine: the application's resources (":/..." or "qrc:") and local
// files named by their real path. It fetches nothing from the network (an
// http(s) source fails the load like any unsupported scheme), and a file
// source that reaches another file through a link or a relative step is
// refused at the call.
namespace vesk::ui::binding {

// The loader of the images made from Vesk: immutable, shared by all of them.
[[nodiscard]] const std::shared_ptr<const component::ImageLoader>& bindingImageLoader();

// A program's source text, checked as above: none is none. A file source
// that exists under another real path is the argument error "Image file must
// be named by its real path".
[[nodiscard]] std::optional<QString> imageSource(const std::shared_ptr<jvm::String>& source);

void avatarSource(const std::shared_ptr<HostNode>& avatar, const std::shared_ptr<jvm::String>& source);

}  // namespace vesk::ui::binding

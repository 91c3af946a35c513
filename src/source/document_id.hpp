#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesk::source {

// The identity of a source document: its URI, kept as text. For the built-in
// modules it is the absolute file URI under which the module was compiled.
class DocumentId {
public:
    explicit DocumentId(std::string uri) : uri_(std::move(uri)) {}

    [[nodiscard]] const std::string& uri() const noexcept { return uri_; }

    [[nodiscard]] bool operator==(const DocumentId&) const = default;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "DocumentId[uri=" + URI + "]".
    [[nodiscard]] std::string toString() const;

private:
    std::string uri_;
};

}  // namespace vesk::source

template <>
struct std::hash<vesk::source::DocumentId> {
    std::size_t operator()(const vesk::source::DocumentId& id) const noexcept {
        return static_cast<std::size_t>(id.hashCode());
    }
};

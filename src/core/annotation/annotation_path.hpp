#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/named_constants.hpp"

namespace vesk::core {

// A place inside annotation metadata, as steps from its owner downward: the
// i-th parameter, field, variant or interceptor of a definition, the i-th
// argument value of an application, the i-th element of a list value. The
// empty path names the owner itself.
class CoreAnnotationPath {
public:
    // Constants in ordinal order; steps order by it.
#define VESK_CORE_ANNOTATION_PATH_KINDS(X) X(PARAMETER) X(FIELD) X(VARIANT) X(INTERCEPTOR) X(VALUE) X(LIST_ITEM)
    enum class Kind { VESK_CORE_ANNOTATION_PATH_KINDS(VESK_CONSTANT) };

    class Step {
    public:
        // A negative index fails with the argument error "annotation path index
        // must not be negative".
        Step(Kind kind, std::int32_t index);

        [[nodiscard]] Kind kind() const noexcept { return kind_; }
        [[nodiscard]] std::int32_t index() const noexcept { return index_; }

        // By kind in ordinal order, then by index.
        [[nodiscard]] std::strong_ordering operator<=>(const Step&) const noexcept = default;
        [[nodiscard]] bool operator==(const Step&) const noexcept = default;
        [[nodiscard]] std::int32_t hashCode() const noexcept;
        // "Step[kind=VALUE, index=0]".
        [[nodiscard]] std::string toString() const;

    private:
        Kind kind_;
        std::int32_t index_;
    };

    CoreAnnotationPath() = default;
    explicit CoreAnnotationPath(std::vector<Step> steps) : steps_(std::move(steps)) {}

    [[nodiscard]] const std::vector<Step>& steps() const noexcept { return steps_; }

    // This path's steps followed by (kind, index); the receiver is unchanged.
    [[nodiscard]] CoreAnnotationPath child(Kind kind, std::int32_t index) const;

    // Lexicographic over the steps; a proper prefix sorts first.
    [[nodiscard]] std::strong_ordering operator<=>(const CoreAnnotationPath&) const noexcept = default;
    [[nodiscard]] bool operator==(const CoreAnnotationPath&) const noexcept = default;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreAnnotationPath[steps=[Step[kind=VALUE, index=0]]]".
    [[nodiscard]] std::string toString() const;

private:
    std::vector<Step> steps_;
};

[[nodiscard]] std::string_view name(CoreAnnotationPath::Kind kind) noexcept;

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::CoreAnnotationPath> {
    std::size_t operator()(const vesk::core::CoreAnnotationPath& path) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(path.hashCode()));
    }
};

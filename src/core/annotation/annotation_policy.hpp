#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/nominal_type_key.hpp"
#include "coordinates/annotation_enums.hpp"

namespace vesk::core {

using coordinates::AnnotationRetention;
using coordinates::AnnotationTarget;

// What an annotation declaration allows.
class CoreAnnotationPolicy {
public:
    // `targets` is a set: kept in ascending ordinal order, each target once, so
    // that equal sets compare equal and print alike.
    CoreAnnotationPolicy(std::vector<AnnotationTarget> targets, AnnotationRetention retention, bool repeatable,
                         bool inherited);

    // The policy that the marker interfaces of package "std.annotation" of module
    // "std" give, out of every interface an annotation declaration reaches (its
    // conformances and all their ancestors); other interfaces are ignored. A
    // declaration must reach exactly one retention interface: none or several
    // fail with the argument error "annotation declaration must reach exactly one
    // retention interface".
    [[nodiscard]] static CoreAnnotationPolicy fromMarkerInterfaces(std::span<const CoreNominalTypeKey> reached);

    [[nodiscard]] const std::vector<AnnotationTarget>& targets() const noexcept { return targets_; }
    [[nodiscard]] bool allows(AnnotationTarget target) const noexcept;
    [[nodiscard]] AnnotationRetention retention() const noexcept { return retention_; }
    [[nodiscard]] bool repeatable() const noexcept { return repeatable_; }
    [[nodiscard]] bool inherited() const noexcept { return inherited_; }

    [[nodiscard]] bool operator==(const CoreAnnotationPolicy&) const noexcept = default;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreAnnotationPolicy[targets=[FIELD, PARAMETER], retention=SOURCE,
    // repeatable=false, inherited=false]", targets ascending.
    [[nodiscard]] std::string toString() const;

private:
    std::vector<AnnotationTarget> targets_;
    AnnotationRetention retention_;
    bool repeatable_;
    bool inherited_;
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::CoreAnnotationPolicy> {
    std::size_t operator()(const vesk::core::CoreAnnotationPolicy& policy) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(policy.hashCode()));
    }
};

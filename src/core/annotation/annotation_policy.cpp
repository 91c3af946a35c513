/*
 * Derives an annotation declaration's policy from the marker interfaces it reaches: where it may
 * be applied, how long it is kept, and whether it is repeatable or inherited.
 * `fromMarkerInterfaces` filters the keys by module and package, sorts them by name into targets,
 * retentions and flags, and insists on one retention. The constructor then puts the targets in a
 * canonical order, on which `allows` and `hashCode` rely.
 */
#include "core/annotation/annotation_policy.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/failure.hpp"
#include "core/component.hpp"

namespace vesk::core {
namespace {

// A key must match both names to count as a marker; an interface called "TypeTarget" in another
// package is ignored.
constexpr std::string_view markerModule = "std";
constexpr std::string_view markerPackage = "std.annotation";

constexpr std::array<std::pair<std::string_view, AnnotationTarget>, 7> targetMarkers{{
    {"PackageTarget", AnnotationTarget::PACKAGE},
    {"TypeTarget", AnnotationTarget::TYPE},
    {"FieldTarget", AnnotationTarget::FIELD},
    {"ConstructorTarget", AnnotationTarget::CONSTRUCTOR},
    {"FunctionTarget", AnnotationTarget::FUNCTION},
    {"ParameterTarget", AnnotationTarget::PARAMETER},
    {"LocalTarget", AnnotationTarget::LOCAL},
}};

constexpr std::array<std::pair<std::string_view, AnnotationRetention>, 3> retentionMarkers{{
    {"RuntimeRetention", AnnotationRetention::RUNTIME},
    {"BinaryRetention", AnnotationRetention::BINARY},
    {"SourceRetention", AnnotationRetention::SOURCE},
}};

// Finds the constant for an exact, case-sensitive name by scanning the table; an unknown name
// gives no value, which lets the caller try the next table.
template <typename Value, std::size_t N>
std::optional<Value> markerValue(const std::array<std::pair<std::string_view, Value>, N>& markers,
                                 std::string_view name) {
    for (const auto& [markerName, value] : markers) {
        if (markerName == name) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

CoreAnnotationPolicy::CoreAnnotationPolicy(std::vector<AnnotationTarget> targets, AnnotationRetention retention,
                                           bool repeatable, bool inherited)
    : targets_(std::move(targets)), retention_(retention), repeatable_(repeatable), inherited_(inherited) {
    // Sorting must come first, since `std::unique` drops only adjacent duplicates: FUNCTION, TYPE,
    // FUNCTION becomes TYPE, FUNCTION.
    std::sort(targets_.begin(), targets_.end());
    targets_.erase(std::unique(targets_.begin(), targets_.end()), targets_.end());
}

CoreAnnotationPolicy CoreAnnotationPolicy::fromMarkerInterfaces(std::span<const CoreNominalTypeKey> reached) {
    std::vector<AnnotationTarget> targets;
    std::vector<AnnotationRetention> retentions;
    bool repeatable = false;
    bool inherited = false;
    for (const CoreNominalTypeKey& key : reached) {
        // The module's version is not compared, so markers from any version of the module count.
        if (key.module().name() != markerModule || key.packageName() != markerPackage) {
            continue;
        }
        if (const auto target = markerValue(targetMarkers, key.name())) {
            targets.push_back(*target);
        } else if (const auto retention = markerValue(retentionMarkers, key.name())) {
            retentions.push_back(*retention);
        } else if (key.name() == "RepeatableAnnotation") {
            repeatable = true;
        } else if (key.name() == "InheritedAnnotation") {
            inherited = true;
        }
    }
    // The same interface reached along two paths counts once.
    std::sort(retentions.begin(), retentions.end());
    retentions.erase(std::unique(retentions.begin(), retentions.end()), retentions.end());
    // Fails both for no retention and for two different ones, such as RUNTIME with BINARY. Targets
    // have no such check: with none reached, `allows` is false for every target.
    if (retentions.size() != 1) {
        throw base::ArgumentError(std::string("annotation declaration must reach exactly one retention interface"));
    }
    return {std::move(targets), retentions.front(), repeatable, inherited};
}

bool CoreAnnotationPolicy::allows(AnnotationTarget target) const noexcept {
    // Binary search needs the ascending order set up by the constructor.
    return std::binary_search(targets_.begin(), targets_.end(), target);
}

std::int32_t CoreAnnotationPolicy::hashCode() const noexcept {
    // Hashing the sorted, duplicate-free targets makes the result independent of the order in
    // which the markers were reached.
    std::int32_t hash = component::hash(targets_);
    hash = base::hashCombine(hash, component::hash(retention_));
    hash = base::hashCombine(hash, component::hash(repeatable_));
    return base::hashCombine(hash, component::hash(inherited_));
}

std::string CoreAnnotationPolicy::toString() const {
    return base::RecordText("CoreAnnotationPolicy")
        .field("targets", targets_)
        .field("retention", retention_)
        .field("repeatable", repeatable_)
        .field("inherited", inherited_)
        .str();
}

}  // namespace vesk::core

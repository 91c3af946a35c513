/*
 * Builds, hashes and prints paths of checked steps; extending a path copies it, so paths already
 * handed out stay as they are.
 */
#include "core/annotation/annotation_path.hpp"

#include <array>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"

namespace vesk::core {

std::string_view name(CoreAnnotationPath::Kind kind) noexcept {
    // The same macro list generates the enum and this array, which keeps each ordinal on its own
    // name.
    constexpr std::array names{VESK_CORE_ANNOTATION_PATH_KINDS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(kind)];
}

CoreAnnotationPath::Step::Step(Kind kind, std::int32_t index) : kind_(kind), index_(index) {
    if (index < 0) {
        throw base::ArgumentError(std::string("annotation path index must not be negative"));
    }
}

std::int32_t CoreAnnotationPath::Step::hashCode() const noexcept {
    // VALUE has ordinal 4, so the step (VALUE, 2) hashes to 31 * 4 + 2 = 126.
    return base::hashCombine(base::hashCombine(0, static_cast<std::int32_t>(kind_)), index_);
}

std::string CoreAnnotationPath::Step::toString() const {
    return base::RecordText("Step").field("kind", kind_).field("index", index_).str();
}

CoreAnnotationPath CoreAnnotationPath::child(Kind kind, std::int32_t index) const {
    // Made first, so a negative index throws before any step is copied.
    const Step step(kind, index);
    std::vector<Step> steps;
    steps.reserve(steps_.size() + 1);
    steps.insert(steps.end(), steps_.begin(), steps_.end());
    steps.push_back(step);
    return CoreAnnotationPath(std::move(steps));
}

std::int32_t CoreAnnotationPath::hashCode() const noexcept {
    // Starting from 1, the empty path hashes to 1 and the single step (VALUE, 0) to 31 + 124 =
    // 155.
    std::int32_t hash = 1;
    for (const Step& step : steps_) {
        hash = base::hashCombine(hash, step.hashCode());
    }
    return hash;
}

std::string CoreAnnotationPath::toString() const {
    return base::RecordText("CoreAnnotationPath").field("steps", steps_).str();
}

}  // namespace vesk::core

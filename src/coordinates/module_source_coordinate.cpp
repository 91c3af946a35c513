/*
 * Orders, hashes and prints a source file's identity by handing the module part to
 * `ModuleCoordinate` and treating the path as text, so a change to the module's order or hash
 * carries over to this type.
 */
#include "coordinates/module_source_coordinate.hpp"

#include <utility>

#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::coordinates {

ModuleSourceCoordinate::ModuleSourceCoordinate(ModuleCoordinate module, std::string relativePath)
    : module_(std::move(module)), relativePath_(std::move(relativePath)) {}

std::strong_ordering ModuleSourceCoordinate::operator<=>(const ModuleSourceCoordinate& other) const noexcept {
    if (const auto byModule = module_ <=> other.module_; byModule != 0) {
        return byModule;
    }
    // Reached only for equal modules. The comparison returns a plain int whose sign is mapped to
    // an ordering, with zero meaning the same file.
    const int byPath = base::compareUtf16(relativePath_, other.relativePath_);
    return byPath < 0 ? std::strong_ordering::less
                      : (byPath > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

std::int32_t ModuleSourceCoordinate::hashCode() const noexcept {
    return base::hashCombine(module_.hashCode(), base::stringHash(relativePath_));
}

std::string ModuleSourceCoordinate::toString() const {
    return base::RecordText("ModuleSourceCoordinate").field("module", module_).field("relativePath", relativePath_).str();
}

}  // namespace vesk::coordinates

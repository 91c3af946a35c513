/*
 * Orders, hashes and prints a module's name and version, the same two fields the defaulted
 * equality compares, so equal coordinates share a hash.
 */
#include "coordinates/module_coordinate.hpp"

#include <utility>

#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::coordinates {

ModuleCoordinate::ModuleCoordinate(std::string name, std::int32_t version)
    : name_(std::move(name)), version_(version) {}

std::strong_ordering ModuleCoordinate::operator<=>(const ModuleCoordinate& other) const noexcept {
    // Only the sign of the name comparison counts, and versions decide only between equal names:
    // ("std", 2) sorts before ("ui", 1).
    if (const int byName = base::compareUtf16(name_, other.name_); byName != 0) {
        return byName < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return version_ <=> other.version_;
}

std::int32_t ModuleCoordinate::hashCode() const noexcept {
    return base::hashCombine(base::stringHash(name_), version_);
}

std::string ModuleCoordinate::toString() const {
    return base::RecordText("ModuleCoordinate").field("name", name_).field("version", version_).str();
}

}  // namespace vesk::coordinates

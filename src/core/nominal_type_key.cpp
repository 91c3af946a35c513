/*
 * Builds, hashes and prints the nominal identity of a user type, which equality compares part by
 * part together with its presence.
 */
#include "core/nominal_type_key.hpp"

#include <utility>

#include "base/record_text.hpp"
#include "core/component.hpp"

namespace vesk::core {

// Checks none of the parts, so a key built here counts as present even with an empty name.
CoreNominalTypeKey::CoreNominalTypeKey(coordinates::ModuleCoordinate module, std::string packageName, std::string name,
                                       CoreVisibility visibility, std::optional<std::string> privateSourcePath)
    : module_(std::move(module)),
      packageName_(std::move(packageName)),
      name_(std::move(name)),
      visibility_(visibility),
      privateSourcePath_(std::move(privateSourcePath)),
      present_(true) {}

// Leaves out the module and the source path, so two unequal keys can share one result.
std::string CoreNominalTypeKey::qualifiedName() const {
    return packageName_.empty() ? name_ : packageName_ + "." + name_;
}

// Skips present_, which equality does compare: equal keys still hash alike, and an absent key
// hashes its default parts.
std::int32_t CoreNominalTypeKey::hashCode() const noexcept {
    std::int32_t hash = module_.hashCode();
    hash = base::hashCombine(hash, component::hash(packageName_));
    hash = base::hashCombine(hash, component::hash(name_));
    hash = base::hashCombine(hash, component::hash(visibility_));
    return base::hashCombine(hash, component::hash(privateSourcePath_));
}

std::string CoreNominalTypeKey::toString() const {
    if (!present_) {
        return "null";
    }
    return base::RecordText("CoreNominalTypeKey")
        .field("module", module_)
        .field("packageName", packageName_)
        .field("name", name_)
        .field("visibility", visibility_)
        .field("privateSourcePath", privateSourcePath_)
        .str();
}

}  // namespace vesk::core

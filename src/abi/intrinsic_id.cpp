/*
 * Resolves an exact, case-sensitive name to its intrinsic id through an index built at compile
 * time; an unknown name throws.
 */
#include "abi/intrinsic_id.hpp"

#include <string>

#include "base/failure.hpp"

namespace vesk::abi {
namespace {

constexpr base::detail::NameIndex<IntrinsicId, intrinsicIdCount> intrinsicIdIndex(detail::intrinsicIdNames);
// Two equal names stop the build here.
static_assert(intrinsicIdIndex.namesAreDistinct());

}  // namespace

IntrinsicId intrinsicIdByName(std::string_view name) {
    if (const auto id = intrinsicIdIndex.find(name)) {
        return *id;
    }
    throw base::ArgumentError("unknown intrinsic id " + std::string(name));
}

}  // namespace vesk::abi

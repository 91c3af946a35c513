#include "truffle/objects/field_key.hpp"

#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::truffle::RuntimeValues {

FieldKey::FieldKey(core::DefinitionId owner, std::string name) noexcept
    : owner_(owner), name_(std::move(name)), hash_(base::hashCombine(owner_.hashCode(), base::stringHash(name_))) {}

std::string FieldKey::toString() const { return base::RecordText("FieldKey").field("owner", owner_).field("name", name_).str(); }

}  // namespace vesk::truffle::RuntimeValues

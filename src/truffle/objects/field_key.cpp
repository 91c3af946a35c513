/*
 * Builds the shared record behind a field key, hashing owner and name once, and renders the key as
 * text.
 */
#include "truffle/objects/field_key.hpp"

#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::truffle::RuntimeValues {

FieldKey::FieldKey(core::DefinitionId owner, std::string name) {
    // Hash first: the next statement moves `name` away.
    const std::int32_t hash = base::hashCombine(owner.hashCode(), base::stringHash(name));
    parts_ = std::make_shared<const Parts>(Parts{owner, std::move(name), hash});
}

std::string FieldKey::toString() const { return base::RecordText("FieldKey").field("owner", owner()).field("name", name()).str(); }

}  // namespace vesk::truffle::RuntimeValues

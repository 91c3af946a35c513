#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/content_hash.hpp"
#include "core/definition_id.hpp"

namespace vesk::truffle::RuntimeValues {

// The key of one stored field: the declaring type and the field name. A field
// inherited by many types has one key in all of them. It keys an object's
// cells, configured values, field observations and migration.
//
// The hash is computed once, when the key is made: field views look keys up
// on every keyed read and write.
class FieldKey {
public:
    FieldKey(core::DefinitionId owner, std::string name);
    // Copies share one record, so a key compared with a copy of itself (a
    // node's key with its layout's) is found equal by address. Moves copy: a
    // key is never left without its record.
    FieldKey(const FieldKey&) = default;
    FieldKey& operator=(const FieldKey&) = default;
    ~FieldKey() = default;

    [[nodiscard]] const core::DefinitionId& owner() const noexcept { return parts_->owner; }
    [[nodiscard]] const std::string& name() const noexcept { return parts_->name; }
    // The shared record first, then the hash: unequal keys seldom share it.
    // Keys made apart compare the owner's digest and the name inline (a
    // constant-size digest comparison and a word loop) rather than through
    // two library calls.
    [[nodiscard]] bool operator==(const FieldKey& other) const noexcept {
        return parts_ == other.parts_ || (hashCode() == other.hashCode() && sameParts(*other.parts_));
    }
    // 31 * owner hash + name hash.
    [[nodiscard]] std::int32_t hashCode() const noexcept { return parts_->hash; }
    // "FieldKey[owner=<definition id text>, name=<name>]", the field part of
    // the object and migration messages.
    [[nodiscard]] std::string toString() const;

private:
    struct Parts {
        core::DefinitionId owner;
        std::string name;
        std::int32_t hash;
    };

    [[nodiscard]] bool sameParts(const Parts& other) const noexcept {
        const Parts& own = *parts_;
        return own.owner.memberIndex() == other.owner.memberIndex() &&
               std::memcmp(own.owner.group().hash().bytes().data(), other.owner.group().hash().bytes().data(),
                           core::ContentHash::size) == 0 &&
               sameName(own.name, other.name);
    }
    [[nodiscard]] static bool sameName(const std::string& left, const std::string& right) noexcept {
        const std::size_t size = left.size();
        if (size != right.size()) {
            return false;
        }
        std::size_t at = 0;
        for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
            std::uint64_t leftWord = 0;
            std::uint64_t rightWord = 0;
            std::memcpy(&leftWord, left.data() + at, sizeof leftWord);
            std::memcpy(&rightWord, right.data() + at, sizeof rightWord);
            if (leftWord != rightWord) {
                return false;
            }
        }
        for (; at < size; ++at) {
            if (left[at] != right[at]) {
                return false;
            }
        }
        return true;
    }

    std::shared_ptr<const Parts> parts_;
};

}  // namespace vesk::truffle::RuntimeValues

template <>
struct std::hash<vesk::truffle::RuntimeValues::FieldKey> {
    std::size_t operator()(const vesk::truffle::RuntimeValues::FieldKey& key) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(key.hashCode()));
    }
};

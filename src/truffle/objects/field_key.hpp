#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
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
    FieldKey(core::DefinitionId owner, std::string name) noexcept;

    [[nodiscard]] const core::DefinitionId& owner() const noexcept { return owner_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    // The hash first: unequal keys seldom share it. Field access compares a
    // key on every positional read and write, nearly always with an equal
    // one, so the owner's digest and the name are compared inline (a
    // constant-size digest comparison and a word loop) rather than through
    // two library calls, which cost a field read a quarter of its time.
    [[nodiscard]] bool operator==(const FieldKey& other) const noexcept {
        return hash_ == other.hash_ && owner_.memberIndex() == other.owner_.memberIndex() &&
               std::memcmp(owner_.group().hash().bytes().data(), other.owner_.group().hash().bytes().data(),
                           core::ContentHash::size) == 0 &&
               sameName(other.name_);
    }
    // 31 * owner hash + name hash.
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    // "FieldKey[owner=<definition id text>, name=<name>]", the field part of
    // the object and migration messages.
    [[nodiscard]] std::string toString() const;

private:
    [[nodiscard]] bool sameName(const std::string& other) const noexcept {
        const std::size_t size = name_.size();
        if (size != other.size()) {
            return false;
        }
        const char* left = name_.data();
        const char* right = other.data();
        std::size_t at = 0;
        for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
            std::uint64_t leftWord = 0;
            std::uint64_t rightWord = 0;
            std::memcpy(&leftWord, left + at, sizeof leftWord);
            std::memcpy(&rightWord, right + at, sizeof rightWord);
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

    core::DefinitionId owner_;
    std::string name_;
    std::int32_t hash_;
};

}  // namespace vesk::truffle::RuntimeValues

template <>
struct std::hash<vesk::truffle::RuntimeValues::FieldKey> {
    std::size_t operator()(const vesk::truffle::RuntimeValues::FieldKey& key) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(key.hashCode()));
    }
};

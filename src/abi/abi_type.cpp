/*
 * Implements the value type for built-in contract types: construction, a nullable copy, hashing
 * and a record-style text, plus the names of its two enums. An AbiType owns its strings and its
 * nested arguments, so copies are independent of each other.
 */
#include "abi/abi_type.hpp"

#include <utility>

#include "base/component.hpp"
#include "base/record_text.hpp"

namespace vesk::abi {

AbiType::AbiType(Kind kind, std::string identity, std::string name, std::vector<AbiType> arguments,
                 Category category, bool nullable)
    : kind_(kind),
      identity_(std::move(identity)),
      name_(std::move(name)),
      arguments_(std::move(arguments)),
      category_(category),
      nullable_(nullable) {}

// Leaves this object alone and copies the other five fields; a type that is already nullable gives
// an equal copy.
AbiType AbiType::asNullable() const {
    return AbiType(kind_, identity_, name_, arguments_, category_, true);
}

std::int32_t AbiType::hashCode() const {
    // Takes the same six fields that the defaulted operator== compares, so equal types hash alike.
    return base::component::recordHash(kind_, identity_, name_, arguments_, category_, nullable_);
}

std::string AbiType::toString() const {
    return base::RecordText("AbiType")
        .field("kind", kind_)
        .field("identity", identity_)
        .field("name", name_)
        .field("arguments", arguments_)
        .field("category", category_)
        .field("nullable", nullable_)
        .str();
}

std::string_view name(AbiType::Kind kind) noexcept {
    switch (kind) {
        case AbiType::Kind::DECLARED:
            return "DECLARED";
        case AbiType::Kind::TYPE_PARAMETER:
            return "TYPE_PARAMETER";
        case AbiType::Kind::REFERENCE:
            return "REFERENCE";
        case AbiType::Kind::VOID:
            return "VOID";
        case AbiType::Kind::NULL_TYPE:
            // Here the text differs from the enumerator, which cannot be called NULL because that
            // is a standard macro.
            return "NULL";
        case AbiType::Kind::ERROR:
            return "ERROR";
        case AbiType::Kind::EXISTENTIAL:
            return "EXISTENTIAL";
    }
    // Reached only by a value outside the enumerators; the result is then an empty view.
    return {};
}

std::string_view name(AbiType::Category category) noexcept {
    switch (category) {
        case AbiType::Category::VALUE:
            return "VALUE";
        case AbiType::Category::IDENTITY:
            return "IDENTITY";
        case AbiType::Category::POLYMORPHIC:
            return "POLYMORPHIC";
        case AbiType::Category::DYNAMIC:
            return "DYNAMIC";
        case AbiType::Category::VOID:
            return "VOID";
    }
    return {};
}

}  // namespace vesk::abi

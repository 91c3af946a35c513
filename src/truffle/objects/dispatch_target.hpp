#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "abi/intrinsic_id.hpp"
#include "base/family.hpp"
#include "base/named_constants.hpp"
#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle::RuntimeValues {

#define VESK_DISPATCH_TARGET_KINDS(X) X(Callable) X(HostMethod) X(Intrinsic)

// What a dispatch slot leads to on one receiver type: Vesk code, a host
// method of a generated application class, or an intrinsic operation.
// Immutable records, shared; they compare component by component.
class DispatchTarget {
public:
    enum class Kind : std::uint8_t { VESK_DISPATCH_TARGET_KINDS(VESK_CONSTANT) };
    class Callable;
    class HostMethod;
    class Intrinsic;

    DispatchTarget(const DispatchTarget&) = delete;
    DispatchTarget& operator=(const DispatchTarget&) = delete;
    virtual ~DispatchTarget() = default;

    VESK_FAMILY_BASE(Kind, kind, "dispatch target")

    [[nodiscard]] friend bool operator==(const DispatchTarget& left, const DispatchTarget& right) {
        return &left == &right || (left.kind_ == right.kind_ && left.equalsSameKind(right));
    }
    [[nodiscard]] virtual std::int32_t hashCode() const = 0;
    [[nodiscard]] virtual std::string toString() const = 0;

protected:
    explicit DispatchTarget(Kind kind) noexcept : kind_(kind) {}
    // `other` has the receiver's kind.
    [[nodiscard]] virtual bool equalsSameKind(const DispatchTarget& other) const = 0;

private:
    const Kind kind_;
};

VESK_NAME_FUNCTION(DispatchTarget::Kind, VESK_DISPATCH_TARGET_KINDS)
#undef VESK_DISPATCH_TARGET_KINDS

using DispatchTargetPtr = std::shared_ptr<const DispatchTarget>;

// Vesk code. The templates say how the owner's type arguments follow from the
// receiver's type: template i with the receiver's type argument j in place of
// type parameter j (when specialized), else the receiver's arguments as they are.
class DispatchTarget::Callable final : public DispatchTarget {
    struct Token {
        explicit Token() = default;
    };

public:
    VESK_FAMILY_MEMBER(Kind::Callable)

    // A missing target fails with "target", a missing template without message.
    // The target is a handle: the prepared program owns every root (a table
    // holding roots would make the roots' trees own the table that owns them).
    [[nodiscard]] static std::shared_ptr<const Callable> make(CallTargetHandlePtr target,
                                                              std::vector<core::CoreTypePtr> receiverTypeArguments,
                                                              bool specializedReceiverTypeArguments);
    Callable(Token, CallTargetHandlePtr target, std::vector<core::CoreTypePtr> receiverTypeArguments,
             bool specializedReceiverTypeArguments) noexcept;

    [[nodiscard]] const CallTargetHandle& target() const noexcept { return *target_; }
    [[nodiscard]] const std::vector<core::CoreTypePtr>& receiverTypeArguments() const noexcept {
        return receiverTypeArguments_;
    }
    [[nodiscard]] bool specializedReceiverTypeArguments() const noexcept { return specializedReceiverTypeArguments_; }

    [[nodiscard]] std::int32_t hashCode() const override;
    // "Callable[target=<root name>, receiverTypeArguments=[...], specializedReceiverTypeArguments=true]".
    [[nodiscard]] std::string toString() const override;

private:
    // The target by identity (a call target has no value equality).
    [[nodiscard]] bool equalsSameKind(const DispatchTarget& other) const override;

    const CallTargetHandlePtr target_;
    const std::vector<core::CoreTypePtr> receiverTypeArguments_;
    const bool specializedReceiverTypeArguments_;
};

// A host method of a generated application class, reached through the host bridge.
class DispatchTarget::HostMethod final : public DispatchTarget {
    struct Token {
        explicit Token() = default;
    };

public:
    VESK_FAMILY_MEMBER(Kind::HostMethod)

    [[nodiscard]] static std::shared_ptr<const HostMethod> make(const core::DefinitionId& definition);
    HostMethod(Token, const core::DefinitionId& definition) noexcept
        : DispatchTarget(staticKind), definition_(definition) {}

    [[nodiscard]] const core::DefinitionId& definition() const noexcept { return definition_; }

    [[nodiscard]] std::int32_t hashCode() const override { return definition_.hashCode(); }
    // "HostMethod[definition=<definition id text>]".
    [[nodiscard]] std::string toString() const override;

private:
    [[nodiscard]] bool equalsSameKind(const DispatchTarget& other) const override;

    const core::DefinitionId definition_;
};

// An intrinsic operation of the standard library.
class DispatchTarget::Intrinsic final : public DispatchTarget {
    struct Token {
        explicit Token() = default;
    };

public:
    VESK_FAMILY_MEMBER(Kind::Intrinsic)

    // A missing operation fails with "operation".
    [[nodiscard]] static std::shared_ptr<const Intrinsic> make(abi::IntrinsicId intrinsic,
                                                               IntrinsicOperationPtr operation);
    Intrinsic(Token, abi::IntrinsicId intrinsic, IntrinsicOperationPtr operation) noexcept
        : DispatchTarget(staticKind), intrinsic_(intrinsic), operation_(std::move(operation)) {}

    [[nodiscard]] abi::IntrinsicId intrinsic() const noexcept { return intrinsic_; }
    [[nodiscard]] const IntrinsicOperation& operation() const noexcept { return *operation_; }

    [[nodiscard]] std::int32_t hashCode() const override;
    // "Intrinsic[intrinsic=LIST_ITERATOR, operation=IntrinsicOperation]": an
    // operation has no text of its own.
    [[nodiscard]] std::string toString() const override;

private:
    // The operation by identity.
    [[nodiscard]] bool equalsSameKind(const DispatchTarget& other) const override;

    const abi::IntrinsicId intrinsic_;
    const IntrinsicOperationPtr operation_;
};

// A dispatch slot (the declared method's or requirement's definition) as a
// table key, with its hash computed once: a definition id hashes its 32
// content bytes, which the table would otherwise do on every probe and for
// every entry it steps over.
class DispatchSlot {
public:
    // Implicit: tables are written and probed with definition ids.
    DispatchSlot(const core::DefinitionId& definition) noexcept  // NOLINT(google-explicit-constructor)
        : definition_(definition), hash_(definition.hashCode()) {}

    [[nodiscard]] const core::DefinitionId& definition() const noexcept { return definition_; }
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    // The hash, the member index, then the group's digest word by word: a
    // method table probe compares one slot per call, nearly always with an
    // equal one, and the digest's library comparison cost a dispatched call
    // a tenth of its time.
    [[nodiscard]] bool operator==(const DispatchSlot& other) const noexcept {
        return hash_ == other.hash_ && definition_.memberIndex() == other.definition_.memberIndex() &&
               sameDigest(definition_.group().hash().bytes(), other.definition_.group().hash().bytes());
    }

private:
    [[nodiscard]] static bool sameDigest(const core::ContentHash::Bytes& left,
                                         const core::ContentHash::Bytes& right) noexcept {
        static_assert(core::ContentHash::size % sizeof(std::uint64_t) == 0);
        std::uint64_t difference = 0;
        for (std::size_t at = 0; at < core::ContentHash::size; at += sizeof(std::uint64_t)) {
            std::uint64_t leftWord = 0;
            std::uint64_t rightWord = 0;
            std::memcpy(&leftWord, left.data() + at, sizeof leftWord);
            std::memcpy(&rightWord, right.data() + at, sizeof rightWord);
            difference |= leftWord ^ rightWord;
        }
        return difference == 0;
    }

    core::DefinitionId definition_;
    std::int32_t hash_;
};

struct DispatchSlotHash {
    [[nodiscard]] std::size_t operator()(const DispatchSlot& slot) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(slot.hashCode()));
    }
};

// A method table: dispatch slot to its target.
using DispatchTable = std::unordered_map<DispatchSlot, DispatchTargetPtr, DispatchSlotHash>;

// Equality of two tables entry by entry, targets by value.
[[nodiscard]] bool equalTables(const DispatchTable& left, const DispatchTable& right);
// The sum over the entries of (slot hash ^ target hash).
[[nodiscard]] std::int32_t tableHash(const DispatchTable& table);
// "{<slot>=<target>, ...}", slots in order.
[[nodiscard]] std::string tableText(const DispatchTable& table);

// Dispatch for builtin receivers: the builtin type id text ("std.core.List")
// to that type's method table. The program's one table, shared by every
// dispatch node of its tree.
using BuiltinDispatch = std::unordered_map<std::string, DispatchTable>;
using BuiltinDispatchPtr = std::shared_ptr<const BuiltinDispatch>;

// The iteration entries of the builtin table: each container's iterator
// intrinsic under the iterator requirement (List LIST_ITERATOR, Array
// ARRAY_ITERATOR, Map, Set, Stack, Queue, Deque, Range likewise) and
// ITERATOR_HAS_NEXT and ITERATOR_NEXT under the two requirements of
// std.core.NativeIterator, bound from `intrinsics`.
[[nodiscard]] BuiltinDispatch builtinIterationDispatch(const IntrinsicRegistry& intrinsics,
                                                       const core::DefinitionId& iteratorSlot,
                                                       const core::DefinitionId& hasNextSlot,
                                                       const core::DefinitionId& nextSlot);

}  // namespace vesk::truffle::RuntimeValues

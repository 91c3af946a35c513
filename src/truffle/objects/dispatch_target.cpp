/*
 * Gives the kinds of dispatch target their construction, equality, hash and text, and does the
 * same for whole dispatch tables, which a layout uses for its own comparison and printing.
 * Callables and intrinsics are built through make, which checks the required pointer before the
 * object is constructed. Call targets and intrinsic operations are compared and hashed by address,
 * not by content. The last function builds ready-made tables that lead the iteration slots of
 * built-in types to intrinsics.
 */
#include "truffle/objects/dispatch_target.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/component.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::RuntimeValues {

namespace component = base::component;

std::shared_ptr<const DispatchTarget::Callable> DispatchTarget::Callable::make(
    CallTargetHandlePtr target, std::vector<core::CoreTypePtr> receiverTypeArguments,
    bool specializedReceiverTypeArguments) {
    // The check belongs here because the constructor is noexcept and toString dereferences the
    // target without testing it.
    component::checkPresent(target, "target");
    return std::make_shared<const Callable>(Token(), std::move(target),
                                            component::copyPresent(std::move(receiverTypeArguments)),
                                            specializedReceiverTypeArguments);
}

DispatchTarget::Callable::Callable(Token, CallTargetHandlePtr target,
                                   std::vector<core::CoreTypePtr> receiverTypeArguments,
                                   bool specializedReceiverTypeArguments) noexcept
    : DispatchTarget(staticKind),
      target_(std::move(target)),
      receiverTypeArguments_(std::move(receiverTypeArguments)),
      specializedReceiverTypeArguments_(specializedReceiverTypeArguments) {}

// The cast is unchecked, so the caller must already know that the other target is a Callable too.
// Two handles with the same name but different addresses make the targets unequal.
bool DispatchTarget::Callable::equalsSameKind(const DispatchTarget& other) const {
    const auto& callable = static_cast<const Callable&>(other);
    return target_ == callable.target_ && component::equal(receiverTypeArguments_, callable.receiverTypeArguments_) &&
           specializedReceiverTypeArguments_ == callable.specializedReceiverTypeArguments_;
}

// The handle is hashed by address to match equalsSameKind; hashing its name instead would bring
// nothing, as equal names do not make equal targets.
std::int32_t DispatchTarget::Callable::hashCode() const {
    return component::recordHash(identityHash(target_.get()), receiverTypeArguments_, specializedReceiverTypeArguments_);
}

std::string DispatchTarget::Callable::toString() const {
    return base::RecordText("Callable")
        .field("target", target_->name())
        .field("receiverTypeArguments", component::text(receiverTypeArguments_))
        .field("specializedReceiverTypeArguments", specializedReceiverTypeArguments_)
        .str();
}

std::shared_ptr<const DispatchTarget::HostMethod> DispatchTarget::HostMethod::make(const core::DefinitionId& definition) {
    return std::make_shared<const HostMethod>(Token(), definition);
}

bool DispatchTarget::HostMethod::equalsSameKind(const DispatchTarget& other) const {
    return definition_ == static_cast<const HostMethod&>(other).definition_;
}

std::string DispatchTarget::HostMethod::toString() const {
    return base::RecordText("HostMethod").field("definition", definition_).str();
}

std::shared_ptr<const DispatchTarget::Intrinsic> DispatchTarget::Intrinsic::make(abi::IntrinsicId intrinsic,
                                                                                 IntrinsicOperationPtr operation) {
    component::checkPresent(operation, "operation");
    return std::make_shared<const Intrinsic>(Token(), intrinsic, std::move(operation));
}

// As with Callable, both sides must be of this kind before the cast. The same intrinsic id with a
// different operation object is a different target.
bool DispatchTarget::Intrinsic::equalsSameKind(const DispatchTarget& other) const {
    const auto& intrinsic = static_cast<const Intrinsic&>(other);
    return intrinsic_ == intrinsic.intrinsic_ && operation_ == intrinsic.operation_;
}

std::int32_t DispatchTarget::Intrinsic::hashCode() const {
    return component::recordHash(intrinsic_, identityHash(operation_.get()));
}

std::string DispatchTarget::Intrinsic::toString() const {
    return base::RecordText("Intrinsic").field("intrinsic", intrinsic_).field("operation", "IntrinsicOperation").str();
}

// Equal sizes plus a match for each left slot are enough, because a slot occurs once in a table.
// {a, b} against {a, c} passes the size test and fails when b is not found on the right.
bool equalTables(const DispatchTable& left, const DispatchTable& right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (const auto& [slot, target] : left) {
        const auto found = right.find(slot);
        if (found == right.end() || !component::equal(target, found->second)) {
            return false;
        }
    }
    return true;
}

// A sum does not depend on iteration order, so equal tables hash alike however they were filled.
// Entries with slot and target hashes 5, 3 and 1, 2 give 6 and 3, so 9 either way round. The sum
// is unsigned because it may wrap, which would be undefined for a signed integer.
std::int32_t tableHash(const DispatchTable& table) {
    std::uint32_t sum = 0;
    for (const auto& [slot, target] : table) {
        sum += static_cast<std::uint32_t>(slot.hashCode() ^ component::hash(target));
    }
    return static_cast<std::int32_t>(sum);
}

std::string tableText(const DispatchTable& table) {
    // Pointers are sorted instead of copied entries; they stay valid because the table is not
    // changed meanwhile. Sorting by definition makes the text independent of the table's own
    // order.
    std::vector<const DispatchTable::value_type*> entries;
    entries.reserve(table.size());
    for (const auto& entry : table) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto* left, const auto* right) { return left->first.definition() < right->first.definition(); });
    std::string text = "{";
    for (const auto* entry : entries) {
        // A size above 1 means something already follows the opening brace, so the first entry
        // gets no comma and an empty table prints as "{}".
        text += (text.size() > 1 ? ", " : "") + entry->first.definition().toString() + "=" + component::text(entry->second);
    }
    return text + "}";
}

// The result is keyed by type name, with one dispatch table per type. The three slots come from
// the caller, so these tables answer to the same slots that its iteration calls name.
BuiltinDispatch builtinIterationDispatch(const IntrinsicRegistry& intrinsics, const core::DefinitionId& iteratorSlot,
                                         const core::DefinitionId& hasNextSlot, const core::DefinitionId& nextSlot) {
    using abi::IntrinsicId;
    static constexpr std::array<std::pair<const char*, IntrinsicId>, 8> iterables{{
        {"std.core.List", IntrinsicId::LIST_ITERATOR},
        {"std.core.Array", IntrinsicId::ARRAY_ITERATOR},
        {"std.core.Map", IntrinsicId::MAP_ITERATOR},
        {"std.core.Set", IntrinsicId::SET_ITERATOR},
        {"std.core.Stack", IntrinsicId::STACK_ITERATOR},
        {"std.core.Queue", IntrinsicId::QUEUE_ITERATOR},
        {"std.core.Deque", IntrinsicId::DEQUE_ITERATOR},
        {"std.core.Range", IntrinsicId::RANGE_ITERATOR},
    }};
    // The registry's answer goes through the presence check in Intrinsic::make, so an id without
    // an operation is caught while the tables are built and not at a later call.
    const auto entry = [&](IntrinsicId id) { return DispatchTarget::Intrinsic::make(id, intrinsics.find(id)); };
    BuiltinDispatch dispatch;
    for (const auto& [type, intrinsic] : iterables) {
        // Indexing creates the type's empty table on first use, and the iterator slot is its only
        // entry.
        dispatch[type].emplace(iteratorSlot, entry(intrinsic));
    }
    DispatchTable& iterator = dispatch["std.core.NativeIterator"];
    // The two slots must differ: emplace keeps an existing entry, so with equal slots the next
    // operation would be dropped.
    iterator.emplace(hasNextSlot, entry(IntrinsicId::ITERATOR_HAS_NEXT));
    iterator.emplace(nextSlot, entry(IntrinsicId::ITERATOR_NEXT));
    return dispatch;
}

}  // namespace vesk::truffle::RuntimeValues

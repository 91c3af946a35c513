/*
 * Keeps one shared object for each set of structurally equal core types and answers questions
 * about a type from that object. RuntimeType::of looks the type up in a process-wide table; a type
 * not seen before is first classified by a recursive walk, and the verdict is stored beside it and
 * packed into the returned handle. The factory functions at the end build builtin types and send
 * them down the same path.
 */
#include "truffle/values/runtime_type.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/failure.hpp"

namespace vesk::truffle::RuntimeValues {

namespace {

// Builtin types whose values own no guest value at all.
constexpr std::array<std::string_view, 7> leafTypes = {
    "std.core.Boolean", "std.core.Integer", "std.core.Long",     "std.core.Float",
    "std.core.Double",  "std.core.String",  "std.core.CodePoint",
};
// Builtin containers: they own values of their type arguments and nothing else.
constexpr std::array<std::string_view, 8> containerTypes = {
    "std.core.Array", "std.core.List",  "std.core.Map",   "std.core.Set",
    "std.core.Stack", "std.core.Queue", "std.core.Deque", "std.core.Pair",
};

[[nodiscard]] bool listed(std::span<const std::string_view> ids, const std::string& id) {
    return std::ranges::find(ids, std::string_view(id)) != ids.end();
}

// Whether no value of `type` can own a value of a kind that holds
// references. Anything not known to be free of them (a user type, a
// function, a type parameter, Any) may hold them.
[[nodiscard]] bool holdsNoReferences(const core::CoreType& type) {
    // False is the cautious answer: it only keeps a container under the cycle collector, while a
    // wrong true would hide a possible cycle from it. Map<String, List<Long>> gives true: Map is a
    // listed container, String a leaf, and List<Long> recurses to the leaf Long.
    switch (type.kind()) {
        case core::CoreType::Kind::Declared: {
            const auto& declared = type.as<core::CoreType::Declared>();
            // Must precede the cast below, which is valid for builtin constructors only.
            if (declared.constructor()->kind() != core::CoreTypeConstructor::Kind::Builtin) {
                return false;
            }
            const std::string& id =
                static_cast<const core::CoreTypeConstructor::Builtin&>(*declared.constructor()).id().value();
            // Arguments and nullability play no part here: a nullable Integer is still a leaf.
            if (listed(leafTypes, id)) {
                return true;
            }
            // A container type without its arguments says nothing of its elements.
            return listed(containerTypes, id) && !declared.arguments().empty() &&
                   std::ranges::all_of(declared.arguments(),
                                       [](const core::CoreTypePtr& argument) { return holdsNoReferences(*argument); });
        }
        case core::CoreType::Kind::Special: {
            const auto special = type.as<core::CoreType::Special>().specialKind();
            return special == core::CoreType::SpecialKind::VOID || special == core::CoreType::SpecialKind::NULL_;
        }
        case core::CoreType::Kind::Function:
        case core::CoreType::Kind::Parameter:
        case core::CoreType::Kind::Reference:
            return false;
    }
    return false;
}

// The process's set of interned types, each with whether it holds no
// references (computed once, when first interned). Readers (the common case:
// a type already seen) share the lock.
class TypeTable {
public:
    std::pair<const core::CoreType*, bool> intern(const core::CoreTypePtr& type) {
        {
            // Released before the exclusive lock is taken: a shared_mutex cannot be upgraded, and
            // holding both would deadlock.
            std::shared_lock lock(mutex_);
            if (auto found = types_.find(type); found != types_.end()) {
                // The stored key's pointer, not the caller's: the two may be distinct objects of
                // equal structure, and comparison by pointer needs one fixed choice.
                return {found->first.get(), found->second};
            }
        }
        const bool referenceFree = holdsNoReferences(*type);
        std::unique_lock lock(mutex_);
        // Another thread may have added an equal type between the two locks; try_emplace then
        // keeps that entry, so both threads get the same pointer. The key owns the type and no
        // entry is erased, which lets RuntimeType hold a bare address.
        const auto entry = types_.try_emplace(type, referenceFree).first;
        return {entry->first.get(), entry->second};
    }

private:
    std::shared_mutex mutex_;
    std::unordered_map<core::CoreTypePtr, bool, core::CoreTypeHash, core::CoreTypeEqual> types_;
};

TypeTable& typeTable() {
    static TypeTable table;
    return table;
}

RuntimeType plain(const char* id) {
    return RuntimeTypes::builtin(id, {}, core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL);
}

}  // namespace

RuntimeType RuntimeType::of(const core::CoreTypePtr& type) {
    const auto [interned, referenceFree] = typeTable().intern(base::requirePresent(type, "type"));
    return RuntimeType(interned, referenceFree);
}

bool RuntimeType::isValueType() const noexcept {
    return pointer()->is<core::CoreType::Declared>() &&
           static_cast<const core::CoreType::Declared&>(*pointer()).category() == core::CoreValueCategory::VALUE;
}

const core::BuiltinTypeId* RuntimeType::builtinId() const noexcept {
    if (!pointer()->is<core::CoreType::Declared>()) {
        return nullptr;
    }
    const auto& constructor = static_cast<const core::CoreType::Declared&>(*pointer()).constructor();
    if (constructor->kind() != core::CoreTypeConstructor::Kind::Builtin) {
        return nullptr;
    }
    // Points into the interned type, which the table keeps alive, so the caller need not hold on
    // to anything.
    return &static_cast<const core::CoreTypeConstructor::Builtin&>(*constructor).id();
}

namespace RuntimeTypes {

RuntimeType builtin(const char* id, std::vector<core::CoreTypePtr> arguments, core::CoreValueCategory category,
                    core::CoreNullability nullability) {
    // Each call allocates a new type even when an equal one is already interned; the fresh one is
    // then dropped.
    return RuntimeType::of(
        core::CoreType::Declared::make(core::CoreTypeConstructor::Builtin::make(core::BuiltinTypeId(id)),
                                       std::move(arguments), category, nullability));
}

RuntimeType booleanType() {
    // Interned on the first call only; later calls skip the table and its lock. The other fixed
    // types do the same.
    static const RuntimeType type = plain("std.core.Boolean");
    return type;
}
RuntimeType integerType() {
    static const RuntimeType type = plain("std.core.Integer");
    return type;
}
RuntimeType longType() {
    static const RuntimeType type = plain("std.core.Long");
    return type;
}
RuntimeType floatType() {
    static const RuntimeType type = plain("std.core.Float");
    return type;
}
RuntimeType doubleType() {
    static const RuntimeType type = plain("std.core.Double");
    return type;
}
RuntimeType stringType() {
    static const RuntimeType type = plain("std.core.String");
    return type;
}
RuntimeType codePointType() {
    static const RuntimeType type = plain("std.core.CodePoint");
    return type;
}

RuntimeType nativeIteratorOf(RuntimeType elementType) {
    // NativeIterator is in neither id list, so the result counts as possibly holding references
    // even over Integer.
    return builtin("std.core.NativeIterator", {elementType.shared()}, core::CoreValueCategory::IDENTITY,
                   core::CoreNullability::NON_NULL);
}

}  // namespace RuntimeTypes

}  // namespace vesk::truffle::RuntimeValues

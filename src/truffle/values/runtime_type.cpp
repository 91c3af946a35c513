#include "truffle/values/runtime_type.hpp"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "base/failure.hpp"

namespace vesk::truffle::RuntimeValues {

namespace {

// The process's set of interned types. Readers (the common case: a type
// already seen) share the lock.
class TypeTable {
public:
    const core::CoreType* intern(const core::CoreTypePtr& type) {
        {
            std::shared_lock lock(mutex_);
            if (auto found = types_.find(type); found != types_.end()) {
                return found->get();
            }
        }
        std::unique_lock lock(mutex_);
        return types_.insert(type).first->get();
    }

private:
    std::shared_mutex mutex_;
    std::unordered_set<core::CoreTypePtr, core::CoreTypeHash, core::CoreTypeEqual> types_;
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
    return RuntimeType(typeTable().intern(base::requirePresent(type, "type")));
}

bool RuntimeType::isValueType() const noexcept {
    return type_->is<core::CoreType::Declared>() &&
           static_cast<const core::CoreType::Declared&>(*type_).category() == core::CoreValueCategory::VALUE;
}

const core::BuiltinTypeId* RuntimeType::builtinId() const noexcept {
    if (!type_->is<core::CoreType::Declared>()) {
        return nullptr;
    }
    const auto& constructor = static_cast<const core::CoreType::Declared&>(*type_).constructor();
    if (constructor->kind() != core::CoreTypeConstructor::Kind::Builtin) {
        return nullptr;
    }
    return &static_cast<const core::CoreTypeConstructor::Builtin&>(*constructor).id();
}

namespace RuntimeTypes {

RuntimeType builtin(const char* id, std::vector<core::CoreTypePtr> arguments, core::CoreValueCategory category,
                    core::CoreNullability nullability) {
    return RuntimeType::of(
        core::CoreType::Declared::make(core::CoreTypeConstructor::Builtin::make(core::BuiltinTypeId(id)),
                                       std::move(arguments), category, nullability));
}

RuntimeType booleanType() {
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
    return builtin("std.core.NativeIterator", {elementType.shared()}, core::CoreValueCategory::IDENTITY,
                   core::CoreNullability::NON_NULL);
}

}  // namespace RuntimeTypes

}  // namespace vesk::truffle::RuntimeValues

#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "jvm/boxes.hpp"
#include "jvm/host_class.hpp"
#include "jvm/host_failures.hpp"

namespace vesk::bridge {

// One entry of a call table: reads its values by position, tests and unboxes
// them, performs exactly one host member and returns its result boxed.
// Adapters hold no state, take no lock and catch nothing.
class JavaDirectCall {
public:
    virtual ~JavaDirectCall() = default;
    // `args` may be null: a member that takes no value does not read it.
    [[nodiscard]] virtual jvm::Ref invoke(const std::vector<jvm::Ref>* args) const = 0;
    // The same for a caller that gives exactly the member's values and has
    // tested the receiver (value 0) against `owner` already, failing as it
    // fails: an adapter whose receiver class is `owner` does not test it again.
    [[nodiscard]] virtual jvm::Ref invokeTested(const std::vector<jvm::Ref>& args, const jvm::Class& owner) const {
        static_cast<void>(owner);
        return invoke(&args);
    }
};

// `value` as its C++ face `T`, or null when it is none. An object of a final
// face is told by its dynamic type's tag alone (one compare of the type
// information), without the cast's search of the class graph.
template <typename T>
[[nodiscard]] T* hostCast(jvm::Object& value) noexcept {
    if constexpr (std::is_same_v<T, jvm::Object>) {
        return &value;
    } else if constexpr (std::is_final_v<T>) {
        return typeid(value) == typeid(T) ? static_cast<T*>(&value) : nullptr;
    } else {
        return dynamic_cast<T*>(&value);
    }
}

// The reads an adapter makes, in the order the contract fixes: value i is
// read, tested and unboxed before value i+1.
class DirectCallArgs {
public:
    // Fails with a missing-value error when the member takes values (`count`
    // at least 1) and `args` is null.
    DirectCallArgs(const std::vector<jvm::Ref>* args, std::size_t count);
    // The values of `invokeTested`, their receiver tested against `owner`.
    DirectCallArgs(const std::vector<jvm::Ref>& args, const jvm::Class& owner) noexcept
        : args_(&args), testedOwner_(&owner) {}

    // Value i tested against `declared` (none passes; no test for the root
    // class), as the C++ face `T` of that class.
    template <typename T>
    [[nodiscard]] std::shared_ptr<T> reference(std::size_t i, const jvm::Class& declared) const {
        T* const typed = borrowed<T>(i, declared);
        return typed != nullptr ? std::shared_ptr<T>(at(i), typed) : nullptr;
    }

    // The same test, the value borrowed from the caller's array, which holds
    // it for the call: a receiver read takes no reference count.
    template <typename T>
    [[nodiscard]] T* borrowed(std::size_t i, const jvm::Class& declared) const {
        const jvm::Ref& value = at(i);
        if (!value) {
            return nullptr;
        }
        T* typed = hostCast<T>(*value);
        const bool tested = i == 0 && testedOwner_ == &declared;
        if (!tested && (declared.superclass() || declared.isInterface()) && !declared.isInstance(value.get())) {
            typed = nullptr;
        }
        if (!typed) {
            throw jvm::castFailure(value->hostClass().typeName(), declared.typeName());
        }
        return typed;
    }

    // Exactly a Boolean, Integer, Double, Long or Character box: no widening;
    // none fails with a missing-value error.
    [[nodiscard]] bool booleanValue(std::size_t i) const;
    [[nodiscard]] std::int32_t intValue(std::size_t i) const;
    [[nodiscard]] double doubleValue(std::size_t i) const;
    [[nodiscard]] std::int64_t longValue(std::size_t i) const;
    [[nodiscard]] char16_t charValue(std::size_t i) const;

private:
    [[nodiscard]] const jvm::Ref& at(std::size_t i) const {
        if (args_->size() <= i) [[unlikely]] {
            outOfRange(i);
        }
        return (*args_)[i];
    }
    [[noreturn]] void outOfRange(std::size_t i) const;

    const std::vector<jvm::Ref>* args_;
    const jvm::Class* testedOwner_ = nullptr;
};

// A generated adapter: `Adapter::call` reads its `count` values through the
// reads either entry gives it and performs the member.
template <typename Adapter, std::size_t count>
class TableCall : public JavaDirectCall {
public:
    [[nodiscard]] jvm::Ref invoke(const std::vector<jvm::Ref>* args) const final {
        return Adapter::call(DirectCallArgs(args, count));
    }
    [[nodiscard]] jvm::Ref invokeTested(const std::vector<jvm::Ref>& args, const jvm::Class& owner) const final {
        return Adapter::call(DirectCallArgs(args, owner));
    }
};

// The receiver of an instance member, checked after all values were taken.
template <typename T>
[[nodiscard]] T& receiver(T* value) {
    if (!value) {
        throw base::MissingValueError();
    }
    return *value;
}
template <typename T>
[[nodiscard]] T& receiver(const std::shared_ptr<T>& value) {
    return receiver(value.get());
}

// Result boxes: the shared Boolean boxes, the shared small Integer boxes.
[[nodiscard]] inline jvm::Ref boxResult(bool value) { return jvm::Boolean::of(value); }
[[nodiscard]] inline jvm::Ref boxResult(std::int32_t value) { return jvm::integerOf(value); }
[[nodiscard]] inline jvm::Ref boxResult(double value) { return jvm::Double::of(value); }

}  // namespace vesk::bridge

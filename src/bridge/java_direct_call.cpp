/*
 * Supplies the out-of-line half of the argument reads that call table adapters make: the
 * constructor's null check, the index failure and the unboxing of primitive values. A read goes
 * through `at` for the bounds check, then through `exactBox` for the missing-value and class
 * checks, and hands back a plain C++ value.
 */
#include "bridge/java_direct_call.hpp"

#include "jvm/library.hpp"

namespace vesk::bridge {
namespace {

template <typename Box>
const Box& exactBox(const jvm::Ref& value, const jvm::Class& boxClass) {
    if (!value) {
        throw base::MissingValueError();
    }
    const Box* box = hostCast<Box>(*value);
    if (!box) {
        throw jvm::castFailure(value->hostClass().typeName(), boxClass.typeName());
    }
    return *box;
}

}  // namespace

DirectCallArgs::DirectCallArgs(const std::vector<jvm::Ref>* args, std::size_t count) : args_(args) {
    // With a `count` of 0 a null array is accepted, so such a member must not reach `at`, which
    // dereferences it.
    if (count > 0 && args == nullptr) {
        throw base::MissingValueError();
    }
}

void DirectCallArgs::outOfRange(std::size_t i) const {
    throw jvm::indexFailure(static_cast<std::int64_t>(i), static_cast<std::int64_t>(args_->size()));
}

bool DirectCallArgs::booleanValue(std::size_t i) const {
    return exactBox<jvm::Boolean>(at(i), *jvm::library().boolean).value();
}

std::int32_t DirectCallArgs::intValue(std::size_t i) const {
    return exactBox<jvm::Integer>(at(i), *jvm::library().integer).value();
}

double DirectCallArgs::doubleValue(std::size_t i) const {
    return exactBox<jvm::Double>(at(i), *jvm::library().doubleBox).value();
}

std::int64_t DirectCallArgs::longValue(std::size_t i) const {
    return exactBox<jvm::Long>(at(i), *jvm::library().longBox).value();
}

char16_t DirectCallArgs::charValue(std::size_t i) const {
    return exactBox<jvm::Character>(at(i), *jvm::library().character).value();
}

}  // namespace vesk::bridge

/*
 * Runs default bodies, renders methods as text, and supplies three root-class methods as single
 * objects, whose addresses stay fixed so that proxies can compare them.
 */
#include "jvm/method.hpp"

#include "base/failure.hpp"

namespace vesk::jvm {

Ref Method::invokeDefault(Object& self, std::span<const Ref> args) const {
    // The null test covers a DEFAULT method constructed without a body, which the constructor
    // permits.
    if (kind_ != MethodKind::DEFAULT || body_ == nullptr) {
        throw base::StateError("not a default method: " + toString());
    }
    return body_(self, args);
}

// For example java.lang.Runnable.run()V.
std::string Method::toString() const {
    return std::string(declaringClass_) + "." + name_ + descriptor_;
}

const Method& Method::rootEquals() noexcept {
    static constexpr Method method("java.lang.Object", "equals", "(Ljava/lang/Object;)Z", MethodKind::ROOT);
    return method;
}

const Method& Method::rootHashCode() noexcept {
    static constexpr Method method("java.lang.Object", "hashCode", "()I", MethodKind::ROOT);
    return method;
}

const Method& Method::rootToString() noexcept {
    static constexpr Method method("java.lang.Object", "toString", "()Ljava/lang/String;", MethodKind::ROOT);
    return method;
}

}  // namespace vesk::jvm

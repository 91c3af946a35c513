/*
 * Passes calls on a run-time host object to its handler and builds such objects from interfaces.
 * Equality, hash and text are sent through `invoke` under the root methods, and the boxed answers
 * are unwrapped here, so a null or wrongly typed number or truth value becomes a failure and not a
 * default. Building checks the whole interface list first, then lets the first interface's maker
 * create the object around a class that names them all.
 */
#include "jvm/proxy.hpp"

#include "jvm/boxes.hpp"
#include "jvm/class_space.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"

namespace vesk::jvm {

Proxy::Proxy(std::shared_ptr<const Class> proxyClass, std::shared_ptr<ProxyHandler> handler)
    : class_(base::requirePresent(std::move(proxyClass), "proxyClass")),
      handler_(base::requirePresent(std::move(handler), "handler")) {}

Ref Proxy::call(const Method& method, std::span<const Ref> args) { return handler_->invoke(*this, method, args); }

bool Proxy::equals(const Object& other) const {
    const Ref argument = borrowedRef(other);
    // `equals` is const while `invoke` takes a mutable proxy, hence the cast. The argument span
    // covers one local, so a handler must not keep the span after it returns.
    const Ref result = handler_->invoke(const_cast<Proxy&>(*this), Method::rootEquals(), std::span(&argument, 1));
    const auto* box = dynamic_cast<const Boolean*>(result.get());
    // A null result and a box of another class both end here. Null must be told apart first,
    // because the cast failure reads the result's class.
    if (!box) {
        if (!result) {
            throw base::MissingValueError();
        }
        throw castFailure(result->hostClass().typeName(), "java.lang.Boolean");
    }
    return box->value();
}

std::int32_t Proxy::hashCode() const {
    return intResult(handler_->invoke(const_cast<Proxy&>(*this), Method::rootHashCode(), {}));
}

std::string Proxy::toString() const {
    const Ref result = handler_->invoke(const_cast<Proxy&>(*this), Method::rootToString(), {});
    return textOf(result);
}

std::int32_t intResult(const Ref& result) {
    if (!result) {
        throw base::MissingValueError();
    }
    const auto* box = dynamic_cast<const Integer*>(result.get());
    if (!box) {
        throw castFailure(result->hostClass().typeName(), "java.lang.Integer");
    }
    return box->value();
}

std::shared_ptr<Proxy> makeProxy(const std::shared_ptr<const Class>& interface, std::shared_ptr<ProxyHandler> handler) {
    return makeProxy(std::vector{interface}, std::move(handler));
}

std::shared_ptr<Proxy> makeProxy(const std::vector<std::shared_ptr<const Class>>& interfaces,
                                 std::shared_ptr<ProxyHandler> handler) {
    if (interfaces.empty()) {
        throw base::MissingValueError(std::string("interface"));
    }
    // Each entry is checked before the maker is looked up, so a null or a plain class later in the
    // list is reported ahead of a missing proxy form.
    for (const auto& interface : interfaces) {
        if (!base::requirePresent(interface, "interface")->isInterface()) {
            throw base::ArgumentError(interface->binaryName() + " is not an interface");
        }
    }
    const ProxyMaker maker = interfaces.front()->proxyMaker();
    if (!maker) {
        throw base::UnsupportedOperationError("no proxy form for " + interfaces.front()->binaryName());
    }
    auto proxyClass = Class::make(
        ClassSpec{.binaryName = "jdk.proxy.$Proxy", .superclass = library().object, .interfaces = interfaces},
        library().classClass);
    return maker(std::move(proxyClass), std::move(handler));
}

}  // namespace vesk::jvm

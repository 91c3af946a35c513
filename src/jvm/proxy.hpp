#pragma once

#include <memory>
#include <span>
#include <vector>

#include "jvm/host_class.hpp"
#include "jvm/method.hpp"

namespace vesk::jvm {

class Proxy;

// Receives every call made on a proxy, the root methods included.
class ProxyHandler {
public:
    virtual ~ProxyHandler() = default;
    virtual Ref invoke(Proxy& proxy, const Method& method, std::span<const Ref> args) = 0;
};

// A host object made at run time for one interface; its C++ face (made by
// the interface's `ProxyMaker`) routes each call to the handler.
class Proxy : public Object {
public:
    Proxy(std::shared_ptr<const Class> proxyClass, std::shared_ptr<ProxyHandler> handler);

    [[nodiscard]] const Class& hostClass() const noexcept override { return *class_; }
    [[nodiscard]] bool equals(const Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

    [[nodiscard]] const std::shared_ptr<ProxyHandler>& handler() const noexcept { return handler_; }

    Ref call(const Method& method, std::span<const Ref> args);

private:
    std::shared_ptr<const Class> class_;
    std::shared_ptr<ProxyHandler> handler_;
};

// An object implementing `interface` whose every call goes to `handler`.
// Fails with an argument error for a class that is no interface, and with an
// unsupported-operation error for an interface without a proxy form.
[[nodiscard]] std::shared_ptr<Proxy> makeProxy(const std::shared_ptr<const Class>& interface,
                                               std::shared_ptr<ProxyHandler> handler);
// An object implementing every interface of `interfaces`, made by the first
// one's proxy form: the others may only add methods the handler answers
// without a C++ face (markers, default methods). An empty list fails as a
// missing interface.
[[nodiscard]] std::shared_ptr<Proxy> makeProxy(const std::vector<std::shared_ptr<const Class>>& interfaces,
                                               std::shared_ptr<ProxyHandler> handler);

// The proxy face of a library or fixture interface `Face`: `Body` derives
// from `Proxy` and `Face` and implements the face's methods with `call`.
template <typename Body>
std::shared_ptr<Proxy> makeProxyOf(std::shared_ptr<const Class> proxyClass, std::shared_ptr<ProxyHandler> handler) {
    return std::make_shared<Body>(std::move(proxyClass), std::move(handler));
}

// Unboxing of a proxied call's result as the host does it: none fails with a
// missing-value error, another class with a class-cast failure.
[[nodiscard]] std::int32_t intResult(const Ref& result);

}  // namespace vesk::jvm

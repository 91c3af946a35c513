/*
 * Maps the address of a class space to the handler of the run that owns it, and forwards calls to
 * that handler. A run registers its handler for a list of class spaces and gets back a Closer,
 * which owns the handler and undoes the registrations. Each forwarding method takes a strong
 * reference to the handler under the lock and calls it after unlocking. The Closer therefore has
 * to be kept for as long as calls may arrive.
 */
#include "bridge/java_application_bridge.hpp"

#include <algorithm>

#include "base/failure.hpp"

namespace vesk::bridge {
namespace {

const jvm::ClassSpace* requireLoader(const jvm::ClassSpace* loader) {
    if (loader == nullptr) {
        throw base::MissingValueError(std::string("loader"));
    }
    return loader;
}

// Closes every registration, newest first.
class Closer final : public execution::BridgeRegistration {
public:
    Closer(std::vector<JavaApplicationBridge::Registration> registrations,
           std::shared_ptr<JavaApplicationBridge::Handler> handler)
        : registrations_(std::move(registrations)), handler_(std::move(handler)) {}
    ~Closer() override { close(); }
    // Clearing the list makes a later call loop over nothing, so an explicit close followed by the
    // destructor does no harm. The handler is released only with this object.
    void close() override {
        for (auto registration = registrations_.rbegin(); registration != registrations_.rend(); ++registration) {
            registration->close();
        }
        registrations_.clear();
    }

private:
    std::vector<JavaApplicationBridge::Registration> registrations_;
    std::shared_ptr<JavaApplicationBridge::Handler> handler_;  // the registry holds it weakly
};

}  // namespace

void JavaApplicationBridge::Registration::close() noexcept {
    // Locals are destroyed in reverse order, so these two, declared ahead of the guard, give up
    // their references after the mutex is unlocked. Moving them below the guard would break that.
    std::shared_ptr<Handler> released;  // a handler is never destroyed under the registry lock
    std::shared_ptr<const jvm::ClassSpace> loader;
    const std::lock_guard hold(bridge_.mutex_);
    const auto entry = bridge_.entries_.find(key_);
    if (entry == bridge_.entries_.end()) {
        return;
    }
    released = entry->second.handler.lock();
    loader = entry->second.loader.lock();
    // The null tests matter because two expired weak pointers both lock to null and would compare
    // equal. An entry with a dead handler is left for the sweep in registerHandler.
    if (released != nullptr && released == handler_.lock() && loader != nullptr && loader == loader_.lock()) {
        bridge_.entries_.erase(entry);
    }
}

JavaApplicationBridge::Registration JavaApplicationBridge::registerHandler(
    const std::shared_ptr<const jvm::ClassSpace>& loader, const std::shared_ptr<Handler>& handler) {
    const jvm::ClassSpace* key = requireLoader(loader.get());
    static_cast<void>(base::requirePresent(handler, "handler"));
    const std::lock_guard hold(mutex_);
    // Dead entries go first; otherwise one whose handler vanished without a close would make the
    // lookup below report an installed bridge, or block a new class space created at the same
    // address.
    std::erase_if(entries_, [](const auto& entry) {
        return entry.second.loader.expired() || entry.second.handler.expired();
    });
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
        throw base::StateError(std::string("Vesk Java application bridge is already installed"));
    }
    entries_.emplace(key, Entry{loader, handler});
    return Registration(*this, loader, key, handler);
}

std::unique_ptr<execution::BridgeRegistration> JavaApplicationBridge::registerHandler(
    const std::vector<std::shared_ptr<const jvm::ClassSpace>>& loaders, std::shared_ptr<Handler> handler) {
    // Duplicates are found by address: for A, B, A the handler is registered for A and B, and
    // later closed for B and then A. A null loader is not filtered out here; the single
    // registration rejects it.
    std::vector<const jvm::ClassSpace*> seen;
    std::vector<Registration> registrations;
    try {
        for (const auto& loader : loaders) {
            if (std::find(seen.begin(), seen.end(), loader.get()) != seen.end()) {
                continue;
            }
            seen.push_back(loader.get());
            registrations.push_back(registerHandler(loader, handler));
        }
    } catch (...) {
        // Registration has no closing destructor, so those already made must be undone by hand
        // before the failure goes on.
        for (auto registration = registrations.rbegin(); registration != registrations.rend(); ++registration) {
            registration->close();
        }
        throw;
    }
    return std::make_unique<Closer>(std::move(registrations), std::move(handler));
}

std::shared_ptr<JavaApplicationBridge::Handler> JavaApplicationBridge::handler(const jvm::ClassSpace* loader) {
    requireLoader(loader);
    std::shared_ptr<Handler> found;
    {
        const std::lock_guard hold(mutex_);
        const auto entry = entries_.find(loader);
        // The stored weak pointer must still lead to the same address: if the class space died and
        // another took its address, lock() gives null and the entry does not count.
        if (entry != entries_.end() && entry->second.loader.lock().get() == loader) {
            found = entry->second.handler.lock();
        }
    }
    if (found == nullptr) {
        throw base::StateError(std::string("Vesk Java application bridge is not installed"));
    }
    return found;
}

void JavaApplicationBridge::allocate(const jvm::ClassSpace* loader, const jvm::Ref& self, const std::string& key) {
    // The strong reference returned by handler() lives to the end of the full expression, so the
    // handler cannot be destroyed during the call.
    handler(loader)->allocate(key, self);
}

void JavaApplicationBridge::construct(const jvm::ClassSpace* loader, const jvm::Ref& self, const std::string& key,
                                      std::span<const jvm::Ref> arguments) {
    const std::shared_ptr<Handler> found = handler(loader);
    const std::vector<jvm::Ref> values(arguments.begin(), arguments.end());  // the caller may reuse its array
    found->construct(key, values, self);
}

jvm::Ref JavaApplicationBridge::invoke(const jvm::ClassSpace* loader, const jvm::Ref& receiver, const std::string& key,
                                       std::span<const jvm::Ref> arguments) {
    const std::shared_ptr<Handler> found = handler(loader);
    const std::vector<jvm::Ref> values(arguments.begin(), arguments.end());
    return found->invoke(key, receiver, values);
}

truffle::RuntimeValues::Value JavaApplicationBridge::invokeHost(
    const jvm::ClassSpace* loader, const jvm::Ref& receiver, const std::string& key,
    std::span<const truffle::RuntimeValues::Value> arguments, truffle::RuntimeValues::RuntimeType receiverType,
    std::span<const truffle::RuntimeValues::Value> typeArguments) {
    // Checked before the lookup, so a missing receiver is reported even when no handler is
    // installed.
    static_cast<void>(base::requirePresent(receiver, "receiver"));
    // Copies, so that a caller reusing its arrays cannot disturb the call.
    const std::vector<truffle::RuntimeValues::Value> values(arguments.begin(), arguments.end());
    const std::vector<truffle::RuntimeValues::Value> types(typeArguments.begin(), typeArguments.end());
    return handler(loader)->invokeHost(key, receiver, values, receiverType, types);
}

truffle::RuntimeValues::Value JavaApplicationBridge::fromJava(const jvm::ClassSpace* loader, const jvm::Ref& value) {
    static_cast<void>(base::requirePresent(value, "value"));
    return handler(loader)->fromJava(value);
}

jvm::Ref JavaApplicationBridge::toJava(const jvm::ClassSpace* loader, const truffle::RuntimeValues::Value& value) {
    return handler(loader)->toJava(value);
}

void JavaApplicationBridge::writeField(const jvm::ClassSpace* loader, const jvm::Ref& receiver, const std::string& field,
                                       const truffle::RuntimeValues::Value& value) {
    static_cast<void>(base::requirePresent(receiver, "receiver"));
    handler(loader)->writeField(receiver, field, value);
}

}  // namespace vesk::bridge

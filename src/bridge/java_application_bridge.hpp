#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "execution/host_services.hpp"
#include "jvm/class_space.hpp"
#include "jvm/object.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

namespace vesk::bridge {

// The entry through which host code and the interpreter reach the run that
// owns a class space: per class space, the handler of the current run. The
// binding runtime owns the one bridge of the process (no global registry).
// The registry holds class spaces and handlers weakly; its lock is held only
// while its map is read or changed, never while a handler runs, so a handler
// may use the bridge itself.
class JavaApplicationBridge {
public:
    // The marker of the constructor a generated host class offers the
    // generated classes that extend it: it attaches nothing, so only the
    // subclass's own allocation or construction makes the instance's one
    // Vesk object. Nothing reads it.
    enum class SuperCall { INSTANCE };

    // A run's handler (the run's application dispatch).
    class Handler {
    public:
        virtual ~Handler() = default;
        // The Vesk object of a new host instance, without a Vesk constructor.
        virtual void allocate(const std::string& key, const jvm::Ref& self) = 0;
        // The Vesk object of a new host instance, made by the constructor of `key`.
        virtual void construct(const std::string& key, std::span<const jvm::Ref> arguments, const jvm::Ref& self) = 0;
        // Runs the Vesk declaration of `key` for a host caller; the host form
        // of its result, none for no result.
        [[nodiscard]] virtual jvm::Ref invoke(const std::string& key, const jvm::Ref& receiver,
                                              std::span<const jvm::Ref> arguments) = 0;
        // The guest value of the host method's result, or the empty value.
        [[nodiscard]] virtual truffle::RuntimeValues::Value invokeHost(
            const std::string& key, const jvm::Ref& receiver, std::span<const truffle::RuntimeValues::Value> arguments,
            truffle::RuntimeValues::RuntimeType receiverType,
            std::span<const truffle::RuntimeValues::Value> typeArguments) = 0;
        // The guest value that stands for a host object, or the empty value.
        [[nodiscard]] virtual truffle::RuntimeValues::Value fromJava(const jvm::Ref& value) = 0;
        [[nodiscard]] virtual jvm::Ref toJava(const truffle::RuntimeValues::Value& value) = 0;
        virtual void writeField(const jvm::Ref& receiver, const std::string& field,
                                const truffle::RuntimeValues::Value& value) = 0;
    };

    // Removes one class space's entry when it still names this handler;
    // closing twice, or after another handler took the entry, does nothing.
    class Registration {
    public:
        Registration(JavaApplicationBridge& bridge, std::weak_ptr<const jvm::ClassSpace> loader,
                     const jvm::ClassSpace* key, std::weak_ptr<Handler> handler)
            : bridge_(bridge), loader_(std::move(loader)), key_(key), handler_(std::move(handler)) {}
        void close() noexcept;

    private:
        JavaApplicationBridge& bridge_;
        std::weak_ptr<const jvm::ClassSpace> loader_;
        const jvm::ClassSpace* key_;
        std::weak_ptr<Handler> handler_;
    };

    JavaApplicationBridge() = default;
    JavaApplicationBridge(const JavaApplicationBridge&) = delete;
    JavaApplicationBridge& operator=(const JavaApplicationBridge&) = delete;

    // Registers the handler for each class space (duplicates once, in order).
    // A failure closes those registered so far, newest first, and passes on.
    // The closer keeps the handler alive and closes every registration,
    // newest first.
    [[nodiscard]] std::unique_ptr<execution::BridgeRegistration> registerHandler(
        const std::vector<std::shared_ptr<const jvm::ClassSpace>>& loaders, std::shared_ptr<Handler> handler);
    // "loader" for none; "Vesk Java application bridge is already installed"
    // while a live handler holds the class space (the same handler too).
    [[nodiscard]] Registration registerHandler(const std::shared_ptr<const jvm::ClassSpace>& loader,
                                               const std::shared_ptr<Handler>& handler);

    // The live handler of the class space; "loader" for none, "Vesk Java
    // application bridge is not installed" when there is none.
    [[nodiscard]] std::shared_ptr<Handler> handler(const jvm::ClassSpace* loader);

    // Forwarding: find the handler, call it outside the lock. A missing
    // receiver fails "receiver", a missing value given to `fromJava` "value".
    // Host classes do not name their class space: generated classes pass the
    // space they are defined in (the application class space).
    void allocate(const jvm::ClassSpace* loader, const jvm::Ref& self, const std::string& key);
    void construct(const jvm::ClassSpace* loader, const jvm::Ref& self, const std::string& key,
                   std::span<const jvm::Ref> arguments);
    [[nodiscard]] jvm::Ref invoke(const jvm::ClassSpace* loader, const jvm::Ref& receiver, const std::string& key,
                                  std::span<const jvm::Ref> arguments);
    [[nodiscard]] truffle::RuntimeValues::Value invokeHost(const jvm::ClassSpace* loader, const jvm::Ref& receiver,
                                                           const std::string& key,
                                                           std::span<const truffle::RuntimeValues::Value> arguments,
                                                           truffle::RuntimeValues::RuntimeType receiverType,
                                                           std::span<const truffle::RuntimeValues::Value> typeArguments);
    [[nodiscard]] truffle::RuntimeValues::Value fromJava(const jvm::ClassSpace* loader, const jvm::Ref& value);
    [[nodiscard]] jvm::Ref toJava(const jvm::ClassSpace* loader, const truffle::RuntimeValues::Value& value);
    void writeField(const jvm::ClassSpace* loader, const jvm::Ref& receiver, const std::string& field,
                    const truffle::RuntimeValues::Value& value);

private:
    struct Entry {
        std::weak_ptr<const jvm::ClassSpace> loader;  // the key's owner: a reused address is no match
        std::weak_ptr<Handler> handler;
    };

    std::mutex mutex_;
    std::unordered_map<const jvm::ClassSpace*, Entry> entries_;
};

}  // namespace vesk::bridge

#pragma once

#include <memory>
#include <string>

#include "bridge/java_application_bridge.hpp"
#include "bridge/java_application_linkage.hpp"
#include "bridge/java_value_adapter.hpp"

namespace vesk::bridge {

// The face of a host object that stands for a Vesk value (an instance of a
// generated host class): the Vesk value behind it and its mirrored fields.
class JavaApplicationObject {
public:
    virtual ~JavaApplicationObject() = default;
    // The Vesk value behind the instance; empty until one is attached.
    [[nodiscard]] virtual truffle::RuntimeValues::Value state() const = 0;
    virtual void state(truffle::RuntimeValues::Value value) = 0;
    // Stores a mirrored field; false when the class has no such field.
    [[nodiscard]] virtual bool writeField(const std::string& field, const jvm::Ref& value) = 0;
};

// The bridge handler of one run: host methods through the application call
// table, with the run's lock lent out while they run; host objects back to
// the guest values they stand for; mirrored field writes.
class JavaApplicationDispatch final : public JavaApplicationBridge::Handler {
public:
    JavaApplicationDispatch(std::shared_ptr<const JavaApplicationLinkage> linkage, RunLinkPtr run)
        : linkage_(std::move(linkage)), run_(std::move(run)) {}

    [[nodiscard]] const RunLinkPtr& run() const noexcept { return run_; }

    // "Unknown Java application call: " + key (a binding failure) when the
    // table has no adapter for the key.
    [[nodiscard]] truffle::RuntimeValues::Value invokeHost(
        const std::string& key, const jvm::Ref& receiver, std::span<const truffle::RuntimeValues::Value> arguments,
        truffle::RuntimeValues::RuntimeType receiverType,
        std::span<const truffle::RuntimeValues::Value> typeArguments) override;
    [[nodiscard]] truffle::RuntimeValues::Value fromJava(const jvm::Ref& value) override;
    [[nodiscard]] jvm::Ref toJava(const truffle::RuntimeValues::Value& value) override;
    // "Vesk application field cannot be written" when the receiver is no
    // application object or has no such field.
    void writeField(const jvm::Ref& receiver, const std::string& field,
                    const truffle::RuntimeValues::Value& value) override;

private:
    std::shared_ptr<const JavaApplicationLinkage> linkage_;
    RunLinkPtr run_;
};

}  // namespace vesk::bridge

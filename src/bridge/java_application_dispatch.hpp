#pragma once

#include <memory>
#include <string>

#include "bridge/java_application_bridge.hpp"
#include "bridge/java_application_linkage.hpp"
#include "bridge/java_application_state.hpp"
#include "bridge/java_value_adapter.hpp"
#include "truffle/objects/object_value.hpp"

namespace vesk::bridge {

// The bridge handler of one run: host methods through the application call
// table, with the run's lock lent out while they run; host objects back to
// the guest values they stand for; guest closures as host function objects;
// the public fields of host instances and the fields of their Vesk objects
// kept in step both ways.
//
// Copies never loop: a copy in either direction skips a field whose two
// sides are already equal, so a change that comes back as an echo (a host
// field setter that calls into the run, an observer that writes the value it
// was told of) stops at the side it came from.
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
    // The guest value the host object stands for: a carried guest value, a
    // host function object's closure, an application object's state (its
    // Vesk object refreshed from the host fields first); else the empty value.
    [[nodiscard]] truffle::RuntimeValues::Value fromJava(const jvm::Ref& value) override;
    // The host form: a closure as its host function object (one per closure
    // and shape while host code holds it), a Vesk object with a host instance
    // as that instance (its fields copied to it first), anything else as a
    // host call argument.
    [[nodiscard]] jvm::Ref toJava(const truffle::RuntimeValues::Value& value) override;
    // A committed write of a field of the receiver's Vesk object, copied to
    // the public host field of that name ("Vesk application field cannot be
    // written" when the host refuses); nothing for a field the host class or
    // the object's layout lacks. "Java application receiver has no Vesk
    // object" when the receiver's state is no Vesk object.
    void writeField(const jvm::Ref& receiver, const std::string& field,
                    const truffle::RuntimeValues::Value& value) override;

    // Every planned field with a public host field of the same name, one way.
    // To the host: the guest values' host forms, unless equal to the host's.
    // From the host: each host value converted to the field's type; a value
    // unequal to the guest one is written raw and its change reported once.
    void synchronizeToHost(const truffle::RuntimeValues::ObjectValue& object, JavaApplicationObject& host);
    void synchronizeFromHost(const JavaApplicationObject& host, truffle::RuntimeValues::ObjectValue& object);

private:
    std::shared_ptr<const JavaApplicationLinkage> linkage_;
    RunLinkPtr run_;
};

}  // namespace vesk::bridge

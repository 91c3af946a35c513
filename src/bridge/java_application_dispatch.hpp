#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/java_application_bridge.hpp"
#include "bridge/java_application_linkage.hpp"
#include "bridge/java_application_state.hpp"
#include "bridge/java_value_adapter.hpp"
#include "core/relations/type_relations.hpp"
#include "truffle/nodes/runtime_program.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/program/program_bridge_targets.hpp"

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
    // The run's program as the dispatch runs its declarations; each part is
    // null when the run's program is none of the interpreter's (declarations
    // then are "not callable"). The program outlives the run, and so the dispatch.
    struct Program {
        const truffle::RuntimeProgram* tables = nullptr;
        const truffle::ProgramBridgeTargets* targets = nullptr;
        const truffle::GuestValueFactory* values = nullptr;
        const core::CoreTypeRelations* relations = nullptr;
    };

    JavaApplicationDispatch(std::shared_ptr<const JavaApplicationLinkage> linkage, RunLinkPtr run,
                            std::shared_ptr<const jvm::ClassSpace> loader, Program program)
        : linkage_(std::move(linkage)), run_(std::move(run)), loader_(std::move(loader)), program_(program) {}

    [[nodiscard]] const RunLinkPtr& run() const noexcept { return run_; }

    // Each runs on the calling thread under the run's lock, with the
    // application class space as the thread's context space.
    //
    // A Vesk object of the aggregate of `key` for `self`, no constructor run
    // ("Java application allocation is not an aggregate").
    void allocate(const std::string& key, const jvm::Ref& self) override;
    // A Vesk object made by the constructor of `key` and then attached to
    // `self`, whose public fields then mirror it. Trailing parameters not
    // supplied take their defaults ("Java application argument count does
    // not match" when one has none; "Java application constructor is not a
    // method" for a key of no constructor).
    void construct(const std::string& key, std::span<const jvm::Ref> arguments, const jvm::Ref& self) override;
    // The declaration of `key` with the receiver's Vesk object (refreshed
    // from the host fields first) and the host arguments as Vesk values; the
    // host form of its result, none for no result.
    [[nodiscard]] jvm::Ref invoke(const std::string& key, const jvm::Ref& receiver,
                                  std::span<const jvm::Ref> arguments) override;

    // The host method of the instance method or method signature of `key`
    // with the Vesk arguments, checked before any call: "Java host target is
    // not an instance method" (no such method, or one without receiver),
    // "Java host methods cannot capture locals", "Java host call does not
    // match its signature" (argument or type-argument count), "Java host
    // method is absent: " + key (no adapter), "Java application value is
    // unexpectedly null" (a null for a non-null parameter). A failure of the
    // host method is thrown to Vesk code as a catchable exception; Vesk
    // failures on their way and failures that are no host failures pass
    // unchanged. A void method gives the empty value.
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
    // as that instance (its fields copied to it first), a Vesk object without
    // one whose type is among the application types as a new instance of its
    // generated class (materialised, attached, its fields copied to it),
    // anything else as a host call argument.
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
    // What invokeHost checks a call against.
    struct HostSignature {
        core::CoreTypePtr receiverType;
        std::vector<core::CoreTypePtr> parameters;
        std::int64_t ownTypeParameters = 0;  // the method's, after those its receiver type fixes
        core::CoreTypePtr returnType;
    };

    // The run envelope: the run's lock on the calling thread, the context
    // class space and the current value execution set for the work.
    template <typename Work>
    decltype(auto) dispatch(Work&& work);
    [[nodiscard]] const truffle::RuntimeProgram::Callable& callable(const core::DefinitionId& id) const;
    [[nodiscard]] truffle::CallTargetPtr target(const core::DefinitionId& id) const;
    [[nodiscard]] HostSignature hostSignature(const core::DefinitionId& id) const;
    // That `actual` has the declaration's receiver type among its supertypes
    // ("Java receiver does not implement the method owner"): a host instance
    // may carry the Vesk object of any class as its state.
    void requireOwner(const core::DefinitionId& id, const core::CoreTypePtr& receiverType,
                      const core::CoreTypePtr& actual) const;
    // Pairs the Vesk object and the host instance: the instance's state is
    // the object; the object keeps its first host instance.
    void attach(const jvm::Ref& self, const truffle::RuntimeValues::Value& object);
    // The class `name` of the application space; the state failure `absent`
    // (with the host's failure as cause) when there is none.
    [[nodiscard]] std::shared_ptr<const jvm::Class> generatedClass(const std::string& name, const char* absent) const;
    // The binary name of the host class generated for the object's type; none
    // when the type is no aggregate.
    [[nodiscard]] std::optional<std::string> generatedName(const truffle::RuntimeValues::ObjectValue& object) const;
    // A new instance of the generated class `name`, made without a
    // constructor and attached to the object ("Vesk application result
    // cannot be materialized" when the space lacks the class or the class
    // cannot be instantiated).
    [[nodiscard]] jvm::Ref materialize(const truffle::RuntimeValues::Value& object, const std::string& name);
    // synchronizeFromHost when the instance has public fields to offer (a host
    // function object whose state is a Vesk object has none).
    void refresh(const jvm::Ref& instance, truffle::RuntimeValues::ObjectValue& object);
    // Whether Vesk calls on the object must go to its host instance: the
    // instance's class extends the class generated for the object's type.
    // "Vesk application host type is absent" when the space lacks that class.
    [[nodiscard]] bool hostDispatchRequired(const truffle::RuntimeValues::ObjectValue& object,
                                            const jvm::Object& self) const;

    std::shared_ptr<const JavaApplicationLinkage> linkage_;
    RunLinkPtr run_;
    std::shared_ptr<const jvm::ClassSpace> loader_;
    Program program_;
};

}  // namespace vesk::bridge

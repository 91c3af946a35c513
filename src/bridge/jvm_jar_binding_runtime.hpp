#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/class_catalog.hpp"
#include "bridge/conversions.hpp"
#include "bridge/jar_binding_runtime.hpp"
#include "bridge/java_application_bridge.hpp"
#include "bridge/java_application_linkage.hpp"
#include "bridge/java_value_adapter.hpp"
#include "bridge/java_direct_call.hpp"
#include "truffle/nodes/host_application.hpp"

namespace vesk::bridge {

// The application resources a runtime closes; none are registered in this program.
class JavaApplicationResource {
public:
    virtual ~JavaApplicationResource() = default;
    virtual void close() = 0;
};

// The application side of the runtime, as the application dispatch sees it.
class JavaApplicationRuntime {
public:
    virtual ~JavaApplicationRuntime() = default;
    [[nodiscard]] virtual const JavaApplicationLinkage::Calls& applicationCalls() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<const jvm::ClassSpace>& applicationClassLoader() const = 0;
    [[nodiscard]] virtual const std::set<std::string>& applicationTypes() const = 0;
};

// The host side of every call Vesk code makes into a host class: links call
// ids to adapters, checks and converts arguments, calls once, classifies.
class JvmJarBindingRuntime final : public JarBindingRuntime,
                                   public JavaApplicationRuntime,
                                   public truffle::HostApplicationCalls {
public:
    // One host member the program calls, fixed when the program is built.
    class LinkedCall {
    public:
        // Whether a caller lends the run's lock out for the call (`LENT`) or
        // keeps it (`INLINE`: a member its description marks as neither
        // calling back nor blocking).
        enum class Lending { LENT, INLINE };

        LinkedCall(std::shared_ptr<const JavaBindingCallable> declaration, std::vector<ArgumentConversionPtr> parameters,
                   ResultConversionPtr result, std::shared_ptr<const JavaDirectCall> target,
                   Lending lending = Lending::LENT);

        [[nodiscard]] const std::shared_ptr<const JavaBindingCallable>& declaration() const noexcept {
            return declaration_;
        }
        [[nodiscard]] const std::vector<ArgumentConversionPtr>& parameters() const noexcept { return parameters_; }
        [[nodiscard]] const ResultConversionPtr& result() const noexcept { return result_; }
        [[nodiscard]] const std::shared_ptr<const JavaDirectCall>& target() const noexcept { return target_; }

        [[nodiscard]] bool receiver() const noexcept { return requiresReceiver(declaration_->kind()); }
        [[nodiscard]] std::size_t expectedArguments() const noexcept {
            return (receiver() ? 1 : 0) + parameters_.size();
        }
        // An instance method "close" with descriptor "()V"; told once, not per call.
        [[nodiscard]] bool closesResource() const noexcept { return closesResource_; }
        // What a reference result becomes, told once from the declaration: a
        // borrowed member's is borrowed, an array read's aliases its receiver.
        enum class ReferenceResult { AS_CLASSIFIED, BORROWED, RECEIVER_ALIAS };
        [[nodiscard]] ReferenceResult referenceResult() const noexcept { return referenceResult_; }
        // Whether the result is told by the declaration's type alone: none for
        // a void member, a scalar for another primitive or a text, which the
        // call classifies without its conversion; the rest convert.
        enum class ResultKind { VOID, SCALAR, CONVERTED };
        [[nodiscard]] ResultKind resultKind() const noexcept { return resultKind_; }
        [[nodiscard]] bool runsInline() const noexcept { return lending_ == Lending::INLINE; }
        // owner + "." + name + descriptor.
        [[nodiscard]] std::string description() const;

    private:
        std::shared_ptr<const JavaBindingCallable> declaration_;
        std::vector<ArgumentConversionPtr> parameters_;
        ResultConversionPtr result_;
        std::shared_ptr<const JavaDirectCall> target_;
        bool closesResource_;
        ReferenceResult referenceResult_;
        ResultKind resultKind_;
        Lending lending_;
    };

    // A linked call with its receiver's class, looked up once: class spaces
    // never change. A call site keeps the one its call id names
    // (`linkedCall`) and calls it without looking the id up again while it is
    // linked: until its runtime closes or goes.
    class BoundCall {
    public:
        BoundCall(const JvmJarBindingRuntime& runtime, std::shared_ptr<const LinkedCall> call,
                  std::shared_ptr<const jvm::Class> owner)
            : runtime_(&runtime), call_(std::move(call)), owner_(std::move(owner)) {}

        [[nodiscard]] const LinkedCall& call() const noexcept { return *call_; }
        // None when the call takes no receiver or the space lacks the class
        // (each call then fails as the lookup does).
        [[nodiscard]] const std::shared_ptr<const jvm::Class>& owner() const noexcept { return owner_; }
        // Whether `runtime` links this call now. A runtime unlinks its calls
        // before it lets them go, so a site never takes another runtime at a
        // reused address for its own.
        [[nodiscard]] bool linkedBy(const JvmJarBindingRuntime& runtime) const noexcept {
            return runtime_ == &runtime && linked_.load(std::memory_order_acquire);
        }
        void unlink() const noexcept { linked_.store(false, std::memory_order_release); }

        // Whether receivers of `type` passed the test against `owner` before.
        // Classes never change, so one that passed passes again while it
        // lives; it is held weakly, so a class made later at its address is
        // not taken for it.
        [[nodiscard]] bool acceptsReceiverOf(const jvm::Class& type) const noexcept {
            return accepted_.load(std::memory_order_acquire) == &type && !acceptedHolder_.expired();
        }
        // Remembers `type`, a receiver class that passed; the first one stays.
        void acceptReceiverOf(const jvm::Class& type) const noexcept;

    private:
        const JvmJarBindingRuntime* runtime_;
        std::shared_ptr<const LinkedCall> call_;
        std::shared_ptr<const jvm::Class> owner_;
        mutable std::atomic<bool> linked_{true};
        // Written once, by the one writer that claimed it, before `accepted_`
        // publishes it (release).
        mutable std::atomic<bool> acceptClaimed_{false};
        mutable std::weak_ptr<const jvm::Class> acceptedHolder_;
        mutable std::atomic<const jvm::Class*> accepted_{nullptr};
    };

    // The prebuilt linked calls by call id text.
    struct LinkedCalls {
        std::map<std::string, std::shared_ptr<const LinkedCall>> calls;
    };

    // A new open runtime over the application class space; it does not own the space.
    [[nodiscard]] static std::shared_ptr<JvmJarBindingRuntime> closedWorld(
        const LinkedCalls& calls, const LinkedJavaClasses& classes,
        std::shared_ptr<const JavaApplicationLinkage> linkage, std::shared_ptr<const jvm::ClassSpace> loader,
        std::vector<std::shared_ptr<JavaApplicationResource>> resources = {});

    ~JvmJarBindingRuntime() override;

    [[nodiscard]] ResultPtr invoke(const std::optional<std::string>& callId,
                                   const std::vector<jvm::Ref>& arguments) override;
    // The same for an id held as UTF-16 text (a Vesk string), found without
    // converting or copying it.
    [[nodiscard]] ResultPtr invoke(std::u16string_view callId, const std::vector<jvm::Ref>& arguments);
    // The linked call of an id, for a call site to keep; null when the table
    // has none (calling the id then fails as `invoke` does).
    [[nodiscard]] std::shared_ptr<const BoundCall> linkedCall(std::u16string_view callId) const;
    // Calls a linked call its site keeps, which must be `linkedBy` this
    // runtime: the same checks, conversions and failures as `invoke`, with no
    // lookup and no reference count of its own.
    [[nodiscard]] ResultPtr invoke(const BoundCall& bound, const std::vector<jvm::Ref>& arguments);
    [[nodiscard]] bool closesResource(const std::optional<std::string>& callId) override;
    [[nodiscard]] ResultPtr referenceResult(const jvm::Ref& value) override;
    [[nodiscard]] bool bindsEnum(const JarBindingClassReference& reference);

    [[nodiscard]] const JavaApplicationLinkage::Calls& applicationCalls() const override;
    [[nodiscard]] const std::shared_ptr<const jvm::ClassSpace>& applicationClassLoader() const override;
    [[nodiscard]] const std::set<std::string>& applicationTypes() const override;

    // Makes the run's application dispatch and registers it with the bridge
    // for the application class space. Closing the registration removes it
    // and then closes the run's link: host objects that outlive the run
    // (callbacks, tasks) fail with "Vesk execution is closed" from then on.
    std::unique_ptr<execution::BridgeRegistration> registerRun(const execution::RuntimeProgram& program,
                                                               const execution::BridgeTargets& targets,
                                                               const execution::GuestValueFactory& values,
                                                               execution::ExecutionState& state) override;

    // The link of the run registered with this state; null when no
    // registered run has it.
    [[nodiscard]] RunLinkPtr runLink(const execution::ExecutionState& state);
    [[nodiscard]] JavaApplicationBridge& bridge() noexcept { return *bridge_; }

    // Host-backed guest objects, through the bridge with the application class space.
    [[nodiscard]] truffle::RuntimeValues::Value invokeHost(
        execution::ExecutionState& state, const truffle::HostApplicationInstance& receiver, const std::string& key,
        std::span<const truffle::RuntimeValues::Value> arguments, truffle::RuntimeValues::RuntimeType receiverType,
        std::span<const truffle::RuntimeValues::Value> typeArguments) override;
    void writeField(const execution::ExecutionState& state, const truffle::HostApplicationInstance& receiver,
                    const std::string& field, const truffle::RuntimeValues::Value& value) override;
    // Idempotent; "cannot close application resources" when a resource fails.
    void close() override;

    [[nodiscard]] const std::shared_ptr<ClassCatalog>& classes() const noexcept { return classes_; }

    struct Token {};
    JvmJarBindingRuntime(Token, std::shared_ptr<const jvm::ClassSpace> loader);

private:
    void requireOpen() const;

    // Call ids are long (about 190 characters) and share their first fields
    // within a module: the table hashes the last part (kind, owner, member,
    // descriptor) and still compares whole ids. Ids are ASCII, so a UTF-16 id
    // (a Vesk string) hashes and compares unit by unit without conversion.
    struct IdTailHash {
        using is_transparent = void;
        static constexpr std::size_t tail = 64;
        [[nodiscard]] std::size_t operator()(std::string_view id) const noexcept {
            return std::hash<std::string_view>{}(id.substr(id.size() > tail ? id.size() - tail : 0));
        }
        [[nodiscard]] std::size_t operator()(const std::string& id) const noexcept {
            return (*this)(std::string_view(id));
        }
        // The tail narrowed to bytes: the same hash as the id's UTF-8 text.
        [[nodiscard]] std::size_t operator()(std::u16string_view id) const noexcept {
            const std::u16string_view last = id.substr(id.size() > tail ? id.size() - tail : 0);
            std::array<char, tail> bytes{};
            std::transform(last.begin(), last.end(), bytes.begin(),
                           [](char16_t unit) { return static_cast<char>(unit); });
            return (*this)(std::string_view(bytes.data(), last.size()));
        }
    };
    struct IdEqual {
        using is_transparent = void;
        [[nodiscard]] bool operator()(const std::string& left, const std::string& right) const noexcept {
            return left == right;
        }
        // Unit by unit without an early exit, which the compiler vectorises.
        [[nodiscard]] bool operator()(std::u16string_view left, const std::string& right) const noexcept {
            if (left.size() != right.size()) {
                return false;
            }
            unsigned difference = 0;
            for (std::size_t i = 0; i < left.size(); ++i) {
                difference |= static_cast<unsigned>(left[i]) ^ static_cast<unsigned char>(right[i]);
            }
            return difference == 0;
        }
        [[nodiscard]] bool operator()(const std::string& left, std::u16string_view right) const noexcept {
            return (*this)(right, left);
        }
    };

    // Checks, converts and calls one linked call, which the caller keeps for
    // the call's length: an id's call is held shared, since a call its caller
    // abandoned may still run when `close` empties the table.
    [[nodiscard]] ResultPtr callBound(const BoundCall& bound, const std::vector<jvm::Ref>& arguments);
    // Unlinks every call of the table, then empties it.
    void unlinkCalls() noexcept;

    std::unordered_map<std::string, std::shared_ptr<const BoundCall>, IdTailHash, IdEqual> calls_;
    std::shared_ptr<ClassCatalog> classes_;
    std::shared_ptr<const jvm::ClassSpace> classLoader_;
    std::shared_ptr<const JavaApplicationLinkage> linkage_;
    std::vector<std::shared_ptr<JavaApplicationResource>> resources_;
    std::shared_ptr<JavaApplicationBridge> bridge_ = std::make_shared<JavaApplicationBridge>();
};

}  // namespace vesk::bridge

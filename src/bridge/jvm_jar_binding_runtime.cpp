/*
 * Turns a linked set of host calls into callable bindings, runs them, and ties a Vesk run to the
 * bridge that lets host code call back in. closedWorld builds the runtime; the invoke overloads
 * all end in callBound, which tests the receiver, converts the arguments, calls the target and
 * classifies the answer. The class loader doubles as the open flag: close() clears it first, and
 * requireOpen refuses work once it is gone. registerRun installs a handler together with a run
 * link, and runLink later finds that link again through the same loader.
 */
#include "bridge/jvm_jar_binding_runtime.hpp"

#include "base/component.hpp"
#include "base/text.hpp"
#include "bridge/binding_failures.hpp"
#include "bridge/java_application_dispatch.hpp"
#include "execution/suppression.hpp"
#include "jvm/library.hpp"

namespace vesk::bridge {
namespace {

// Gives a reference, so the text for an absent id is a static that outlives the call; otherwise
// the result lives only as long as `callId` does.
const std::string& idText(const std::optional<std::string>& callId) {
    static const std::string none = "null";
    return callId ? *callId : none;
}

// ARRAY_CONSTRUCTOR counts as false: only the kinds that work on an existing array have their
// owner rewritten by `ownerName`. The switch has no default, so a new kind must be placed here by
// hand; the last return covers values outside the enum.
bool isArrayKind(JavaCallableKind kind) noexcept {
    switch (kind) {
        case JavaCallableKind::ARRAY_LENGTH:
        case JavaCallableKind::ARRAY_GET:
        case JavaCallableKind::ARRAY_SET: return true;
        case JavaCallableKind::ARRAY_CONSTRUCTOR:
        case JavaCallableKind::CONSTRUCTOR:
        case JavaCallableKind::STATIC_METHOD:
        case JavaCallableKind::INSTANCE_METHOD:
        case JavaCallableKind::STATIC_FIELD_GET:
        case JavaCallableKind::STATIC_FIELD_SET:
        case JavaCallableKind::INSTANCE_FIELD_GET:
        case JavaCallableKind::INSTANCE_FIELD_SET: return false;
    }
    return false;
}

// The class a receiver is tested against; an array kind's owner is the
// array's descriptor ("[Ljava/lang/String;"), loaded as "[Ljava.lang.String;".
std::string ownerName(const JavaBindingCallable& declaration) {
    // Only '/' changes, and only for the array kinds; the owner of every other kind passes through
    // exactly as declared.
    std::string name = declaration.owner();
    if (isArrayKind(declaration.kind())) {
        std::replace(name.begin(), name.end(), '/', '.');
    }
    return name;
}

// The precondition of `retyped`: results of any other kind must not reach it.
bool isReference(const JarBindingResult& result) noexcept {
    return result.kind() == JarBindingResult::Kind::REFERENCE ||
           result.kind() == JarBindingResult::Kind::RESOURCE_REFERENCE;
}

// Rebuilds a reference as a borrowed one with the same value, display name and candidates. A
// closable host object thereby stops being a resource reference, so it is no longer classified as
// something for the guest to own. Whatever is not REFERENCE is read as RESOURCE_REFERENCE, so
// check `isReference` first.
ResultPtr retyped(const JarBindingResult& result) {
    using Kind = JarBindingResult::Kind;
    const auto borrowed = [](const auto& reference) {
        return std::make_shared<const JarBindingResult::BorrowedReference>(reference.value(), reference.displayName(),
                                                                          reference.candidates());
    };
    return result.kind() == Kind::REFERENCE ? borrowed(result.as<JarBindingResult::Reference>())
                                            : borrowed(result.as<JarBindingResult::ResourceReference>());
}

// The receiver test of a linked call against its owner class, which fails
// as `compatible` fails; a receiver class that passed is remembered by a
// call whose owner is fixed, so its next receivers skip the class walk.
void testReceiver(const JvmJarBindingRuntime::BoundCall& bound, const jvm::Class& owner, const jvm::Ref& receiver) {
    // With no receiver there is no class to look up, and with no fixed owner a remembered class
    // would mean nothing, since the owner is loaded anew for that call. Both take the full test
    // each time.
    if (receiver == nullptr || bound.owner() == nullptr) {
        compatible(owner, receiver);
        return;
    }
    const jvm::Class& type = receiver->hostClass();
    if (bound.acceptsReceiverOf(type)) {
        return;
    }
    // Must come before the class is recorded: a failure leaves here by exception, so a class that
    // did not pass is never remembered. With owner List, a first ArrayList receiver is walked and
    // recorded, the next ArrayList returns above, and a LinkedList is walked every time.
    compatible(owner, receiver);
    bound.acceptReceiverOf(type);
}

}  // namespace

// Remembers one class for the life of the bound call. The flag is never reset, so the first class
// to arrive takes the only slot and later ones return without effect.
void JvmJarBindingRuntime::BoundCall::acceptReceiverOf(const jvm::Class& type) const noexcept {
    // The exchange lets exactly one thread past, which makes the plain write to `acceptedHolder_`
    // below free of competing writers.
    if (acceptClaimed_.exchange(true, std::memory_order_relaxed)) {
        return;
    }
    // A weak holder, so remembering a receiver class does not keep it alive. It is written before
    // the release store, so a thread that reads the pointer with acquire also sees the holder.
    acceptedHolder_ = type.weak_from_this();
    accepted_.store(&type, std::memory_order_release);
}

namespace {

// What `conversions::forResult` makes of the declaration's result, where that
// needs no conversion: void, or a scalar the host value itself classifies.
JvmJarBindingRuntime::LinkedCall::ResultKind resultKindOf(const JavaBindingCallable& declaration) {
    using ResultKind = JvmJarBindingRuntime::LinkedCall::ResultKind;
    // Only void, the other primitives and strings avoid the result conversion. Boxed values do
    // not, even though they may hold the same kind of value, and neither do arrays, type variables
    // or callbacks.
    const BindingTypePtr& type = declaration.returnType();
    switch (type->kind()) {
        case JavaBindingType::Kind::PRIMITIVE:
            return type->as<JavaPrimitiveType>().constant() == JavaPrimitive::VOID ? ResultKind::VOID
                                                                                  : ResultKind::SCALAR;
        case JavaBindingType::Kind::REFERENCE:
            return type->as<JavaReferenceType>().referenceKind() == JavaReferenceKind::STRING ? ResultKind::SCALAR
                                                                                             : ResultKind::CONVERTED;
        case JavaBindingType::Kind::ARRAY:
        case JavaBindingType::Kind::BOXED:
        case JavaBindingType::Kind::VARIABLE:
        case JavaBindingType::Kind::CALLBACK: return ResultKind::CONVERTED;
    }
    return ResultKind::CONVERTED;
}

}  // namespace

// The parameter `declaration` is moved from in the first initializer, so the later ones read the
// member `declaration_`; that member has to be initialized before them. For reference results,
// BORROWED ownership is tested first, so a borrowed array read counts as borrowed and not as an
// alias of its receiver.
JvmJarBindingRuntime::LinkedCall::LinkedCall(std::shared_ptr<const JavaBindingCallable> declaration,
                                             std::vector<ArgumentConversionPtr> parameters, ResultConversionPtr result,
                                             std::shared_ptr<const JavaDirectCall> target, Lending lending)
    : declaration_(base::requirePresent(std::move(declaration), "declaration")),
      parameters_(base::component::copyPresent(std::move(parameters))),
      result_(base::requirePresent(std::move(result), "result")),
      target_(base::requirePresent(std::move(target), "target")),
      closesResource_(declaration_->kind() == JavaCallableKind::INSTANCE_METHOD && declaration_->name() == "close" &&
                      declaration_->descriptor() == "()V"),
      referenceResult_(declaration_->ownership() == JavaResourceOwnership::BORROWED ? ReferenceResult::BORROWED
                       : declaration_->kind() == JavaCallableKind::ARRAY_GET   ? ReferenceResult::RECEIVER_ALIAS
                                                                               : ReferenceResult::AS_CLASSIFIED),
      resultKind_(resultKindOf(*declaration_)),
      lending_(lending) {}

// Joins the parts without a space: owner "a/B", name "run" and descriptor "()V" give "a/B.run()V".
std::string JvmJarBindingRuntime::LinkedCall::description() const {
    return declaration_->owner() + "." + declaration_->name() + declaration_->descriptor();
}

// Starts with an empty linkage so that `linkage_` can be read from the start; closedWorld fills in
// the catalog, calls and resources afterwards.
JvmJarBindingRuntime::JvmJarBindingRuntime(Token, std::shared_ptr<const jvm::ClassSpace> loader)
    : classLoader_(std::move(loader)), linkage_(JavaApplicationLinkage::empty()) {}

// Only unlinks the calls. Closing the application resources, and reporting their failures, is done
// by close().
JvmJarBindingRuntime::~JvmJarBindingRuntime() { unlinkCalls(); }

// `linkedCall` hands out shared ownership, so a bound call may outlive the map. Each is told of
// the end before the map drops it; clearing alone would leave such a holder with a call that still
// refers to this runtime.
void JvmJarBindingRuntime::unlinkCalls() noexcept {
    for (const auto& [id, bound] : calls_) {
        bound->unlink();
    }
    calls_.clear();
}

// Builds the runtime in full or not at all: a failure on the way closes the half-built runtime
// before it goes on to the caller. An argument error is reported as a JAR_BINDING failure with the
// original as its cause; other exceptions pass unchanged.
std::shared_ptr<JvmJarBindingRuntime> JvmJarBindingRuntime::closedWorld(
    const LinkedCalls& calls, const LinkedJavaClasses& classes, std::shared_ptr<const JavaApplicationLinkage> linkage,
    std::shared_ptr<const jvm::ClassSpace> loader, std::vector<std::shared_ptr<JavaApplicationResource>> resources) {
    auto runtime = std::make_shared<JvmJarBindingRuntime>(Token{}, base::requirePresent(std::move(loader), "loader"));
    // The application's loader is the context while the catalog is built and the owner classes are
    // looked up, and the scope restores nothing until this function leaves.
    const jvm::ContextClassSpace::Scope context(runtime->classLoader_);
    try {
        runtime->classes_ = std::make_shared<ClassCatalog>(runtime->classLoader_, classes);
        for (const auto& [id, call] : calls.calls) {
            const LinkedCall& linked = *base::requirePresent(call, "call");
            // The owner is looked up once, here, so later calls can skip it. A call without a
            // receiver stores null, and a receiver call whose owner is null makes callBound load
            // the class by name on each call.
            runtime->calls_.emplace(
                id, std::make_shared<const BoundCall>(
                        *runtime, call,
                        linked.receiver() ? runtime->classLoader_->find(ownerName(*linked.declaration())) : nullptr));
        }
        runtime->linkage_ = base::requirePresent(std::move(linkage), "linkage");
        runtime->resources_ = base::component::copyPresent(std::move(resources));
    } catch (const base::ArgumentError& failure) {
        runtime->close();
        throw JarBindingRuntimeException(execution::RuntimeErrorCode::JAR_BINDING,
                                         failure.message().value_or(""), std::current_exception());
    } catch (...) {
        runtime->close();
        throw;
    }
    return runtime;
}

ResultPtr JvmJarBindingRuntime::invoke(const std::optional<std::string>& callId,
                                       const std::vector<jvm::Ref>& arguments) {
    // An absent id is handled as an unknown one and named "null" in the failure. After close() the
    // map is empty, so a lookup by id also fails as unknown rather than as closed.
    const auto found = callId ? calls_.find(*callId) : calls_.end();
    if (found == calls_.end()) {
        throw bindingFailure("unknown JAR binding call " + idText(callId));
    }
    // The copy keeps the bound call alive for the whole host call, even if that call leads to
    // close() and the map is cleared meanwhile.
    const std::shared_ptr<const BoundCall> bound = found->second;
    return callBound(*bound, arguments);
}

ResultPtr JvmJarBindingRuntime::invoke(std::u16string_view callId, const std::vector<jvm::Ref>& arguments) {
    const auto found = calls_.find(callId);
    if (found == calls_.end()) {
        throw bindingFailure("unknown JAR binding call " + base::utf16ToUtf8Lossy(callId));
    }
    const std::shared_ptr<const BoundCall> bound = found->second;
    return callBound(*bound, arguments);
}

// Gives null for an unknown id instead of failing. A caller can keep the result and pass it to
// `invoke` to save the lookup on each call.
std::shared_ptr<const JvmJarBindingRuntime::BoundCall> JvmJarBindingRuntime::linkedCall(
    std::u16string_view callId) const {
    const auto found = calls_.find(callId);
    return found != calls_.end() ? found->second : nullptr;
}

// Takes no share of `bound`: the caller keeps it alive until the call returns.
ResultPtr JvmJarBindingRuntime::invoke(const BoundCall& bound, const std::vector<jvm::Ref>& arguments) {
    return callBound(bound, arguments);
}

// Runs in a fixed order: count, receiver, parameters, target, classification. The count is checked
// outside the try, so a wrong count is reported as it is, while a failed receiver test or
// conversion goes through the handlers at the end.
ResultPtr JvmJarBindingRuntime::callBound(const BoundCall& bound, const std::vector<jvm::Ref>& arguments) {
    const LinkedCall& call = bound.call();
    const std::size_t expected = call.expectedArguments();
    if (arguments.size() != expected) {
        throw bindingFailure("JAR binding call expected " + std::to_string(expected) + " arguments but received " +
                             std::to_string(arguments.size()));
    }
    const jvm::ContextClassSpace::Scope context(applicationClassLoader());
    ClassCatalog& classes = *classes_;
    try {
        // Most calls pass every value on as it came (no class or enum value to
        // resolve, no box to adapt): those hand the caller's array to the
        // adapter. The first changed value starts a copy.
        std::optional<std::vector<jvm::Ref>> converted;
        // Must be called with rising positions, since a started copy is only appended to. For
        // arguments [r, a, b] where only b changes to c, positions 0 and 1 return early; position
        // 2 copies [r, a] and appends c, giving [r, a, c]. Once the copy exists, unchanged values
        // are appended too.
        const auto put = [&](std::size_t i, jvm::Ref value) {
            if (!converted) {
                if (value == arguments[i]) {
                    return;
                }
                converted.emplace();
                converted->reserve(expected);
                converted->insert(converted->end(), arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(i));
            }
            converted->push_back(std::move(value));
        };
        const std::size_t receiverCount = call.receiver() ? 1 : 0;
        const JavaBindingCallable& declaration = *call.declaration();
        // The class the receiver was tested against: the adapter does not test it again.
        std::shared_ptr<const jvm::Class> loaded;
        // Points into the owner class until the target is called, which is why `loaded` is
        // declared outside the block: it keeps a class loaded for this call alive that long.
        const jvm::Class* tested = nullptr;
        if (receiverCount == 1) {
            const jvm::Class& owner =
                bound.owner() != nullptr ? *bound.owner() : *(loaded = classes.load(ownerName(declaration)));
            // A receiver that resolves to nothing else is passed on as it is, uncounted.
            if (ClassCatalog::resolves(arguments[0])) {
                jvm::Ref receiver = classes.argument(arguments[0]);
                testReceiver(bound, owner, receiver);
                put(0, std::move(receiver));
            } else {
                // Skipping `put` for position 0 is sound because no copy has started yet; if a
                // parameter starts one, the receiver is taken from `arguments` with the rest of
                // the prefix.
                testReceiver(bound, owner, arguments[0]);
            }
            tested = &owner;
        }
        for (std::size_t i = 0; i < call.parameters().size(); ++i) {
            // Parameters count from 0 without the receiver, arguments with it: for an instance
            // call, parameter 0 reads and fills position 1; for a static one, position 0.
            put(i + receiverCount, call.parameters()[i]->apply(classes, arguments[i + receiverCount]));
        }
        const std::vector<jvm::Ref>& values = converted ? *converted : arguments;
        // Decided before the call and on the converted receiver. A declared `void close()` alone
        // is not enough: on a receiver that is not AutoCloseable it stays an ordinary void call.
        const bool closing = call.closesResource() && jvm::library().autoCloseable->isInstance(values[0].get());
        jvm::Ref raw =
            tested != nullptr ? call.target()->invokeTested(values, *tested) : call.target()->invoke(&values);
        if (closing) {
            return JarBindingResult::ResourceClosed::INSTANCE();
        }
        using ResultKind = LinkedCall::ResultKind;
        switch (call.resultKind()) {
            case ResultKind::VOID: return JarBindingResult::Void::INSTANCE();
            case ResultKind::SCALAR:
                // A null has no scalar to classify, so a null string, for example, leaves the
                // switch and goes through the declared result conversion below.
                if (raw != nullptr) {
                    return JarBindingResult::Scalar::of(std::move(raw));
                }
                break;
            case ResultKind::CONVERTED: break;
        }
        ResultPtr result = call.result()->apply(classes, raw);
        using ReferenceResult = LinkedCall::ReferenceResult;
        switch (call.referenceResult()) {
            case ReferenceResult::AS_CLASSIFIED: return result;
            // Only references change under this setting; a scalar or null result of a borrowed
            // declaration is returned as classified.
            case ReferenceResult::BORROWED: return isReference(*result) ? retyped(*result) : result;
            case ReferenceResult::RECEIVER_ALIAS:
                // Wraps the classified element instead of replacing it, so the original
                // classification stays reachable inside the alias.
                return isReference(*result) ? std::make_shared<const JarBindingResult::ReceiverAlias>(std::move(result))
                                            : result;
        }
        return result;
    } catch (const JarBindingCallbackException& failure) {
        // Brings out the failure a guest callback raised inside the host call. Thrown from within
        // a handler, it is not caught by the ones below, so the guest sees its own failure and not
        // an invocation failure around it.
        std::rethrow_exception(failure.failure());
    } catch (const JarBindingRuntimeException&) {
        throw;
    } catch (...) {
        // Whatever else escapes, from the host method or from a conversion, is named after the
        // call and keeps the original as its cause.
        throw JarBindingInvocationException("JAR binding call failed: " + call.description(), std::current_exception());
    }
}

// Answers from the declaration alone. callBound also looks at the actual receiver, so true here
// does not promise a ResourceClosed result.
bool JvmJarBindingRuntime::closesResource(const std::optional<std::string>& callId) {
    requireOpen();
    const auto found = callId ? calls_.find(*callId) : calls_.end();
    if (found == calls_.end()) {
        throw bindingFailure("Unknown JAR binding call: " + idText(callId));
    }
    return found->second->call().closesResource();
}

ResultPtr JvmJarBindingRuntime::referenceResult(const jvm::Ref& value) {
    requireOpen();
    return dynamicResult(*classes_, base::requirePresent(value, "value"));
}

bool JvmJarBindingRuntime::bindsEnum(const JarBindingClassReference& reference) {
    requireOpen();
    return classes_->bindsEnum(reference);
}

// The reference belongs to the current linkage, which close() replaces by the empty one; do not
// keep it past that. The same holds for `applicationTypes`.
const JavaApplicationLinkage::Calls& JvmJarBindingRuntime::applicationCalls() const {
    requireOpen();
    return linkage_->calls();
}

const std::shared_ptr<const jvm::ClassSpace>& JvmJarBindingRuntime::applicationClassLoader() const {
    requireOpen();
    return classLoader_;
}

const std::set<std::string>& JvmJarBindingRuntime::applicationTypes() const {
    requireOpen();
    return linkage_->types();
}

namespace {

// Removes the run's handler from the bridge, then closes the run's link.
class RunRegistration final : public execution::BridgeRegistration {
public:
    RunRegistration(std::unique_ptr<execution::BridgeRegistration> registration, std::shared_ptr<RunLink> link)
        : registration_(std::move(registration)), link_(std::move(link)) {}
    ~RunRegistration() override { close(); }
    // The handler goes first, so the bridge stops leading host code to this run; closing the link
    // then waits for actions still running. Only after that may the run's state go away. The null
    // check lets the destructor follow an explicit close without repeating it.
    void close() override {
        if (registration_ != nullptr) {
            registration_->close();
            registration_ = nullptr;
            link_->close();
        }
    }

private:
    std::unique_ptr<execution::BridgeRegistration> registration_;
    std::shared_ptr<RunLink> link_;
};

// Host calls and field writes need the host object itself, which only a HostReference carries; any
// other application instance fails here before the bridge is asked.
const HostReference& instanceOf(const truffle::HostApplicationInstance& receiver) {
    if (const auto* reference = dynamic_cast<const HostReference*>(&receiver)) {
        return *reference;
    }
    throw base::StateError(std::string("managed method receiver has no host instance"));
}

}  // namespace

// Dispatch and registration share one link: the dispatch reaches the run through it, and the
// registration closes it. Keep the returned object for as long as host code may call into the run,
// since destroying it ends the registration.
std::unique_ptr<execution::BridgeRegistration> JvmJarBindingRuntime::registerRun(const execution::RuntimeProgram& program,
                                                                                const execution::BridgeTargets& targets,
                                                                                const execution::GuestValueFactory& values,
                                                                                execution::ExecutionState& state) {
    requireOpen();
    auto link = std::make_shared<RunLink>(state);
    // Each cast gives null for an argument of another implementation, and the dispatch is then
    // built with that null; `relations` is guarded because it is read through the cast result.
    const auto* bridgeTargets = dynamic_cast<const truffle::ProgramBridgeTargets*>(&targets);
    auto dispatch = std::make_shared<JavaApplicationDispatch>(
        linkage_, link, classLoader_,
        JavaApplicationDispatch::Program{
            .tables = dynamic_cast<const truffle::RuntimeProgram*>(&program),
            .targets = bridgeTargets,
            .values = dynamic_cast<const truffle::GuestValueFactory*>(&values),
            .relations = bridgeTargets != nullptr ? &bridgeTargets->typeRelations() : nullptr});
    return std::make_unique<RunRegistration>(bridge_->registerHandler(std::vector{classLoader_}, std::move(dispatch)),
                                             std::move(link));
}

// The handler is found by class loader, not by run, so it may belong to another run; `serves`
// compares the state's address to rule that out. Null means this state has no registered run here,
// and a caller then needs a link of its own.
RunLinkPtr JvmJarBindingRuntime::runLink(const execution::ExecutionState& state) {
    requireOpen();
    const auto dispatch = std::dynamic_pointer_cast<JavaApplicationDispatch>(bridge_->handler(classLoader_.get()));
    return dispatch != nullptr && dispatch->run()->serves(state) ? dispatch->run() : nullptr;
}

truffle::RuntimeValues::Value JvmJarBindingRuntime::invokeHost(
    execution::ExecutionState&, const truffle::HostApplicationInstance& receiver, const std::string& key,
    std::span<const truffle::RuntimeValues::Value> arguments, truffle::RuntimeValues::RuntimeType receiverType,
    std::span<const truffle::RuntimeValues::Value> typeArguments) {
    // Fetching the loader is also the open check, so a closed runtime fails before the receiver is
    // looked at.
    const auto& loader = applicationClassLoader();
    return bridge_->invokeHost(loader.get(), instanceOf(receiver).value(), key, arguments, receiverType, typeArguments);
}

void JvmJarBindingRuntime::writeField(const execution::ExecutionState&, const truffle::HostApplicationInstance& receiver,
                                      const std::string& field, const truffle::RuntimeValues::Value& value) {
    const auto& loader = applicationClassLoader();
    bridge_->writeField(loader.get(), instanceOf(receiver).value(), field, value);
}

void JvmJarBindingRuntime::requireOpen() const {
    if (!classLoader_) {
        throw bindingFailure("JAR binding runtime is closed");
    }
}

// May be called again: a second call returns at once.
void JvmJarBindingRuntime::close() {
    if (!classLoader_) {
        return;
    }
    // Cleared before anything else, so calls that arrive while resources are closing are refused,
    // and a resource that closes this runtime again returns above.
    classLoader_ = nullptr;
    linkage_ = JavaApplicationLinkage::empty();
    unlinkCalls();
    // The catalog is still missing when closedWorld fails while creating it.
    if (classes_) {
        classes_->clear();
    }
    execution::FailureCollector failures;
    // Resources close in reverse order, so a later one can still use those before it. The
    // collector takes each failure, so one failing resource does not keep the rest open; the first
    // failure becomes the cause of the exception thrown at the end.
    for (auto resource = resources_.rbegin(); resource != resources_.rend(); ++resource) {
        failures.run([&resource] { (*resource)->close(); });
    }
    resources_.clear();
    if (const auto& first = failures.first()) {
        throw JarBindingRuntimeException(execution::RuntimeErrorCode::JAR_BINDING, "cannot close application resources",
                                         first);
    }
}

}  // namespace vesk::bridge

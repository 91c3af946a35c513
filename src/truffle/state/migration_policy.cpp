/*
 * Decides how a retained value reaches the running revision. migrateValue handles enums: it
 * returns a value that is already current, adopts a compatible one, and otherwise calls migrate to
 * run the converter declared by the type's migration annotation. The converter works on the
 * context through a Handle, and its effect is what it stages there. Scope guards close the handle
 * and the enum context on every exit, including exceptions.
 */
#include "truffle/state/migration_policy.hpp"

#include <array>
#include <string>

#include "base/text.hpp"
#include "execution/execution_state.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/enum_migration_context.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/state/state_migration_services.hpp"
#include "truffle/values/closure_value.hpp"

namespace vesk::truffle::MigrationPolicy {

namespace {

using RuntimeValues::StateMigrationFailure;
using RuntimeValues::Value;

[[noreturn]] void fail(const char* message) { throw StateMigrationFailure(std::string(message)); }

// Closes what it guards however the scope ends: the handle the converter
// sees, the context a carry-over works in.
template <typename Closable>
class ClosingScope {
public:
    // Keeps a reference, so the guarded object must be declared before the scope and outlive it.
    explicit ClosingScope(Closable& closable) noexcept : closable_(closable) {}
    ClosingScope(const ClosingScope&) = delete;
    ClosingScope& operator=(const ClosingScope&) = delete;
    ~ClosingScope() { closable_.close(); }

private:
    Closable& closable_;
};

}  // namespace

MigrationContext& Handle::context() const {
    if (context_ == nullptr) {
        fail("Migration state is no longer active");
    }
    return *context_;
}

// False means that no converter applies and leaves the decision to the caller. An annotation that
// is present but malformed throws instead.
bool migrate(MigrationContext& context, execution::ExecutionState& state) {
    const StateMigrationServices* services = migrationServices(context.targetAnnotations().get());
    if (services == nullptr) {
        return false;
    }
    const std::optional<core::CoreStateMigrationProtocol> protocol = services->migrationProtocol();
    if (!protocol.has_value()) {
        return false;
    }
    // The candidate type decides: a converter only an earlier revision declared is not found.
    const Value annotation = services->annotation(protocol->annotationType(), context.targetType(), state);
    if (annotation.isEmpty() || annotation.isNull()) {
        return false;
    }
    const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(annotation);
    if (object == nullptr) {
        fail("State migration annotation is not an object");
    }
    const RuntimeValues::AggregateInfoPtr& info = object->info(state);
    const RuntimeValues::FieldPlan* convert = nullptr;
    for (const RuntimeValues::FieldPlan& plan : info->fields()) {
        if (plan.name() == "convert") {
            convert = &plan;
            break;
        }
    }
    if (convert == nullptr) {
        fail("State migration converter is absent");
    }
    // The key comes from the plan found by name in the same info that is passed along here.
    const Value converter = object->rawField(convert->key(), info);
    if (converter.isEmpty() || converter.kind() != RuntimeValues::ValueKind::Closure) {
        fail("State migration converter is not a Vesk function");
    }
    auto handle = std::make_shared<Handle>(context);
    // Guest code could keep the state value after the converter returns; closing the handle ends
    // its access to the context, which is held by reference.
    const ClosingScope scope(*handle);
    const std::array<Value, 1> arguments{
        RuntimeValues::OpaqueValue::make(RuntimeValues::RuntimeType::of(protocol->stateType()), handle,
                                         u"MigrationState")};
    // The converter's return value is dropped, as the result is read from the context.
    static_cast<void>(RuntimeInvocation::invoke(state, converter.as<RuntimeValues::ClosureValue>(), arguments));
    return true;
}

Value migrateValue(const Value& value, execution::ExecutionState& state) {
    if (value.isEmpty() || value.isNull()) {
        return value;
    }
    const auto& retained = value.as<RuntimeValues::EnumValue>();
    // The same execution pointer means the value already has the running schema, so it is returned
    // without building a context.
    if (retained.annotations() == state.annotationExecutionPointer()) {
        return value;
    }
    EnumMigrationContext context(RuntimeValues::Ref<RuntimeValues::EnumValue>(&value.as<RuntimeValues::EnumValue>()),
                                 state.annotationExecutionPointer());
    const ClosingScope scope(context);
    if (context.compatible()) {
        context.adoptCompatible();
    } else if (!migrate(context, state)) {
        throw StateMigrationFailure("Retained enum requires an explicit state converter: " +
                                    base::utf16ToUtf8Lossy(RuntimeText::textOf(value)));
    }
    // A converter may finish normally without staging anything, which must fail here before an
    // empty value is returned.
    context.validate();
    context.requireActive();
    // The result is copied out before the scope closes the context and the context is destroyed.
    return context.replacement();
}

}  // namespace vesk::truffle::MigrationPolicy

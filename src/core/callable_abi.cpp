// The callable ABI: the constructor checks of CoreDefinition::Callable, which
// tie the local table to the receiver, capture, parameter and reified-type
// bindings. The steps run in this order and the first failure wins.
#include <unordered_set>

#include "base/failure.hpp"
#include "core/definition.hpp"

namespace vesk::core {
namespace {

using Callable = CoreDefinition::Callable;
using LocalSet = std::unordered_set<std::int32_t>;

// Never returns, so code after a failed check can rely on the condition, as the reads of locals[0]
// in checkTable do.
[[noreturn]] void fail(const char* message) { throw base::ArgumentError(std::string(message)); }

// Keeps declaration order and repeated indexes, because requireDistinct later has to see a local
// that two parameters share.
std::vector<std::int32_t> parameterLocals(const std::vector<CoreCallableParameter>& parameters) {
    std::vector<std::int32_t> locals;
    locals.reserve(parameters.size());
    for (const auto& parameter : parameters) {
        locals.push_back(parameter.localIndex());
    }
    return locals;
}

// The kind test comes first, so the cast to Special is made only on a type that is one.
bool isDynamic(const CoreType& type) noexcept {
    return type.is<CoreType::Special>() && type.as<CoreType::Special>().specialKind() == CoreType::SpecialKind::DYNAMIC;
}

// Steps 1 to 6: what each component must hold by itself.
std::int32_t checkComponents(const Callable::Fields& fields) {
    // Without a receiver the count is 0. The value is returned as well as used here, because
    // checkTable needs it again to work out how many reified locals there must be.
    const std::int32_t fixed = fields.receiverType ? CoreDefinition::receiverParameterCount(*fields.receiverType) : 0;
    static_cast<void>(CoreDefinition::requireTypeParameters(fields.typeParameters, fixed));
    check::Elements::apply(fields.captureTypes, "captureTypes");
    check::Elements::apply(fields.parameters, "parameters");
    check::Elements::apply(fields.interceptors, "interceptors");
    check::Required::apply(fields.returnType, "returnType");
    check::Elements::apply(fields.locals, "locals");
    return fixed;
}

// Steps 7 to 13: the shape of the table and the receiver's place in it.
void checkTable(const Callable::Fields& fields, const std::vector<std::int32_t>& parameters, std::int32_t fixed) {
    const auto& locals = fields.locals;
    // Capture type i belongs to capture local i. checkBindings walks both lists with one
    // subscript, so unequal lengths have to fail here.
    if (fields.captureTypes.size() != fields.captureLocals.size()) {
        fail("capture types and local bindings must have equal size");
    }
    // After this loop a local's index equals its position, so a binding can be used directly as a
    // subscript. Indexes 0, 2 fail at position 1.
    for (std::size_t i = 0; i < locals.size(); ++i) {
        if (locals[i].index() != static_cast<std::int32_t>(i)) {
            fail("core locals must be dense and ordered");
        }
    }
    // Bounds-checks all three binding lists before anything subscripts the table with them; the
    // unchecked localAt in checkBindings depends on it.
    for (const auto* bindings : {&parameters, &fields.captureLocals, &fields.reifiedTypeLocals}) {
        for (const std::int32_t local : *bindings) {
            Callable::requireLocal(local, locals.size());
        }
    }
    std::size_t receivers = 0;
    for (const auto& local : locals) {
        receivers += local.kind() == CoreLocalKind::RECEIVER ? 1 : 0;
    }
    if (fields.receiverType) {
        // The empty test guards locals[0], both here and in the type comparison at the end of this
        // function.
        if (locals.empty() || locals[0].kind() != CoreLocalKind::RECEIVER) {
            fail("methods require receiver local zero");
        }
    } else if (receivers > 0) {
        fail("functions cannot declare a receiver local");
    }
    // Only a callable with a receiver type gets here with a count above zero, so this catches a
    // second receiver placed after local zero.
    if (receivers > 1) {
        fail("callables cannot declare multiple receiver locals");
    }
    // There is one reified local for each type parameter plus each one the receiver type brings.
    // With 2 type parameters and a receiver count of 1, exactly 3 are required.
    if (fields.reifiedTypeLocals.size() != fields.typeParameters.size() + static_cast<std::size_t>(fixed)) {
        fail("callable type parameters do not match reified parameters");
    }
    if (fields.receiverType && !component::equal(locals[0].type(), *fields.receiverType)) {
        fail("receiver local does not match the receiver ABI type");
    }
}

// Steps 14 to 19: every binding names a local of its own kind and type, no
// local is bound twice, and every bound kind of local is bound.
void checkBindings(const Callable::Fields& fields, const std::vector<std::int32_t>& parameters) {
    const auto& locals = fields.locals;
    // Repeats within a list are rejected before the overlap test, since building its set would
    // silently merge a repeated parameter local and would report a repeated capture as an overlap.
    Callable::requireDistinct(parameters, "parameter local");
    Callable::requireDistinct(fields.captureLocals, "capture local");
    Callable::requireDistinct(fields.reifiedTypeLocals, "reified type local");

    // Starts with the parameter locals and grows with each capture, so a failed insert means the
    // local is already taken. By the second loop it holds captures too, so a reified binding that
    // repeats a capture also fails there.
    LocalSet bound(parameters.begin(), parameters.end());
    for (const std::int32_t local : fields.captureLocals) {
        if (!bound.insert(local).second) {
            fail("capture and parameter local bindings overlap");
        }
    }
    for (const std::int32_t local : fields.reifiedTypeLocals) {
        if (!bound.insert(local).second) {
            fail("parameter and reified local bindings overlap");
        }
    }

    // Subscripts without a check, relying on the bounds and the dense order established by
    // checkTable.
    const auto localAt = [&](std::int32_t index) -> const CoreLocal& { return locals[static_cast<std::size_t>(index)]; };
    for (const auto& parameter : fields.parameters) {
        const CoreLocal& local = localAt(parameter.localIndex());
        if (local.kind() != CoreLocalKind::PARAMETER || !component::equal(local.type(), parameter.type())) {
            fail("parameter local does not match its ABI type");
        }
    }
    for (std::size_t i = 0; i < fields.captureLocals.size(); ++i) {
        const CoreLocal& local = localAt(fields.captureLocals[i]);
        if (local.kind() != CoreLocalKind::CAPTURE || !component::equal(local.type(), fields.captureTypes[i])) {
            fail("capture local does not match its ABI type");
        }
    }
    for (const std::int32_t index : fields.reifiedTypeLocals) {
        const CoreLocal& local = localAt(index);
        // A reified local has no ABI type of its own to compare with; its type must be the special
        // DYNAMIC type.
        if (local.kind() != CoreLocalKind::REIFIED_TYPE || !isDynamic(*local.type())) {
            fail("reified type binding must reference a reified local");
        }
    }

    // The loops above went from bindings to locals; this pass goes the other way and finds locals
    // that no binding names. If locals 1 and 2 are both PARAMETER but the parameters bind only 1,
    // local 2 fails.
    const LocalSet parameterSet(parameters.begin(), parameters.end());
    const LocalSet captureSet(fields.captureLocals.begin(), fields.captureLocals.end());
    const LocalSet reifiedSet(fields.reifiedTypeLocals.begin(), fields.reifiedTypeLocals.end());
    for (const auto& local : locals) {
        switch (local.kind()) {
            case CoreLocalKind::PARAMETER:
                if (!parameterSet.contains(local.index())) {
                    fail("parameter local is absent from the callable ABI");
                }
                break;
            case CoreLocalKind::CAPTURE:
                if (!captureSet.contains(local.index())) {
                    fail("capture local is absent from the callable ABI");
                }
                break;
            case CoreLocalKind::REIFIED_TYPE:
                if (!reifiedSet.contains(local.index())) {
                    fail("reified local is absent from the callable ABI");
                }
                break;
            // The receiver was settled in checkTable, and variables and iterators have no binding
            // list to appear in.
            case CoreLocalKind::RECEIVER:
            case CoreLocalKind::VARIABLE:
            case CoreLocalKind::ITERATOR:
                break;
        }
    }
}

}  // namespace

void Callable::requireLocal(std::int32_t index, std::size_t localCount) {
    // Accepts 0 up to localCount - 1, so with an empty table every index fails.
    if (index < 0 || static_cast<std::size_t>(index) >= localCount) {
        fail("callable local binding is outside its local table");
    }
}

void Callable::requireDistinct(const std::vector<std::int32_t>& values, std::string_view label) {
    // A set drops repeats, so a smaller size reveals them: {1, 2, 1} gives 2 against 3. The label
    // opens the message, as in "capture local bindings must be unique".
    if (LocalSet(values.begin(), values.end()).size() != values.size()) {
        throw base::ArgumentError(std::string(label) + " bindings must be unique");
    }
}

// The order of the three passes decides which error a caller sees when several rules are broken.
// It also matters for memory access, because checkBindings subscripts the table with indexes that
// checkTable has verified.
void Callable::validate(const Fields& fields) {
    const std::int32_t fixed = checkComponents(fields);
    const std::vector<std::int32_t> parameters = parameterLocals(fields.parameters);
    checkTable(fields, parameters, fixed);
    checkBindings(fields, parameters);
}

}  // namespace vesk::core

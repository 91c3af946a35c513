/*
 * Binds the JSON, YAML, XML and configuration intrinsics to the engines behind them. A call first
 * has its runtime checked and its type and operands taken out, then the actual work runs as a step
 * inside mapped, which turns data and shape failures into the guest exception of the format. What
 * differs between formats sits in a small table of functions, Format, so one encode and one decode
 * template serve all three. Configuration properties take a path of their own and report failures
 * as invalid arguments. The binding table at the end ties each intrinsic to its handler.
 */
#include "truffle/formats/format_intrinsics.hpp"

#include <array>
#include <string>

#include "execution/execution_state.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/formats/configuration_runtime.hpp"
#include "truffle/annotations/declared_types.hpp"
#include "truffle/formats/data_runtime.hpp"
#include "truffle/formats/json_function.hpp"
#include "truffle/formats/json_schema.hpp"
#include "truffle/formats/json_tree.hpp"
#include "truffle/formats/mapper_engine.hpp"
#include "truffle/formats/serialization_runtime.hpp"
#include "truffle/formats/xml_codes.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using RuntimeValues::RuntimeType;
using RuntimeValues::Value;

// One format as the intrinsics reach it: its plans through the mapper, the
// re-coding of shape failures, and its guest exception.
struct Format {
    // Which guest exception mapped raises for failures of this format.
    GuestValueFactory::DataFormat exception;
    FormatFailure (*recode)(const ShapeFailure& failure);
    // The text of the value, as a String.
    Value (*write)(MapperEngine& mapper, RuntimeType type, const Value& value);
    // Takes the factory and the execution state besides the source, because reading builds guest
    // values while writing only inspects them.
    Value (*read)(MapperEngine& mapper, RuntimeType type, std::u16string_view source,
                  const GuestValueFactory& factory, execution::ExecutionState& state);
};

// The engine is a template argument rather than a captured variable: only lambdas without captures
// convert to the plain function pointers in Format.
template <const JacksonDataRuntime& (*Engine)(), GuestValueFactory::DataFormat Exception>
Format jackson() {
    return {
        Exception,
        [](const ShapeFailure& failure) {
            // The shape failure's code is moved into the family of this engine, so the same
            // failure carries a JSON code in one format and a YAML code in the other.
            return Engine().shapeFailure(failure.code(), base::messageOf(failure), failure.path());
        },
        // The writer's UTF-8 stays with the text: sending or writing it out
        // then needs no second conversion.
        [](MapperEngine& mapper, RuntimeType type, const Value& value) -> Value {
            std::string utf8 = mapper.writer(Engine(), type)->writeUtf8(value);
            // The conversion must come before the next line, which moves the UTF-8 bytes into the
            // string value.
            std::u16string text = JacksonDataRuntime::runtimeText(utf8);
            return RuntimeValues::StringValue::keepingUtf8(std::move(text), std::move(utf8));
        },
        [](MapperEngine& mapper, RuntimeType type, std::u16string_view source, const GuestValueFactory& factory,
           execution::ExecutionState& state) { return mapper.reader(Engine(), type)->read(source, factory, state); },
    };
}

Format json() { return jackson<&JacksonDataRuntime::json, GuestValueFactory::DataFormat::Json>(); }
Format yaml() { return jackson<&JacksonDataRuntime::yaml, GuestValueFactory::DataFormat::Yaml>(); }
// XML has its own codes, writer and reader, so it fills the table by hand. Its writer's result
// becomes a String without the kept UTF-8 form that the other two formats attach.
Format xml() {
    return {
        GuestValueFactory::DataFormat::Xml,
        [](const ShapeFailure& failure) {
            return XmlCodes::shapeFailure(failure.code(), base::messageOf(failure), failure.path());
        },
        [](MapperEngine& mapper, RuntimeType type, const Value& value) {
            return IntrinsicOperands::string(mapper.xmlWriter(type)->write(value));
        },
        [](MapperEngine& mapper, RuntimeType type, std::u16string_view source, const GuestValueFactory& factory,
           execution::ExecutionState& state) { return mapper.xmlReader(type)->read(source, factory, state); },
    };
}

[[noreturn]] void unavailable() { throw base::StateError("serialization runtime is unavailable"); }

// Call this before factory or mapped: it is the check that call.state is set, and both of those
// dereference the state without testing it. The dynamic cast gives null for a missing annotation
// execution as well as for one of another type.
const ProgramAnnotationRuntime& runtime(const IntrinsicCall& call) {
    const auto* execution = dynamic_cast<const ProgramAnnotationExecution*>(call.annotations);
    if (execution == nullptr || call.state == nullptr) {
        unavailable();
    }
    return execution->runtime();
}

const GuestValueFactory& factory(const IntrinsicCall& call) {
    // The state exposes its values through a more general type; only a GuestValueFactory can build
    // the guest results and exceptions needed here.
    const auto* values = dynamic_cast<const GuestValueFactory*>(&call.state->values());
    if (values == nullptr) {
        unavailable();
    }
    return *values;
}

// Runs a mapper step; a data or shape failure becomes the format's guest
// exception at the call.
template <typename Step>
auto mapped(const IntrinsicCall& call, const Format& format, Step step) {
    // The step runs to its end within this call, so the callers' lambdas may capture their locals
    // by reference. Exceptions other than the two kinds caught here, such as a StateError from a
    // missing runtime, pass through unchanged.
    try {
        return step();
    } catch (const ShapeFailure& failure) {
        const FormatFailure recoded = format.recode(failure);
        throw factory(call).dataException(format.exception,
                                          {recoded.code(), base::messageOf(recoded), recoded.path(), 0, 1, 1},
                                          *call.state, call.location);
    } catch (const FormatFailure& failure) {
        // Here the failure already has its code and a text location, and both are passed on as
        // they are.
        const FormatLocation& at = failure.location();
        throw factory(call).dataException(format.exception,
                                          {failure.code(), base::messageOf(failure), failure.path(), at.offset,
                                           at.line, at.column},
                                          *call.state, call.location);
    }
}

// `__jsonEncode<T>(value:, type: T.class)` (and YAML, XML): the class value's reflected type,
// else the call's type argument.
template <Format (*F)()>
Value encodeValue(const IntrinsicCall& call) {
    // Comes first because it also establishes that the state exists, which mapped needs when a
    // failure has to be raised.
    const ProgramAnnotationRuntime& annotations = runtime(call);
    const Value& typeArgument = IntrinsicOperands::argument(call, 1);
    std::optional<RuntimeType> type;
    // The class value wins when both sources of the type are present. One of the two branches must
    // set the type, as the third does not return; that is why the step below may dereference the
    // optional.
    if (typeArgument.kind() == RuntimeValues::ValueKind::Class) {
        type = typeArgument.as<RuntimeValues::ClassValue>().reflectedType();
    } else if (call.type != nullptr) {
        type = RuntimeType::of(call.type->shared_from_this());
    } else {
        unavailable();
    }
    const Format format = F();
    return mapped(call, format, [&] {
        // The mapper is asked for the writer inside the step, so a shape failure raised while the
        // writer is prepared is mapped like one raised while writing.
        return format.write(annotations.mapper(), *type, IntrinsicOperands::argument(call, 0));
    });
}

// `__jsonDecode<T>(value: source)`.
template <Format (*F)()>
Value decodeValue(const IntrinsicCall& call) {
    const ProgramAnnotationRuntime& annotations = runtime(call);
    // Decoding has no class operand to fall back on: the type argument of the call is the only
    // source of the target type.
    if (call.type == nullptr) {
        unavailable();
    }
    const RuntimeType type = RuntimeType::of(call.type->shared_from_this());
    // Taken outside mapped, so an operand that is not text is not reported as malformed data.
    const std::u16string& source = IntrinsicOperands::text(IntrinsicOperands::argument(call, 0));
    const Format format = F();
    return mapped(call, format, [&] {
        return format.read(annotations.mapper(), type, source, factory(call), *call.state);
    });
}

// `__jsonParse<JsonValue>(value: text)`: the text as a JsonValue tree.
Value parseTree(const IntrinsicCall& call) {
    const ProgramAnnotationRuntime& annotations = runtime(call);
    // Two lookups lead to the declaration: the call's type must name a user definition, and that
    // definition must be an enum known to the program. Failing either leaves the pointer null and
    // ends in the state error below, not in a JSON exception.
    const std::optional<core::DefinitionId> tree =
        call.type != nullptr ? DeclaredTypes::userDefinition(*call.type) : std::nullopt;
    const std::shared_ptr<const core::CoreDefinition::Enum> declaration =
        tree ? annotations.enumDeclaration(*tree) : nullptr;
    if (declaration == nullptr) {
        throw base::StateError("JSON tree type is unavailable");
    }
    const std::u16string& source = IntrinsicOperands::text(IntrinsicOperands::argument(call, 0));
    return mapped(call, json(), [&] {
        // The parser gets the declaration besides the type, since the tree it returns is built
        // from values of that guest enum.
        return JsonTree::parse(source, *call.type, *declaration, factory(call), *call.state);
    });
}

// `__jsonWrite(value: tree)`.
Value writeTree(const IntrinsicCall& call) {
    // Called for its checks alone; the runtime itself is not needed to write a tree.
    static_cast<void>(runtime(call));  // a failure becomes a guest exception of the run
    return mapped(call, json(), [&] { return JsonTree::write(IntrinsicOperands::argument(call, 0)); });
}

// The text the JSON engine wrote, as a String that keeps its UTF-8.
Value jsonText(std::string utf8) {
    // As in jackson(), the bytes are converted before they are moved into the string.
    std::u16string text = JacksonDataRuntime::runtimeText(utf8);
    return RuntimeValues::StringValue::keepingUtf8(std::move(text), std::move(utf8));
}

// `__jsonSchema(type: T::class)`: the JSON Schema of the type's serialization
// shape; a type without one fails as its encode would.
Value schemaOf(const IntrinsicCall& call) {
    const ProgramAnnotationRuntime& annotations = runtime(call);
    const Value& type = IntrinsicOperands::argument(call, 0);
    // Unlike encodeValue, this does not fall back to the call's type argument: without a class
    // value there is no schema.
    if (type.kind() != RuntimeValues::ValueKind::Class) {
        unavailable();
    }
    // The shape is looked up inside the step, so a type that cannot be serialized raises the JSON
    // exception with a JSON code.
    return mapped(call, json(), [&] {
        return jsonText(
            JsonSchema::of(*annotations.serialization().shape(type.as<RuntimeValues::ClassValue>().reflectedType())));
    });
}

// The closure both function intrinsics take as their first operand. They fetch it inside their
// mapped step.
const RuntimeValues::ClosureValue& operationOf(const IntrinsicCall& call) {
    return IntrinsicOperands::as<RuntimeValues::ClosureValue>(IntrinsicOperands::argument(call, 0));
}

// `__jsonFunctionSchema(operation:)`: the schema of its named arguments.
Value functionSchema(const IntrinsicCall& call) {
    const ProgramAnnotationRuntime& annotations = runtime(call);
    return mapped(call, json(), [&] { return jsonText(JsonFunction::schema(operationOf(call), annotations)); });
}

// `__jsonFunctionInvoke(operation:, arguments:)`: the result's JSON text.
Value functionInvoke(const IntrinsicCall& call) {
    const ProgramAnnotationRuntime& annotations = runtime(call);
    // The arguments arrive as one text, read before the step begins, and the step refers to it
    // without copying.
    const std::u16string& arguments = IntrinsicOperands::text(IntrinsicOperands::argument(call, 1));
    return mapped(call, json(), [&] {
        // Besides the runtime and the factory, the invocation receives the state and the call's
        // location, because it runs guest code on behalf of this call.
        return JsonFunction::invoke(operationOf(call), arguments, annotations, factory(call), *call.state,
                                    call.location);
    });
}

// `__configurationProperties<T, Any>(value:, type: T::class)`: the host
// property map, handed to Vesk code as it is (no copy). Shape and
// configuration failures are invalid arguments of the call.
Value configurationProperties(const IntrinsicCall& call) {
    // Makes the same checks as runtime() but does not use it, so that the error names the
    // configuration runtime instead of the serialization one.
    const auto* execution = dynamic_cast<const ProgramAnnotationExecution*>(call.annotations);
    const Value& typeArgument = IntrinsicOperands::argument(call, 1);
    if (execution == nullptr || call.state == nullptr || typeArgument.kind() != RuntimeValues::ValueKind::Class) {
        throw base::StateError("configuration runtime is unavailable");
    }
    const RuntimeType type = typeArgument.as<RuntimeValues::ClassValue>().reflectedType();
    std::shared_ptr<ConfigurationProperties> properties;
    // Not run through mapped: a shape failure has no data format to belong to here, so its message
    // alone is kept, without code or path.
    try {
        properties = execution->runtime().configuration().properties(type, IntrinsicOperands::argument(call, 0));
    } catch (const ShapeFailure& failure) {
        IntrinsicOperands::fail(call, execution::RuntimeErrorCode::INVALID_ARGUMENT, base::messageOf(failure));
    } catch (const ConfigurationFailure& failure) {
        IntrinsicOperands::fail(call, execution::RuntimeErrorCode::INVALID_ARGUMENT, base::messageOf(failure));
    }
    // The host map type of the binding modules is not in the tree: the map is an untyped host object.
    const RuntimeType any = RuntimeValues::RuntimeTypes::builtin("std.core.Any", {}, core::CoreValueCategory::POLYMORPHIC,
                                                                 core::CoreNullability::NON_NULL);
    // Moves the shared pointer, so guest code receives the very map that was bound. The static
    // type it sees is the non-null Any built above, and the host class name is given only as text.
    return factory(call).opaque(any.type(), std::move(properties), u"java.util.LinkedHashMap");
}

// The format is chosen at compile time by the template argument, so encodeValue<json> and
// encodeValue<yaml> are separate handlers with one body. A further format needs its own function
// returning a Format and a row for each direction.
constexpr std::array bindings{
    // The writers only read the value: encoding a large one copies nothing.
    IntrinsicBinding{IntrinsicId::JSON_ENCODE, &encodeValue<json>, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::JSON_DECODE, &decodeValue<json>},
    IntrinsicBinding{IntrinsicId::JSON_PARSE, &parseTree},
    IntrinsicBinding{IntrinsicId::JSON_WRITE, &writeTree, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::JSON_SCHEMA, &schemaOf},
    IntrinsicBinding{IntrinsicId::JSON_FUNCTION_SCHEMA, &functionSchema},
    IntrinsicBinding{IntrinsicId::JSON_FUNCTION_INVOKE, &functionInvoke},
    IntrinsicBinding{IntrinsicId::YAML_ENCODE, &encodeValue<yaml>, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::YAML_DECODE, &decodeValue<yaml>},
    IntrinsicBinding{IntrinsicId::CONFIGURATION_PROPERTIES, &configurationProperties},
    IntrinsicBinding{IntrinsicId::XML_ENCODE, &encodeValue<xml>},
    IntrinsicBinding{IntrinsicId::XML_DECODE, &decodeValue<xml>},
};

}  // namespace

// The table is a constant with static lifetime, so the entries passed on here stay valid for the
// whole run.
void registerFormatIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle

/*
 * Calls a guest function value with a JSON object as its arguments and gives its result as JSON,
 * or describes those arguments as a JSON schema. Both entry points start from signatureOf(), so
 * they agree on the names, types and order of the parameters. A call cuts the object into one JSON
 * text per parameter, reads each text with the reader for that parameter's type, runs the function
 * and writes the result. A failure inside an argument is reported with its path from the whole
 * object.
 */
#include "truffle/formats/json_function.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "core/core_type.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/formats/data_runtime.hpp"
#include "truffle/formats/format_failure.hpp"
#include "truffle/formats/format_path.hpp"
#include "truffle/formats/generator.hpp"
#include "truffle/formats/json_schema.hpp"
#include "truffle/formats/mapper_engine.hpp"
#include "truffle/formats/serialization_runtime.hpp"
#include "truffle/formats/stream_limits.hpp"
#include "truffle/formats/tokenizer.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/runtime_program.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle::JsonFunction {
namespace {

using RuntimeValues::RuntimeType;
using RuntimeValues::Value;

const JacksonDataRuntime& engine() { return JacksonDataRuntime::json(); }

// What a function value is called with: its declared parameter names with
// the function type's parameter types, and its result type.
struct Signature {
    // Runs in step with parameters: one index means the same parameter in both, and in the texts
    // and values built from them.
    std::vector<std::string> names;
    std::vector<RuntimeType> parameters;
    core::CoreTypePtr result;

    [[nodiscard]] bool returnsVoid() const {
        return result->kind() == core::CoreType::Kind::Special &&
               result->as<core::CoreType::Special>().specialKind() == core::CoreType::SpecialKind::VOID;
    }
};

Signature signatureOf(const RuntimeValues::ClosureValue& operation, const ProgramAnnotationRuntime& annotations) {
    // Names come from the source declaration and types from the function type, so a function value
    // without a declaration is refused below.
    const RuntimeProgram::Callable* callable =
        operation.sourceDeclaration()
            ? annotations.program()->tables()->callable(operation.sourceDeclaration()->representative())
            : nullptr;
    const core::CoreType& type = operation.functionType().type();
    if (callable == nullptr || type.kind() != core::CoreType::Kind::Function) {
        throw engine().failure("UNSUPPORTED-FUNCTION", "function has no declaration with named parameters", "$");
    }
    const auto& function = type.as<core::CoreType::Function>();
    const std::vector<RuntimeProgram::Parameter>& declared = callable->parameters();
    // The loop below indexes both lists with one counter: three declared names against two types
    // would read past the end of the types.
    if (declared.size() != function.parameterTypes().size()) {
        throw engine().failure("UNSUPPORTED-FUNCTION", "function parameters do not match its declaration", "$");
    }
    Signature signature{{}, {}, function.returnType()};
    for (std::size_t index = 0; index < declared.size(); ++index) {
        signature.names.push_back(declared[index].name());
        signature.parameters.push_back(RuntimeType::of(function.parameterTypes()[index]));
    }
    return signature;
}

// A name or string of the arguments as the generator takes it. An escaped
// unpaired surrogate has no UTF-8 form: refused, not changed.
std::string utf8(const std::u16string& text) {
    std::string out;
    if (!JacksonDataRuntime::appendUtf8(out, text)) {
        throw engine().failure("SYNTAX", engine().message(" text holds an unpaired surrogate"), "$");
    }
    return out;
}

// Copies the value at the current token to `out`: one argument's own text.
void copyValue(Tokenizer& tokens, Generator& out) {
    const Token& token = tokens.token();
    switch (token.kind) {
        case TokenKind::START_OBJECT:
        case TokenKind::START_ARRAY: {
            // Taken before the loop, because token may describe something else once the tokenizer
            // has moved on.
            const bool object = token.kind == TokenKind::START_OBJECT;
            const TokenKind end = object ? TokenKind::END_OBJECT : TokenKind::END_ARRAY;
            object ? out.startObject(false) : out.startArray(false);
            // The recursive call consumes a nested container including its end token, so an end
            // seen here is this container's own. In {"a":[1,2]} the inner call takes [1,2], and
            // the next token is the closing brace.
            while (tokens.next() && tokens.token().kind != end) {
                if (tokens.token().kind == TokenKind::FIELD_NAME) {
                    out.name(utf8(tokens.token().text));
                    continue;
                }
                copyValue(tokens, out);
            }
            object ? out.endObject() : out.endArray();
            return;
        }
        case TokenKind::VALUE_STRING: out.string(utf8(token.text)); return;
        case TokenKind::VALUE_NUMBER_INT:
        // Passed on as text and not through a double, so this step loses no digits.
        case TokenKind::VALUE_NUMBER_FLOAT: out.number(token.number); return;
        case TokenKind::VALUE_TRUE: out.boolean(true); return;
        case TokenKind::VALUE_FALSE: out.boolean(false); return;
        case TokenKind::VALUE_NULL: out.null(); return;
        case TokenKind::END_OBJECT:
        case TokenKind::END_ARRAY:
        case TokenKind::FIELD_NAME:
        case TokenKind::VALUE_EMBEDDED_OBJECT:
        case TokenKind::NOT_AVAILABLE: break;
    }
    throw engine().failure("TYPE", "expected a JSON value but found " + std::string(name(token.kind)), "$");
}

// A failure inside one argument, located below that argument's member.
FormatFailure within(const FormatFailure& failure, const std::string& member) {
    FormatPath path;
    path.pushKey(base::utf8ToUtf16(member));
    // The inner path starts with its own "$", which is cut off. For member order, "$.items[3]"
    // becomes "$.order.items[3]", and a bare "$" becomes "$.order".
    const std::string& inner = failure.path();
    return FormatFailure(failure.code(), base::messageOf(failure),
                         path.text() + (inner.size() > 1 ? inner.substr(1) : std::string()), failure.location());
}

// The arguments object's members, each as its own JSON text, by parameter.
std::vector<std::optional<std::string>> memberTexts(const Signature& signature, std::string_view source) {
    std::vector<std::optional<std::string>> texts(signature.names.size());
    const auto tokens = engine().tokenizer(source);
    if (!tokens->next() || tokens->token().kind != TokenKind::START_OBJECT) {
        throw engine().failure("TYPE", "function arguments must be a JSON object", "$");
    }
    while (tokens->next() && tokens->token().kind != TokenKind::END_OBJECT) {
        const std::string member = base::utf16ToUtf8Lossy(tokens->token().text);
        std::size_t index = 0;
        while (index < signature.names.size() && signature.names[index] != member) {
            ++index;
        }
        FormatPath path;
        // Copied before the tokenizer moves on to the value, so that the failures below can name
        // the member.
        path.pushKey(std::u16string(tokens->token().text));
        if (index == signature.names.size()) {
            throw engine().failure("UNKNOWN-FIELD", "unknown argument '" + member + "'", path.text());
        }
        // An explicit null fills its slot too, so {"a":null,"a":1} is a duplicate.
        if (texts[index]) {
            throw engine().failure("DUPLICATE-FIELD", "duplicate argument '" + member + "'", path.text());
        }
        if (!tokens->next()) {
            break;  // the tokenizer refuses an object cut off here
        }
        // A fresh generator makes each text a document of its own. With parameters a and b,
        // {"b":[1],"a":2} puts 2 at index 0 and [1] at index 1, so the order of the members does
        // not matter.
        const auto out = engine().generator();
        copyValue(*tokens, *out);
        texts[index] = out->finish();
    }
    if (tokens->next()) {
        throw engine().failure("SYNTAX", "multiple JSON documents are not allowed", "$");
    }
    return texts;
}

}  // namespace

std::string schema(const RuntimeValues::ClosureValue& operation, const ProgramAnnotationRuntime& annotations) {
    const Signature signature = signatureOf(operation, annotations);
    SerializationRuntime& serialization = annotations.serialization();
    if (!signature.returnsVoid()) {
        // The schema leaves the result out. Its shape is still requested, so a failure to build
        // one surfaces here, ahead of the parameters.
        static_cast<void>(serialization.shape(RuntimeType::of(signature.result)));
    }
    // The members hold raw pointers, so this vector keeps the shapes alive until the schema is
    // made.
    std::vector<ShapePtr> shapes;
    std::vector<JsonSchema::Member> members;
    for (std::size_t index = 0; index < signature.names.size(); ++index) {
        shapes.push_back(serialization.shape(signature.parameters[index]));
        members.push_back({signature.names[index], shapes.back().get()});
    }
    return JsonSchema::object(members);
}

Value invoke(const RuntimeValues::ClosureValue& operation, std::u16string_view arguments,
             const ProgramAnnotationRuntime& annotations, const GuestValueFactory& factory,
             execution::ExecutionState& state, const Node* site) {
    const Signature signature = signatureOf(operation, annotations);
    MapperEngine& mapper = annotations.mapper();
    // Requested before the arguments are read, so a failure to get a writer for the result type
    // comes before the function has had any effect.
    const std::shared_ptr<const WriterPlan> writer =
        signature.returnsVoid() ? nullptr : mapper.writer(engine(), RuntimeType::of(signature.result));
    std::vector<std::optional<std::string>> texts;
    try {
        texts = memberTexts(signature, engine().sourceBytes(arguments));
    } catch (const StreamFailure& failure) {
        throw engine().readFailure(failure);
    }
    std::vector<Value> values;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        const std::string& member = signature.names[index];
        // A missing argument is read as null and so accepted where the parameter's reader accepts
        // null. Where it does not, MISSING-FIELD replaces the failure, while a null written out in
        // the JSON keeps the reader's own.
        const std::string text = texts[index] ? *texts[index] : "null";
        const std::shared_ptr<const ReaderPlan> reader = mapper.reader(engine(), signature.parameters[index]);
        try {
            values.push_back(reader->readUtf8(text, factory, state));
        } catch (const FormatFailure& failure) {
            if (!texts[index]) {
                FormatPath path;
                path.pushKey(base::utf8ToUtf16(member));
                throw engine().failure("MISSING-FIELD", "required argument is missing", path.text());
            }
            throw within(failure, member);
        }
    }
    // Reached once all arguments have been read, so one bad argument keeps the function from
    // running. It stands outside the try, so a failure of the call is not reported as an
    // argument's.
    const Value result = RuntimeInvocation::invoke(state, operation, values, site);
    // A void function has no writer: its result is ignored and the JSON text null stands for it.
    std::string utf8 = writer != nullptr ? writer->writeUtf8(result) : std::string("null");
    // Must come before the return, which moves utf8 away.
    std::u16string text = JacksonDataRuntime::runtimeText(utf8);
    return RuntimeValues::StringValue::keepingUtf8(std::move(text), std::move(utf8));
}

}  // namespace vesk::truffle::JsonFunction

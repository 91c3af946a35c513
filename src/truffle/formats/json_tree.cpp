/*
 * Turns JSON text into a tree of enum values and back, one recursive step for each nested value.
 * `parse` encodes the source as bytes, pulls tokens from them through a `TreeReader` and insists
 * on exactly one root value; `write` walks a tree with a `TreeWriter`, which pushes it into a
 * generator. Both walkers carry a depth that starts at 0 and a path that grows with each member or
 * element, so a failure names the place it arose. Stream failures of the tokenizer or generator
 * are turned into the engine's own failures in the two outer functions.
 */
#include "truffle/formats/json_tree.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "truffle/formats/data_runtime.hpp"
#include "truffle/formats/format_failure.hpp"
#include "truffle/formats/format_path.hpp"
#include "truffle/formats/generator.hpp"
#include "truffle/formats/stream_limits.hpp"
#include "truffle/formats/tokenizer.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/state/runtime_collections.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle::JsonTree {
namespace {

using RuntimeValues::RuntimeType;
using RuntimeValues::Value;
using RuntimeValues::ValueKind;

const JacksonDataRuntime& engine() { return JacksonDataRuntime::json(); }

// The type of the one payload field of a variant of the tree's declaration.
RuntimeType payloadType(const core::CoreDefinition::Enum& declaration, std::string_view key) {
    // The variant must match by name and have exactly one field. A mismatch is a `StateError`, not
    // a format failure, because it lies in the enum's declaration and no JSON input can cause it.
    for (const core::CoreEnumVariant& variant : declaration.variants()) {
        if (variant.key() == key && variant.fields().size() == 1) {
            return RuntimeType::of(variant.fields().front().type());
        }
    }
    throw base::StateError("JSON tree variant is unavailable: " + std::string(key));
}

// Builds the tree from tokens by recursive descent. `read` starts at the current token and leaves
// the tokenizer on the last token of the value it read, so the caller advances before each value.
// In `[[1],2]` the inner call stops on the inner end token, and the outer loop then advances to 2.
// The map and list types are looked up once, in the constructor.
class TreeReader {
public:
    TreeReader(Tokenizer& tokens, const core::CoreType& tree, const core::CoreDefinition::Enum& declaration,
               const GuestValueFactory& factory, execution::ExecutionState& state)
        : tokens_(tokens),
          tree_(tree),
          factory_(factory),
          state_(state),
          objectType_(payloadType(declaration, "Object")),
          arrayType_(payloadType(declaration, "Array")) {}

    // The value at the current token, which the caller has advanced to.
    Value read(std::size_t depth) {
        // Checked before anything recurses, which also bounds the native call stack. Scalars count
        // as well: in `[[1]]` the outer array is at depth 0, the inner one at 1 and the number at
        // 2.
        if (depth > StreamLimits::depth) {
            throw fail("LIMIT", engine().message(" nesting exceeds the depth limit"));
        }
        Token& token = tokens_.token();
        switch (token.kind) {
            case TokenKind::START_OBJECT: return node("Object", readObject(depth));
            case TokenKind::START_ARRAY: return node("Array", readArray(depth));
            // `text` returns the token's own buffer, so the move takes the characters out of the
            // token; nothing may read that text again before the next advance.
            case TokenKind::VALUE_STRING: return node("String", RuntimeValues::string(std::move(text())));
            case TokenKind::VALUE_NUMBER_INT:
            case TokenKind::VALUE_NUMBER_FLOAT:
                // The number's characters become a string payload with no numeric conversion, so
                // `1.0` and `1e2` keep their spelling and no precision is lost.
                return node("Number", RuntimeValues::string(base::utf8ToUtf16(token.number)));
            case TokenKind::VALUE_TRUE: return node("Boolean", Value::ofBoolean(true));
            case TokenKind::VALUE_FALSE: return node("Boolean", Value::ofBoolean(false));
            // `Null` is built directly because it has no payload, whereas `node` puts in exactly
            // one field.
            case TokenKind::VALUE_NULL: return factory_.enumValue(tree_, "Null", {}, state_);
            // None of these tokens can begin a value, so they leave the switch and end in the
            // "TYPE" failure below.
            case TokenKind::END_OBJECT:
            case TokenKind::END_ARRAY:
            case TokenKind::FIELD_NAME:
            case TokenKind::VALUE_EMBEDDED_OBJECT:
            case TokenKind::NOT_AVAILABLE: break;
        }
        throw fail("TYPE", "expected a JSON value but found " + std::string(name(token.kind)));
    }

private:
    [[nodiscard]] FormatFailure fail(std::string_view kind, std::string message) const {
        return engine().failure(kind, std::move(message), path_.text());
    }

    // Checks that a token is present before looking at its kind, so it can be asked in any state
    // of the tokenizer.
    [[nodiscard]] bool at(TokenKind kind) const noexcept {
        return tokens_.present() && tokens_.token().kind == kind;
    }

    // The tokenizer refuses an end of input inside a container; this names
    // the end token that is missing should one slip through.
    void advanceWithin(TokenKind end) {
        if (!tokens_.next()) {
            throw fail("TYPE", "expected " + std::string(name(end)) + " but found end of input");
        }
    }

    // `count` includes the element about to be read, so a container with exactly the limit passes
    // and the next element is refused before its value is read.
    void requireElements(std::size_t count) const {
        if (count > StreamLimits::elements) {
            throw fail("LIMIT", engine().message(" collection exceeds the element limit"));
        }
    }

    // Serves member names and string values alike. The length is measured in UTF-16 units, so a
    // character outside the basic plane counts as two. The result is a mutable reference so that a
    // caller may move from it.
    std::u16string& text() {
        std::u16string& text = tokens_.token().text;
        if (text.size() > StreamLimits::stringLength) {
            throw fail("LIMIT", engine().message(" string exceeds the length limit"));
        }
        return text;
    }

    Value node(std::string_view variant, Value payload) {
        std::vector<Value> fields;
        fields.push_back(std::move(payload));
        return factory_.enumValue(tree_, variant, std::move(fields), state_);
    }

    // Each turn of the loop advances to either the object's end token or a member name, then once
    // more to the member's value. Only the object's own end token can be seen at the top of the
    // loop, since a nested `read` has consumed the ends of its children.
    Value readObject(std::size_t depth) {
        const RuntimeValues::Ref<RuntimeValues::MapValue> members = RuntimeValues::MapValue::make(objectType_);
        std::size_t count = 0;
        while (true) {
            advanceWithin(TokenKind::END_OBJECT);
            if (at(TokenKind::END_OBJECT)) {
                return Value(members);
            }
            requireElements(++count);
            // The name is copied out of the token here because the advance to the value replaces
            // the current token. The segment stays in scope while the value is read, so failures
            // in there are reported below this member.
            const PathSegment segment(path_, std::u16string(text()));
            const Value key = RuntimeValues::string(std::u16string(path_.key()));
            // Tested before the value is read, so `{"a":1,"a":2}` fails at the second name instead
            // of letting the later `mapPut` replace the first value.
            if (RuntimeValues::mapContains(*members, key)) {
                throw fail("DUPLICATE-KEY", "duplicate mapping key");
            }
            advanceWithin(TokenKind::END_OBJECT);
            static_cast<void>(RuntimeValues::mapPut(*members, key, read(depth + 1)));
        }
    }

    // The elements gather in a vector, and the list is made once the end token arrives. Until the
    // current element is pushed, the vector's size is also its index, which gives 0 for the first
    // path segment.
    Value readArray(std::size_t depth) {
        std::vector<Value> elements;
        while (true) {
            advanceWithin(TokenKind::END_ARRAY);
            if (at(TokenKind::END_ARRAY)) {
                return RuntimeValues::ListValue::make(arrayType_, std::move(elements));
            }
            requireElements(elements.size() + 1);
            const PathSegment segment(path_, elements.size());
            elements.push_back(read(depth + 1));
        }
    }

    Tokenizer& tokens_;
    const core::CoreType& tree_;
    const GuestValueFactory& factory_;
    execution::ExecutionState& state_;
    const RuntimeType objectType_;
    const RuntimeType arrayType_;
    FormatPath path_;
};

// Checks the tree while writing it, since the argument is a plain `Value` whose kind and payloads
// are tested at run time. A failure in the middle leaves partial output in the generator, which
// `write` drops with the exception.
class TreeWriter {
public:
    explicit TreeWriter(Generator& out) : out_(out) {}

    void write(const Value& value, std::size_t depth) {
        if (depth > StreamLimits::depth) {
            throw fail("LIMIT", engine().message(" nesting exceeds the depth limit"));
        }
        if (value.kind() != ValueKind::Enum) {
            throw fail("TYPE", "expected JsonValue");
        }
        const auto& node = value.as<RuntimeValues::EnumValue>();
        const std::u16string& variant = node.variantKey();
        // A `Null` that has a payload does not match here; it passes the size check below, matches
        // no branch and ends as "TYPE".
        if (node.payload().size() == 0 && variant == u"Null") {
            out_.null();
            return;
        }
        if (node.payload().size() != 1) {
            throw fail("TYPE", "expected JsonValue");
        }
        const Value& payload = node.payload()[0];
        // Variant name and payload kind have to agree before the payload is cast. A `Number`
        // holding a map, or a variant with an unknown name, falls through to the last branch.
        if (variant == u"Object" && payload.kind() == ValueKind::Map) {
            writeObject(payload.as<RuntimeValues::MapValue>(), depth);
        } else if (variant == u"Array" && payload.kind() == ValueKind::List) {
            writeArray(payload.as<RuntimeValues::ListValue>(), depth);
        } else if (variant == u"String" && payload.kind() == ValueKind::String) {
            out_.string(utf8(payload.as<RuntimeValues::StringValue>().text()));
        } else if (variant == u"Number" && payload.kind() == ValueKind::String) {
            out_.number(number(payload.as<RuntimeValues::StringValue>().text()));
        } else if (variant == u"Boolean" && payload.kind() == ValueKind::Boolean) {
            out_.boolean(payload.asBoolean());
        } else {
            throw fail("TYPE", "expected JsonValue");
        }
    }

private:
    [[nodiscard]] FormatFailure fail(std::string_view kind, std::string message) const {
        return engine().failure(kind, std::move(message), path_.text());
    }

    // UTF-8 cannot represent half of a surrogate pair, so a lone U+D800 fails here instead of
    // being replaced. Strings, member names and number texts all pass through this.
    [[nodiscard]] std::string utf8(std::u16string_view text) const {
        std::string out;
        if (!JacksonDataRuntime::appendUtf8(out, text)) {
            throw fail("WRITE", engine().message(" text holds an unpaired surrogate"));
        }
        return out;
    }

    // The text of a `Number`, which must be one JSON number as the reader
    // reads it: anything else would make the output something else than JSON.
    [[nodiscard]] std::string number(std::u16string_view text) const {
        std::string out = utf8(text);
        bool single = false;
        try {
            const auto tokens = engine().tokenizer(out);
            // Comparing the sizes catches what the tokenizer skips or leaves over: for " 1" the
            // token has one character and the text two, and for "1 2" it is one against three. A
            // string or `true` fails the kind test.
            single = tokens->next() &&
                     (tokens->token().kind == TokenKind::VALUE_NUMBER_INT ||
                      tokens->token().kind == TokenKind::VALUE_NUMBER_FLOAT) &&
                     tokens->token().number.size() == out.size() && !tokens->next();
        } catch (const StreamFailure&) {
            // Caught here so that malformed text such as "01" is reported as "NUMBER" with its
            // path, and does not reach the handler in `write`, which would report a general write
            // failure.
            single = false;
        }
        if (!single) {
            throw fail("NUMBER", "JSON number text is invalid: '" + out + "'");
        }
        return out;
    }

    // The name is written before its segment joins the path, so a key that is no String or cannot
    // be encoded is reported at the object itself, while a bad member value is reported under its
    // name.
    void writeObject(const RuntimeValues::MapValue& members, std::size_t depth) {
        const std::vector<std::pair<Value, Value>> entries = RuntimeCollections::entries(members.map());
        out_.startObject(entries.empty());
        for (const auto& [key, member] : entries) {
            if (key.kind() != ValueKind::String) {
                throw fail("MAP-KEY", engine().message(" mapping key must be String"));
            }
            const std::u16string& name = key.as<RuntimeValues::StringValue>().text();
            out_.name(utf8(name));
            const PathSegment segment(path_, std::u16string(name));
            write(member, depth + 1);
        }
        out_.endObject();
    }

    void writeArray(const RuntimeValues::ListValue& elements, std::size_t depth) {
        const std::size_t size = elements.list().size();
        out_.startArray(size == 0);
        for (std::size_t index = 0; index < size; ++index) {
            const PathSegment segment(path_, index);
            write(elements.list().get(index), depth + 1);
        }
        out_.endArray();
    }

    Generator& out_;
    FormatPath path_;
};

}  // namespace

// `bytes` is declared ahead of the tokenizer that reads from it, so it outlives the tokenizer.
Value parse(std::u16string_view source, const core::CoreType& tree, const core::CoreDefinition::Enum& declaration,
            const GuestValueFactory& factory, execution::ExecutionState& state) {
    const JacksonDataRuntime& runtime = engine();
    const std::string bytes = runtime.sourceBytes(source);
    try {
        const auto tokens = runtime.tokenizer(bytes);
        // Reached for input that holds no token, such as an empty text or one of white space
        // alone.
        if (!tokens->next()) {
            throw runtime.failure("SYNTAX", "expected a JSON value", "$");
        }
        Value value = TreeReader(*tokens, tree, declaration, factory, state).read(0);
        // The root's last token is still current, so this advance finds anything that follows it:
        // `1 2` is refused even though its first value was read in full.
        if (tokens->next()) {
            throw runtime.failure("SYNTAX", "multiple JSON documents are not allowed", "$");
        }
        return value;
    } catch (const StreamFailure& failure) {
        throw runtime.readFailure(failure);
    }
}

// The result keeps the UTF-16 text together with the UTF-8 bytes it came from. The text has to be
// made first, because the bytes are moved away in the return.
Value write(const Value& tree) {
    const JacksonDataRuntime& runtime = engine();
    try {
        const auto generator = runtime.generator();
        TreeWriter(*generator).write(tree, 0);
        std::string utf8 = runtime.finishedText(generator->finish());
        std::u16string text = JacksonDataRuntime::runtimeText(utf8);
        return RuntimeValues::StringValue::keepingUtf8(std::move(text), std::move(utf8));
    } catch (const StreamFailure& failure) {
        throw runtime.writeFailure(failure);
    }
}

}  // namespace vesk::truffle::JsonTree

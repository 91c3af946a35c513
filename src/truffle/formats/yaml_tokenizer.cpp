/*
 * Pulls events from libyaml's parser and turns them into tokens, skipping stream and document
 * markers. The first call of advance measures the whole input; after that each call loops until an
 * event yields a token or the stream ends. Two parallel stacks with one entry per open container
 * record whether it is a mapping and whether its next scalar is a key. They must be pushed, popped
 * and flipped together with the events, or keys and values would be confused.
 */
#include "truffle/formats/yaml_tokenizer.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/text.hpp"
#include "truffle/formats/format_failure.hpp"
#include "truffle/formats/stream_limits.hpp"
#include "truffle/formats/yaml_core_schema.hpp"

namespace vesk::truffle {
namespace {

FormatLocation locationOf(const yaml_mark_t& mark) noexcept {
    constexpr std::size_t cap = 2147483647;
    return {static_cast<std::int32_t>(std::min(mark.index, cap)), static_cast<std::int32_t>(std::min(mark.line + 1, cap)),
            static_cast<std::int32_t>(std::min(mark.column + 1, cap))};
}

std::string limitText(const char* what, std::size_t value, std::size_t limit) {
    return std::string(what) + " " + std::to_string(value) + " exceeds the maximum of " + std::to_string(limit);
}

}  // namespace

// Owns the parser and the event it handed out last. hasEvent tells whether `event` holds memory to
// free, so clearEvent can be called repeatedly and still delete each event once.
struct YamlTokenizer::Parser {
    yaml_parser_t parser{};
    yaml_event_t event{};
    bool hasEvent = false;

    Parser() {
        if (yaml_parser_initialize(&parser) == 0) {
            throw std::bad_alloc();
        }
    }
    ~Parser() {
        clearEvent();
        yaml_parser_delete(&parser);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void clearEvent() noexcept {
        if (hasEvent) {
            yaml_event_delete(&event);
            hasEvent = false;
        }
    }

    // Frees the previous event first, so a returned reference, and a view into its scalar, lasts
    // only until the next call. A failed parse throws before hasEvent is set, which leaves nothing
    // to delete.
    const yaml_event_t& nextEvent() {
        clearEvent();
        if (yaml_parser_parse(&parser, &event) == 0) {
            std::string message = parser.problem != nullptr ? parser.problem : "";
            if (parser.context != nullptr) {
                message = std::string(parser.context) + ": " + message;
            }
            throw StreamFailure(message, false, locationOf(parser.problem_mark));
        }
        hasEvent = true;
        return event;
    }
};

YamlTokenizer::YamlTokenizer(std::string_view input) : parser_(std::make_unique<Parser>()), input_(input) {
    // libyaml reads from this memory without copying it. Setting the encoding before the first
    // parse keeps the parser from detecting another one.
    yaml_parser_set_input_string(&parser_->parser, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    yaml_parser_set_encoding(&parser_->parser, YAML_UTF8_ENCODING);
}

YamlTokenizer::~YamlTokenizer() = default;

bool YamlTokenizer::advance(Token& token) {
    // Done once, before the first event is parsed, so an input that is too long fails before it
    // yields a token.
    if (!checkedSize_) {
        checkedSize_ = true;
        // The document bound, in code points: count lead bytes.
        std::size_t codePoints = 0;
        // The parser has no mark yet, so the scan keeps its own position. Line and column advance
        // after the limit test and therefore name the first character beyond the limit, whose
        // zero-based index equals the limit.
        std::size_t line = 1;
        std::size_t column = 1;
        for (const char c : input_) {
            // Bytes of the form 10xxxxxx continue a character, so the two bytes C3 A9 count once.
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
                continue;
            }
            if (++codePoints > StreamLimits::yamlCodePoints) {
                throw StreamFailure("the YAML document exceeds the limit of " +
                                        std::to_string(StreamLimits::yamlCodePoints) + " code points",
                                    false,
                                    {static_cast<std::int32_t>(StreamLimits::yamlCodePoints),
                                     static_cast<std::int32_t>(line), static_cast<std::int32_t>(column)});
            }
            if (c == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    }
    while (true) {
        const yaml_event_t& event = parser_->nextEvent();
        // The flags are reset for each event because the cases below set only those that apply to
        // them.
        token.alias = false;
        token.anchor = false;
        token.tag = false;
        // Taken before the cases update the stacks. At the top level no container is open and
        // nothing is a key.
        const bool asKey = !keyNext_.empty() && keyNext_.back();
        switch (event.type) {
            case YAML_NO_EVENT:
            case YAML_STREAM_START_EVENT:
            case YAML_DOCUMENT_START_EVENT:
            case YAML_DOCUMENT_END_EVENT:
                continue;
            case YAML_STREAM_END_EVENT:
                return false;
            case YAML_MAPPING_START_EVENT:
            case YAML_SEQUENCE_START_EVENT: {
                const bool mapping = event.type == YAML_MAPPING_START_EVENT;
                if (asKey) {
                    throw StreamFailure("a mapping key must be a scalar", false, locationOf(event.start_mark));
                }
                // Tested before the push, so at most StreamLimits::depth containers are ever open;
                // the message gives the depth the new one would have had.
                if (keyNext_.size() == StreamLimits::depth) {
                    throw StreamFailure(limitText("nesting depth", keyNext_.size() + 1, StreamLimits::depth), true,
                                        locationOf(event.start_mark));
                }
                // This container is the value of the enclosing mapping's current key, so that
                // mapping expects a key next. Until the container closes, its own entry on top
                // decides.
                if (!keyNext_.empty() && isMapping_.back()) {
                    keyNext_.back() = true;
                }
                // A mapping starts with a key. A sequence pushes false and keeps it, since the
                // updates apply to mappings only.
                keyNext_.push_back(mapping);
                isMapping_.push_back(mapping);
                token.kind = mapping ? TokenKind::START_OBJECT : TokenKind::START_ARRAY;
                const auto& anchor = mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
                const auto& tag = mapping ? event.data.mapping_start.tag : event.data.sequence_start.tag;
                const int implicit = mapping ? event.data.mapping_start.implicit : event.data.sequence_start.implicit;
                token.anchor = anchor != nullptr;
                token.tag = tag != nullptr && implicit == 0;
                return true;
            }
            case YAML_MAPPING_END_EVENT:
            case YAML_SEQUENCE_END_EVENT:
                token.kind = event.type == YAML_MAPPING_END_EVENT ? TokenKind::END_OBJECT : TokenKind::END_ARRAY;
                keyNext_.pop_back();
                isMapping_.pop_back();
                if (!keyNext_.empty() && isMapping_.back()) {
                    keyNext_.back() = true;
                }
                return true;
            // An alias stands where a key or a value would, so it flips the key state just as a
            // scalar does. Its text is left empty; the caller learns only that an alias was there.
            case YAML_ALIAS_EVENT:
                token.alias = true;
                token.kind = asKey ? TokenKind::FIELD_NAME : TokenKind::VALUE_STRING;
                token.text.clear();
                if (!keyNext_.empty() && isMapping_.back()) {
                    keyNext_.back() = !asKey;
                }
                return true;
            case YAML_SCALAR_EVENT: {
                const auto& scalar = event.data.scalar;
                const std::string_view text(reinterpret_cast<const char*>(scalar.value), scalar.length);
                token.anchor = scalar.anchor != nullptr;
                token.tag = scalar.tag != nullptr;
                // Keys and values alternate: in "a: 1" the entry is true at "a" and becomes false,
                // then turns true again at "1".
                if (!keyNext_.empty() && isMapping_.back()) {
                    keyNext_.back() = !asKey;
                }
                // A key is a name whatever it spells, so "true: 1" has the name "true". Among
                // values only untagged plain scalars go through the schema; a quoted "1" is a
                // string.
                const TokenKind kind = asKey ? TokenKind::FIELD_NAME
                                       : scalar.style == YAML_PLAIN_SCALAR_STYLE && scalar.tag == nullptr
                                           ? YamlCoreSchema::plainKind(text)
                                           : TokenKind::VALUE_STRING;
                token.kind = kind;
                if (kind == TokenKind::VALUE_NUMBER_INT || kind == TokenKind::VALUE_NUMBER_FLOAT) {
                    // Counted in bytes, which equals characters here, as the schema's numbers are
                    // ASCII.
                    if (text.size() > StreamLimits::numberLength) {
                        throw StreamFailure(limitText("number length", text.size(), StreamLimits::numberLength),
                                            true, locationOf(event.start_mark));
                    }
                    token.number.assign(text);
                } else {
                    // The parser hands out valid UTF-8 only.
                    token.text = base::utf8ToUtf16(text);
                    // Counted after the conversion, in UTF-16 units, so a character outside the
                    // Basic Multilingual Plane counts as two. String values have no length check
                    // here.
                    if (asKey && token.text.size() > StreamLimits::nameLength) {
                        throw StreamFailure(limitText("name length", token.text.size(), StreamLimits::nameLength),
                                            true, locationOf(event.start_mark));
                    }
                }
                return true;
            }
        }
    }
}

}  // namespace vesk::truffle

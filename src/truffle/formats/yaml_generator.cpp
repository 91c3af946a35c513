/*
 * Turns the generator's calls into events for libyaml's emitter, which writes its text into a
 * string held beside it. The constructor opens the stream and one document, the value and
 * container methods add events in between, and finish closes both and moves the text out, so it
 * has to be the last call. Events go through Emitter::emit, where a failed step becomes an
 * exception.
 */
#include "truffle/formats/yaml_generator.hpp"

#include <yaml.h>

#include <new>

#include "truffle/formats/yaml_core_schema.hpp"

namespace vesk::truffle {
namespace {

yaml_char_t* bytes(std::string_view text) noexcept {
    // The emitter copies scalar values; it never writes through this pointer.
    return reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data()));
}

// Write handler of the emitter: `data` is the string registered in the constructor below, and 1
// reports success.
int appendOutput(void* data, unsigned char* buffer, std::size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
}

}  // namespace

// Keeps the libyaml emitter together with the text it produces. The emitter holds a pointer to
// `out`, so the object must not move; copying is deleted and the generator keeps it behind a
// unique_ptr.
struct YamlGenerator::Emitter {
    yaml_emitter_t emitter{};
    std::string out;

    Emitter() {
        if (yaml_emitter_initialize(&emitter) == 0) {
            throw std::bad_alloc();
        }
        yaml_emitter_set_output(&emitter, appendOutput, &out);
        yaml_emitter_set_unicode(&emitter, 1);
        yaml_emitter_set_indent(&emitter, 2);
        yaml_emitter_set_break(&emitter, YAML_LN_BREAK);
    }
    ~Emitter() { yaml_emitter_delete(&emitter); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // Emits an initialized event; the emitter takes it over either way.
    void emit(int initialized, yaml_event_t& event) {
        if (initialized == 0) {
            throw std::bad_alloc();
        }
        if (yaml_emitter_emit(&emitter, &event) == 0) {
            throw StreamFailure(emitter.problem != nullptr ? emitter.problem : "", false);
        }
    }

    void scalar(std::string_view text, bool plainImplicit, yaml_scalar_style_t style) {
        yaml_event_t event;
        // The two flags after the length say whether the scalar may go without a tag in plain and
        // in quoted style. With the first at 0 the emitter cannot fall back to plain.
        emit(yaml_scalar_event_initialize(&event, nullptr, nullptr, bytes(text), static_cast<int>(text.size()),
                                          plainImplicit ? 1 : 0, 1, style),
             event);
    }
};

YamlGenerator::YamlGenerator() : emitter_(std::make_unique<Emitter>()) {
    yaml_event_t event;
    // The emitter expects the stream start and then a document start before any value. The 1 in
    // the second event makes the document start implicit, so no "---" is written.
    emitter_->emit(yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING), event);
    emitter_->emit(yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1), event);
}

YamlGenerator::~YamlGenerator() = default;

void YamlGenerator::plain(std::string_view text) { emitter_->scalar(text, true, YAML_PLAIN_SCALAR_STYLE); }

// A name that a plain scalar would carry as null, a Boolean, a number or the
// merge key is quoted, so that every reader reads the same key.
void YamlGenerator::name(std::string_view text) {
    if (YamlCoreSchema::plainIsText(text)) {
        // ANY leaves the style to the emitter: plain where the syntax allows it, quoted for a name
        // such as "a: b".
        emitter_->scalar(text, true, YAML_ANY_SCALAR_STYLE);
    } else {
        emitter_->scalar(text, false, YAML_DOUBLE_QUOTED_SCALAR_STYLE);
    }
}

void YamlGenerator::string(std::string_view text) {
    emitter_->scalar(text, false, YAML_DOUBLE_QUOTED_SCALAR_STYLE);
}

void YamlGenerator::number(std::string_view text) { plain(text); }

void YamlGenerator::boolean(bool value) { plain(value ? "true" : "false"); }

void YamlGenerator::null() { plain("null"); }

void YamlGenerator::openArray(bool empty) {
    yaml_event_t event;
    // Block style has no spelling for a sequence without items, so an empty one is requested in
    // flow style and reads "[]".
    emitter_->emit(yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1,
                                                        empty ? YAML_FLOW_SEQUENCE_STYLE : YAML_BLOCK_SEQUENCE_STYLE),
                   event);
}

void YamlGenerator::openObject(bool empty) {
    yaml_event_t event;
    emitter_->emit(yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1,
                                                       empty ? YAML_FLOW_MAPPING_STYLE : YAML_BLOCK_MAPPING_STYLE),
                   event);
}

void YamlGenerator::closeArray() {
    yaml_event_t event;
    emitter_->emit(yaml_sequence_end_event_initialize(&event), event);
}

void YamlGenerator::closeObject() {
    yaml_event_t event;
    emitter_->emit(yaml_mapping_end_event_initialize(&event), event);
}

std::string YamlGenerator::finish() {
    yaml_event_t event;
    emitter_->emit(yaml_document_end_event_initialize(&event, 1), event);
    emitter_->emit(yaml_stream_end_event_initialize(&event), event);
    // The emitter buffers its output, so it is flushed before `out` is moved away.
    if (yaml_emitter_flush(&emitter_->emitter) == 0) {
        throw StreamFailure(emitter_->emitter.problem != nullptr ? emitter_->emitter.problem : "", false);
    }
    return std::move(emitter_->out);
}

}  // namespace vesk::truffle

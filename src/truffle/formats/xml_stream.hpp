#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "truffle/formats/format_failure.hpp"

// The streaming XML reader and writer beneath the XML engine, over QtCore's
// XML streams. The reader never processes a document type declaration: it
// reports one as an event, which the engine refuses before the root; without
// a declaration no entity but the five predefined ones and character
// references exists, and nothing is ever fetched.
namespace vesk::truffle {

// The XML Schema instance namespace, of the nil attribute.
inline constexpr std::u16string_view xmlSchemaInstance = u"http://www.w3.org/2001/XMLSchema-instance";

enum class XmlEvent {
    START_DOCUMENT,
    END_DOCUMENT,
    START_ELEMENT,
    END_ELEMENT,
    CHARACTERS,
    CDATA,
    ENTITY_REFERENCE,
    COMMENT,
    PROCESSING_INSTRUCTION,
    DTD,
};

class XmlPullReader {
public:
    struct Attribute {
        std::u16string_view namespaceUri;
        std::u16string_view localName;
        std::u16string_view value;
    };

    // Over runtime text; the views it hands out last until the next event.
    explicit XmlPullReader(std::u16string_view source);
    XmlPullReader(const XmlPullReader&) = delete;
    XmlPullReader& operator=(const XmlPullReader&) = delete;
    ~XmlPullReader();

    // Whether events remain (none after the end of the document).
    [[nodiscard]] bool more() const;
    // The next event; malformed text is a StreamFailure with the reader's
    // message and position.
    XmlEvent next();
    [[nodiscard]] XmlEvent current() const noexcept { return current_; }

    // Character data, CDATA and entity references.
    [[nodiscard]] std::u16string_view text() const;
    // Character data of only space, tab, carriage return and line feed.
    [[nodiscard]] bool whitespace() const;

    // Start tags (local names; an empty namespace for none).
    [[nodiscard]] std::u16string_view localName() const;
    [[nodiscard]] std::u16string_view namespaceUri() const;
    [[nodiscard]] std::size_t attributeCount() const;
    [[nodiscard]] Attribute attribute(std::size_t index) const;
    [[nodiscard]] std::optional<std::u16string_view> attribute(std::u16string_view namespaceUri,
                                                               std::u16string_view localName) const;

    // Offset from 0 in UTF-16 units, line and column from 1.
    [[nodiscard]] FormatLocation location() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    XmlEvent current_ = XmlEvent::START_DOCUMENT;
};

// Writes one document into a text buffer: no declaration, nothing between
// elements. Text and attribute values are escaped so that they read back the
// same; the caller keeps out what XML 1.0 cannot carry (`xmlCharacters`).
class XmlPushWriter {
public:
    XmlPushWriter();
    XmlPushWriter(const XmlPushWriter&) = delete;
    XmlPushWriter& operator=(const XmlPushWriter&) = delete;
    ~XmlPushWriter();

    void start(std::string_view localName);
    void end();
    void attribute(std::string_view localName, std::u16string_view value);
    void declareNamespace(std::u16string_view prefix, std::u16string_view namespaceUri);
    void attribute(std::u16string_view namespaceUri, std::u16string_view localName, std::u16string_view value);
    void characters(std::u16string_view text);
    // The whole document; a StreamFailure when the writer failed.
    [[nodiscard]] std::u16string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The most attributes (namespace declarations included) one start tag may
// hold. The reader checks a tag's attributes against each other, in time that
// grows with the square of their number, so a tag is refused before it is
// parsed.
inline constexpr std::size_t xmlAttributeLimit = 1'000;

// The position of the first start tag of the source that holds more than
// `xmlAttributeLimit` attributes, found by one linear scan that counts the
// "=" outside quoted values, skipping comments, CDATA sections and processing
// instructions; none when there is no such tag. The scan stops at a document
// type declaration or other "<!" markup, which the engine or the reader
// refuses before any later tag is parsed.
[[nodiscard]] std::optional<FormatLocation> crowdedStartTag(std::u16string_view source) noexcept;

// Whether every character of the text is one XML 1.0 documents may hold
// (tab, line feed, carriage return, U+0020-U+D7FF, U+E000-U+FFFD, and
// supplementary characters as surrogate pairs).
[[nodiscard]] bool xmlCharacters(std::u16string_view text) noexcept;

}  // namespace vesk::truffle

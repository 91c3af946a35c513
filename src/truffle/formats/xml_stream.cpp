/*
 * Wraps Qt's XML streams behind two classes that exchange UTF-16 views with the caller, and adds
 * two plain scans over text. On the reading side, next() pulls one Qt token, maps it to an
 * XmlEvent and keeps the start tag's attributes, and the accessors then answer for that event. On
 * the writing side, calls append to one string buffer that finish() copies out once the caller has
 * closed its elements. The reader does not run crowdedStartTag itself, so a caller that wants the
 * attribute limit applies it to the source before the first next().
 */
#include "truffle/formats/xml_stream.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace vesk::truffle {
namespace {

// Copies the text, so the QString stays valid after the caller's buffer is gone.
QString qtText(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

QString qtText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Copies nothing: the result points into Qt's storage and is valid only as long as that storage
// is.
std::u16string_view view(QStringView text) noexcept {
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

// Clamps in 64 bits before narrowing, so an offset of 3,000,000,000 becomes 2,147,483,647 instead
// of wrapping negative, and a value below least is raised to it.
std::int32_t clamped(qint64 value, std::int32_t least) {
    return static_cast<std::int32_t>(std::clamp<qint64>(value, least, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

struct XmlPullReader::State {
    explicit State(std::u16string_view source) : reader(qtText(source)) {
        // Namespace processing makes name() the local name and namespaceUri() the resolved URI;
        // the attribute lookup by namespace depends on both.
        reader.setNamespaceProcessing(true);
    }
    QXmlStreamReader reader;
    QXmlStreamAttributes attributes;  // of the current start tag
};

XmlPullReader::XmlPullReader(std::u16string_view source) : state_(std::make_unique<State>(source)) {}

XmlPullReader::~XmlPullReader() = default;

bool XmlPullReader::more() const { return current_ != XmlEvent::END_DOCUMENT; }

// Advances Qt by one token and records the matching event. On a throw current_ keeps its earlier
// value, so more() does not turn false because of an error; the exception is what ends the
// caller's loop.
XmlEvent XmlPullReader::next() {
    QXmlStreamReader& reader = state_->reader;
    switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument: current_ = XmlEvent::START_DOCUMENT; break;
        case QXmlStreamReader::EndDocument: current_ = XmlEvent::END_DOCUMENT; break;
        case QXmlStreamReader::StartElement:
            current_ = XmlEvent::START_ELEMENT;
            // Replaced at start tags only, so the attributes of the last start tag remain readable
            // during the text or end tag that follows.
            state_->attributes = reader.attributes();
            break;
        case QXmlStreamReader::EndElement: current_ = XmlEvent::END_ELEMENT; break;
        case QXmlStreamReader::Characters:
            // Qt reports CDATA sections as Characters tokens, and only isCDATA() tells the two
            // apart.
            current_ = reader.isCDATA() ? XmlEvent::CDATA : XmlEvent::CHARACTERS;
            break;
        case QXmlStreamReader::EntityReference: current_ = XmlEvent::ENTITY_REFERENCE; break;
        case QXmlStreamReader::Comment: current_ = XmlEvent::COMMENT; break;
        case QXmlStreamReader::ProcessingInstruction: current_ = XmlEvent::PROCESSING_INSTRUCTION; break;
        case QXmlStreamReader::DTD: current_ = XmlEvent::DTD; break;
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::Invalid: {
            const QString message = reader.errorString();
            throw StreamFailure(message.isEmpty() ? "invalid XML" : message.toStdString(), false, location());
        }
    }
    return current_;
}

std::u16string_view XmlPullReader::text() const { return view(state_->reader.text()); }

bool XmlPullReader::whitespace() const { return state_->reader.isWhitespace(); }

std::u16string_view XmlPullReader::localName() const { return view(state_->reader.name()); }

std::u16string_view XmlPullReader::namespaceUri() const { return view(state_->reader.namespaceUri()); }

std::size_t XmlPullReader::attributeCount() const {
    return static_cast<std::size_t>(state_->attributes.size());
}

// The index must be below attributeCount(); the views in the result point into the stored
// attributes.
XmlPullReader::Attribute XmlPullReader::attribute(std::size_t index) const {
    const QXmlStreamAttribute& attribute = state_->attributes.at(static_cast<qsizetype>(index));
    return {view(attribute.namespaceUri()), view(attribute.name()), view(attribute.value())};
}

// Linear search needing both namespace and local name to match. An attribute without a prefix has
// an empty namespace, and nullopt means absent, which differs from a present but empty value.
std::optional<std::u16string_view> XmlPullReader::attribute(std::u16string_view namespaceUri,
                                                            std::u16string_view localName) const {
    for (const QXmlStreamAttribute& attribute : std::as_const(state_->attributes)) {
        if (view(attribute.namespaceUri()) == namespaceUri && view(attribute.name()) == localName) {
            return view(attribute.value());
        }
    }
    return std::nullopt;
}

FormatLocation XmlPullReader::location() const {
    const QXmlStreamReader& reader = state_->reader;
    // Qt counts columns from 0.
    return {clamped(reader.characterOffset(), 0), clamped(reader.lineNumber(), 1),
            clamped(reader.columnNumber() + 1, 1)};
}

// The buffer is declared before the writer because the writer holds its address: it is built first
// and destroyed last.
struct XmlPushWriter::State {
    State() : writer(&buffer) { writer.setAutoFormatting(false); }
    QString buffer;
    QXmlStreamWriter writer;
};

XmlPushWriter::XmlPushWriter() : state_(std::make_unique<State>()) {}

XmlPushWriter::~XmlPushWriter() = default;

void XmlPushWriter::start(std::string_view localName) { state_->writer.writeStartElement(qtText(localName)); }

void XmlPushWriter::end() { state_->writer.writeEndElement(); }

void XmlPushWriter::attribute(std::string_view localName, std::u16string_view value) {
    state_->writer.writeAttribute(qtText(localName), qtText(value));
}

// Qt takes the URI first and the prefix second, the reverse of this signature. Call it after
// start() and before any content, so that the declaration lands on that element.
void XmlPushWriter::declareNamespace(std::u16string_view prefix, std::u16string_view namespaceUri) {
    state_->writer.writeNamespace(qtText(namespaceUri), qtText(prefix));
}

// Qt picks the prefix from the declarations in scope and generates one when the namespace has
// none, so declare the namespace first to control the prefix.
void XmlPushWriter::attribute(std::u16string_view namespaceUri, std::u16string_view localName,
                              std::u16string_view value) {
    state_->writer.writeAttribute(qtText(namespaceUri), qtText(localName), qtText(value));
}

void XmlPushWriter::characters(std::u16string_view text) {
    // A carriage return in character data would read back as a line feed
    // (end-of-line handling); as a character reference it survives.
    std::size_t from = 0;
    // Splits the text at each carriage return: "a\rb" becomes characters "a", the reference &#13;
    // and characters "b".
    for (std::size_t at = text.find(u'\r'); at != std::u16string_view::npos; at = text.find(u'\r', from)) {
        if (at > from) {
            state_->writer.writeCharacters(qtText(text.substr(from, at - from)));
        }
        state_->writer.writeEntityReference(QStringLiteral("#13"));
        from = at + 1;
    }
    // After a trailing carriage return from equals the size and nothing is left to write. An
    // entirely empty text still makes one call.
    if (from < text.size() || text.empty()) {
        state_->writer.writeCharacters(qtText(text.substr(from)));
    }
}

std::u16string XmlPushWriter::finish() {
    // Every element is closed by now; ending the document would add a line break.
    if (state_->writer.hasError()) {
        throw StreamFailure("cannot write XML", false);
    }
    return {reinterpret_cast<const char16_t*>(state_->buffer.utf16()), static_cast<std::size_t>(state_->buffer.size())};
}

std::optional<FormatLocation> crowdedStartTag(std::u16string_view source) noexcept {
    constexpr auto none = std::u16string_view::npos;
    // Gives the index just past the next terminator, or npos when there is none.
    const auto after = [source](std::size_t from, std::u16string_view end) {
        const std::size_t at = source.find(end, from);
        return at == none ? none : at + end.size();
    };
    for (std::size_t at = source.find(u'<'); at != none; at = source.find(u'<', at)) {
        const std::u16string_view markup = source.substr(at);
        if (markup.starts_with(u"<!--")) {
            // The search begins behind the opener, so its own dashes cannot serve as the end:
            // "<!-->" does not close itself.
            at = after(at + 4, u"-->");
        } else if (markup.starts_with(u"<![CDATA[")) {
            at = after(at + 9, u"]]>");
        } else if (markup.starts_with(u"<?")) {
            at = after(at + 2, u"?>");
        } else if (markup.starts_with(u"<!")) {
            // Tested after "<!--" and "<![CDATA[", which begin with the same two characters.
            return std::nullopt;
        } else if (markup.starts_with(u"</")) {
            // Steps past the "<" so the next search does not find the same one again.
            at += 2;
        } else {
            const std::size_t tag = at;
            std::size_t attributes = 0;
            for (++at; at < source.size() && source[at] != u'>'; ++at) {
                if (source[at] == u'"' || source[at] == u'\'') {
                    // Jumps to the matching quote, so ">" and "=" inside a value are ignored: <a
                    // b="x>y=z" c='1'> counts two attributes.
                    at = source.find(source[at], at + 1);
                    if (at == none) {
                        return std::nullopt;
                    }
                } else if (source[at] == u'=' && ++attributes > xmlAttributeLimit) {
                    const std::u16string_view before = source.substr(0, tag);
                    const std::size_t lineStart = before.rfind(u'\n');
                    const auto line = std::count(before.begin(), before.end(), u'\n') + 1;
                    // With the last line feed at index 4 and the tag at index 5 the column is 1;
                    // on the first line, where there is no line feed, it is the index plus one.
                    const std::size_t column = lineStart == none ? tag + 1 : tag - lineStart;
                    return FormatLocation{clamped(static_cast<qint64>(tag), 0), clamped(line, 1),
                                          clamped(static_cast<qint64>(column), 1)};
                }
            }
        }
        if (at == none) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Checks UTF-16 units, taking a high surrogate together with the low one that must follow. Empty
// text passes.
bool xmlCharacters(std::u16string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
            continue;
        }
        // A low surrogate without a high one before it ends up here and fails, since neither range
        // includes 0xDC00 to 0xDFFF.
        const bool allowed = unit == 0x9 || unit == 0xA || unit == 0xD || (unit >= 0x20 && unit < 0xD800) ||
                             (unit >= 0xE000 && unit <= 0xFFFD);
        if (!allowed) {
            return false;
        }
    }
    return true;
}

}  // namespace vesk::truffle

/*
 * Decides whether a header or a URI may be used for a request, and splits the URI into the parts a
 * client needs. Refusals are argument errors, with control characters in quoted header text
 * escaped. The URI is scanned as a whole for illegal characters first; after that it is cut from
 * left to right into scheme, authority and target, and each cut relies on the one before.
 */
#include "platform/http/request_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/failure.hpp"

namespace vesk::platform::http {
namespace {

// Plain range arithmetic, so the locale plays no part and bytes outside A to Z come back
// unchanged.
char asciiLowercase(char character) noexcept {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

bool isTokenCharacter(char character) noexcept {
    constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    // The character functions are undefined for negative values, which a plain char may hold,
    // hence the unsigned byte.
    const auto byte = static_cast<unsigned char>(character);
    return std::isalnum(byte) != 0 || punctuation.find(character) != std::string_view::npos;
}

// The text in double quotes, CR, LF, NUL and other controls escaped.
std::string quoted(std::string_view text) {
    constexpr std::string_view hex = "0123456789abcdef";
    std::string result = "\"";
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\r') {
            result += "\\r";
        } else if (character == '\n') {
            result += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            result += "\\x";
            // High half first: byte 0x1b gives digits 1 and 11, written as \x1b.
            result += hex[byte >> 4];
            result += hex[byte & 0xf];
        } else {
            result += character;
        }
    }
    result += '"';
    return result;
}

// A character no URI may hold unescaped: controls, space and the delimiters
// that are never part of a URI.
bool isIllegalInUri(char character) noexcept {
    // Square brackets are not in the list because an IPv6 host needs them. Bytes from 0x80 up pass
    // as well.
    constexpr std::string_view excluded = "\"<>\\^`{|}";
    const auto byte = static_cast<unsigned char>(character);
    return byte <= 0x20 || byte == 0x7f || excluded.find(character) != std::string_view::npos;
}

// The length of the scheme at the start of `uri` (before its ':'), or 0.
std::size_t schemeLength(std::string_view uri) noexcept {
    if (uri.empty() || std::isalpha(static_cast<unsigned char>(uri.front())) == 0) {
        return 0;
    }
    for (std::size_t index = 1; index < uri.size(); ++index) {
        const char character = uri[index];
        if (character == ':') {
            return index;
        }
        if (std::isalnum(static_cast<unsigned char>(character)) == 0 && character != '+' && character != '-' &&
            character != '.') {
            return 0;
        }
    }
    return 0;
}

[[noreturn]] void refuse(std::string message) { throw base::ArgumentError(std::move(message)); }

}  // namespace

bool isToken(std::string_view text) noexcept {
    // The test for empty text is needed because all_of holds for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

bool sameHeaderName(std::string_view left, std::string_view right) noexcept {
    // With both ends given, equal also compares the lengths, so "host" does not match "hosts".
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return asciiLowercase(a) == asciiLowercase(b); });
}

std::string asciiLowercase(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) { return asciiLowercase(c); });
    return lowered;
}

void checkRequestHeader(const PlatformHttpHeader& header) {
    if (!isToken(header.name)) {
        refuse("invalid header name: " + quoted(header.name));
    }
    // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the
    // view would stop before it. A CR or LF in a value could otherwise start a header line of its
    // own.
    if (header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        refuse("invalid header value: " + quoted(header.value));
    }
    static constexpr std::array<std::string_view, 5> restricted{"connection", "content-length", "expect", "host",
                                                                "upgrade"};
    if (std::any_of(restricted.begin(), restricted.end(),
                    [&](std::string_view name) { return sameHeaderName(name, header.name); })) {
        refuse("restricted header name: " + quoted(header.name));
    }
}

UriParts parseUri(std::string_view uri, const std::vector<std::string_view>& schemes) {
    const auto illegal = std::find_if(uri.begin(), uri.end(), isIllegalInUri);
    if (illegal != uri.end()) {
        refuse("malformed URI: illegal character at index " + std::to_string(illegal - uri.begin()));
    }
    const std::size_t schemeEnd = schemeLength(uri);
    if (schemeEnd == 0) {
        refuse("URI with undefined scheme");
    }
    UriParts parts;
    parts.scheme = asciiLowercase(uri.substr(0, schemeEnd));
    // The lowered scheme is compared, so `schemes` must be in lower case; the message keeps the
    // caller's spelling.
    if (std::find(schemes.begin(), schemes.end(), parts.scheme) == schemes.end()) {
        refuse("invalid URI scheme " + std::string(uri.substr(0, schemeEnd)));
    }
    const std::string_view rest = uri.substr(schemeEnd + 1);
    if (!rest.starts_with("//")) {
        refuse("unsupported URI " + redactedUri(uri));
    }
    const std::string_view afterSlashes = rest.substr(2);
    // The min turns "no delimiter found" into the full length, so a bare host is all authority.
    const std::size_t authorityEnd = std::min(afterSlashes.find_first_of("/?#"), afterSlashes.size());
    std::string_view authority = afterSlashes.substr(0, authorityEnd);
    // User info is dropped up to the last @; left in, the colon of u:p@host would be taken for the
    // one before the port.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view portText;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || (close + 1 < authority.size() && authority[close + 1] != ':')) {
            refuse("malformed URI: bad IPv6 address");
        }
        parts.host = std::string(authority.substr(1, close - 1));
        // In [::1]:80 the bracket closes at 4, so the port starts at 6. For [::1] alone, 6 lies
        // past the size of 5 and substr would throw, hence the min.
        portText = authority.substr(std::min(close + 2, authority.size()));
    } else {
        const std::size_t colon = authority.find(':');
        parts.host = std::string(authority.substr(0, colon));
        // Without a colon, adding 1 to npos would wrap to 0 and make the whole authority the port.
        portText = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
    }
    if (parts.host.empty()) {
        refuse("unsupported URI " + redactedUri(uri));
    }
    const bool portIsNumber = std::all_of(portText.begin(), portText.end(),
                                          [](char character) { return std::isdigit(static_cast<unsigned char>(character)) != 0; });
    if (!portIsNumber || portText.size() > 5 || (!portText.empty() && std::stoi(std::string(portText)) > 65535)) {
        refuse("malformed URI: bad port");
    }
    parts.port = std::string(portText);
    std::string_view target = afterSlashes.substr(authorityEnd);
    target = target.substr(0, target.find('#'));
    // The fragment is already cut off, and a missing path becomes a slash: ?q=1 turns into /?q=1,
    // and an empty target into /.
    parts.target = target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
    return parts;
}

}  // namespace vesk::platform::http

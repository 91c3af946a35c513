#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/content_hash.hpp"
#include "core/encoding/identity_version.hpp"

namespace vesk::core {

// SHA-256 content hashes of canonical bytes.
namespace ContentHasher {
// SHA-256 over the domain's ASCII bytes (no prefix, no terminator of their
// own), a 12-byte header of three big-endian ints (the schema number, the
// semantics number, the content length in bytes), then the content. A domain
// with a character above 0x7F fails with the argument error "content hash
// domain must be ASCII"; a platform without SHA-256 fails with the state
// error "SHA-256 is unavailable".
[[nodiscard]] ContentHash hash(std::string_view domain, CoreIdentityVersion version,
                               std::span<const std::uint8_t> content);
}  // namespace ContentHasher

}  // namespace vesk::core

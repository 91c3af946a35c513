/*
 * Computes a SHA-256 digest through OpenSSL's EVP interface over a domain string, a fixed header
 * and the content. Arguments are checked before a context is allocated, and each library step is
 * tested, with failures funnelled into one state error that carries the library's report as its
 * cause. The call keeps no state between hashes.
 */
#include "core/encoding/content_hasher.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "base/failure.hpp"

namespace vesk::core {
namespace {

// Lets the unique_ptr release the context on every exit, including when a failed step throws.
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// The library's own report of the failure, the cause of "SHA-256 is unavailable".
[[noreturn]] void failUnavailable(const char* step) {
    std::string cause = std::string(step) + " failed";
    // Takes the oldest entry of OpenSSL's error queue; zero means the queue is empty, and the
    // cause then names just the step.
    if (const unsigned long code = ERR_get_error(); code != 0) {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        cause += ": ";
        cause += text.data();
    }
    // Drops the remaining queue entries so that a later failure on this thread does not report
    // them as its own.
    ERR_clear_error();
    throw base::StateError(std::string("SHA-256 is unavailable"), std::make_exception_ptr(base::StateError(cause)));
}

// Writes four bytes from at onwards, so at must not exceed 8.
void appendInt(std::array<std::uint8_t, 12>& header, std::size_t at, std::uint32_t value) noexcept {
    header[at] = static_cast<std::uint8_t>(value >> 24);
    header[at + 1] = static_cast<std::uint8_t>(value >> 16);
    header[at + 2] = static_cast<std::uint8_t>(value >> 8);
    header[at + 3] = static_cast<std::uint8_t>(value);
}

void update(EVP_MD_CTX* context, const void* data, std::size_t size) {
    if (EVP_DigestUpdate(context, data, size) != 1) {
        failUnavailable("EVP_DigestUpdate");
    }
}

}  // namespace

ContentHash ContentHasher::hash(std::string_view domain, CoreIdentityVersion version,
                                std::span<const std::uint8_t> content) {
    // Plain char may be signed, in which case bytes above 0x7F would be negative and pass the
    // comparison without the cast.
    if (std::any_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
        throw base::ArgumentError(std::string("content hash domain must be ASCII"));
    }
    // Also guarantees that the length fits the header's four-byte field without truncation.
    if (content.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw base::ArgumentError(std::string("content hash content exceeds the supported length"));
    }
    const DigestContext context(EVP_MD_CTX_new());
    if (!context) {
        failUnavailable("EVP_MD_CTX_new");
    }
    const EVP_MD* sha256 = EVP_sha256();
    if (sha256 == nullptr || EVP_DigestInit_ex(context.get(), sha256, nullptr) != 1) {
        failUnavailable("EVP_DigestInit_ex");
    }
    std::array<std::uint8_t, 12> header{};
    appendInt(header, 0, static_cast<std::uint32_t>(number(version.schema())));
    appendInt(header, 4, static_cast<std::uint32_t>(number(version.semantics())));
    // Content of 300 bytes puts 00 00 01 2C here.
    appendInt(header, 8, static_cast<std::uint32_t>(content.size()));
    // The order of these three updates is part of the hash's definition; swapping them would
    // change every resulting id.
    update(context.get(), domain.data(), domain.size());
    update(context.get(), header.data(), header.size());
    update(context.get(), content.data(), content.size());
    ContentHash::Bytes digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        failUnavailable("EVP_DigestFinal_ex");
    }
    return ContentHash::of(digest);
}

}  // namespace vesk::core

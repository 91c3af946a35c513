#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The received bytes of a response body that no read has taken yet.
namespace vesk::platform::http {

// Takes bytes while fewer than `limit` wait, so a reader however slow holds
// the body back at the window (the transfer pauses until a read makes room).
// Bytes already read are dropped once they are as many as those waiting, so
// the storage stays within about twice the window, at one copy per byte at
// most.
class BodyWindow {
public:
    // Received bytes beyond this pause the transfer until a read takes them.
    static constexpr std::size_t limit = 256 * 1024;

    // False, taking nothing, when the window is full.
    [[nodiscard]] bool add(std::span<const char> bytes) {
        if (full()) {
            return false;
        }
        if (start_ >= waiting()) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }

    // The first `most` waiting bytes, or all of them when fewer wait.
    [[nodiscard]] std::vector<std::uint8_t> take(std::size_t most) {
        const std::size_t count = std::min(most, waiting());
        const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(start_);
        std::vector<std::uint8_t> taken(first, first + static_cast<std::ptrdiff_t>(count));
        start_ += count;
        return taken;
    }

    [[nodiscard]] std::size_t waiting() const noexcept { return bytes_.size() - start_; }
    [[nodiscard]] bool full() const noexcept { return waiting() >= limit; }
    // The bytes kept in memory, read ones included.
    [[nodiscard]] std::size_t held() const noexcept { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;
};

}  // namespace vesk::platform::http

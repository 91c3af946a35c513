/*
 * Serves block reads from a file descriptor through a refillable buffer, and builds the
 * single-byte read on the virtual block read.
 */
#include "execution/byte_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "execution/io_error.hpp"

namespace vesk::execution {

int ByteInput::read() {
    std::byte one{};
    const std::int64_t count = read(std::span<std::byte>(&one, 1));
    // Going through unsigned char keeps byte 0xFF as 255, distinct from the -1 that marks the end.
    return count <= 0 ? -1 : static_cast<int>(std::to_integer<unsigned char>(one));
}

std::int64_t FileDescriptorInput::read(std::span<std::byte> buffer) {
    if (buffer.empty()) {
        return 0;
    }
    const std::lock_guard guard(mutex_);
    // Refills only once the buffer is used up, so a call may return less than asked: with 3 bytes
    // left, a request for 10 gets 3.
    if (position_ == limit_) {
        ssize_t count = 0;
        do {
            // A signal can interrupt the call before data arrives; that is retried, not reported
            // as a failure.
            count = ::read(descriptor_, pending_.data(), pending_.size());
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            throw systemIoError("read failed", errno);
        }
        if (count == 0) {
            return -1;
        }
        position_ = 0;
        limit_ = static_cast<std::size_t>(count);
    }
    const std::size_t taken = std::min(buffer.size(), limit_ - position_);
    std::memcpy(buffer.data(), pending_.data() + position_, taken);
    position_ += taken;
    return static_cast<std::int64_t>(taken);
}

}  // namespace vesk::execution

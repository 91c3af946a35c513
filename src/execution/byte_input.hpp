#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace vesk::execution {

// A byte input stream (the run's standard input). `read` fills part of the
// buffer and returns the number of bytes, 0 only for an empty buffer, or -1 at
// the end of input; failures are IoErrors.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    virtual std::int64_t read(std::span<std::byte> buffer) = 0;

    // One byte 0..255, or -1 at the end.
    int read();
};

// An input that is at its end at once (the context's default input).
class EmptyInput final : public ByteInput {
public:
    std::int64_t read(std::span<std::byte>) override { return -1; }
};

// A buffered input over a file descriptor it does not own (standard input).
class FileDescriptorInput final : public ByteInput {
public:
    explicit FileDescriptorInput(int descriptor) : descriptor_(descriptor) {}
    std::int64_t read(std::span<std::byte> buffer) override;

private:
    std::mutex mutex_;
    int descriptor_;
    std::array<std::byte, 8192> pending_{};
    std::size_t position_ = 0;
    std::size_t limit_ = 0;
};

}  // namespace vesk::execution

#pragma once

#include <memory>
#include <mutex>
#include <string_view>

namespace vesk::execution {

// A character writer of the run (standard output and error, the expected
// output): UTF-8 text in, never a failure out. A failed write sets the
// writer's error state and the text is lost, as with an auto-flushing print
// writer. One `write` call is never interleaved with another thread's text.
class TextWriter {
public:
    virtual ~TextWriter() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() = 0;
    // True once a write or flush has failed.
    [[nodiscard]] virtual bool checkError() const = 0;
};

// Where an auto-flushing writer puts its text; may fail with an IoError.
class CharacterSink {
public:
    virtual ~CharacterSink() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() = 0;
};

// The auto-flushing writer over a sink: each write goes to the sink at once,
// under the writer's lock; sink failures become the error state.
class AutoFlushWriter final : public TextWriter {
public:
    explicit AutoFlushWriter(std::unique_ptr<CharacterSink> sink);
    void write(std::string_view text) override;
    void flush() override;
    [[nodiscard]] bool checkError() const override;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<CharacterSink> sink_;
    bool error_ = false;
};

// Writes UTF-8 bytes to a file descriptor it does not own (standard output or
// error); partial writes are repeated.
class FileDescriptorSink final : public CharacterSink {
public:
    explicit FileDescriptorSink(int descriptor) : descriptor_(descriptor) {}
    void write(std::string_view text) override;
    void flush() override {}

private:
    int descriptor_;
};

// The auto-flushing UTF-8 writer over a file descriptor.
[[nodiscard]] std::shared_ptr<TextWriter> descriptorWriter(int descriptor);

// A writer that discards everything (the context's default writers).
class DiscardingWriter final : public TextWriter {
public:
    void write(std::string_view) override {}
    void flush() override {}
    [[nodiscard]] bool checkError() const override { return false; }
};

}  // namespace vesk::execution

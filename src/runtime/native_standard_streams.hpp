#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "execution/byte_input.hpp"
#include "execution/text_writer.hpp"

namespace vesk::runtime {

// The standard handle identifiers of the console interface.
enum class StandardHandle : std::int32_t { INPUT = -10, OUTPUT = -11, ERROR = -12 };

// The console calls the standard streams need (GetStdHandle with
// GetConsoleMode, WriteConsoleW, ReadConsoleW, GetLastError). The Windows form
// calls kernel32; on POSIX no handle is ever a console, so the process's byte
// streams are used.
class ConsoleApi {
public:
    using Handle = std::uintptr_t;

    virtual ~ConsoleApi() = default;

    // The handle of a standard stream when it is a real console.
    [[nodiscard]] virtual std::optional<Handle> console(StandardHandle which) = 0;

    // Writes up to `count` UTF-16 units; false when the call failed.
    virtual bool write(Handle handle, const char16_t* units, std::uint32_t count, std::uint32_t& written) = 0;

    // Reads up to `capacity` UTF-16 units; false when the call failed.
    virtual bool read(Handle handle, char16_t* units, std::uint32_t capacity, std::uint32_t& read) = 0;

    [[nodiscard]] virtual std::uint32_t lastError() = 0;

    // The console interface of this system.
    [[nodiscard]] static ConsoleApi& system();
};

// The process's standard output and error writers and standard input: console
// calls when the handle is a console, else the byte streams with UTF-8.
class NativeStandardStreams {
public:
    static constexpr std::uint32_t maximumWriteUnits = 16384;
    static constexpr std::uint32_t readBufferUnits = 4096;

    // Writes to a console through wide-character calls, at most
    // `maximumWriteUnits` per call; failures are IoErrors (absorbed by the
    // auto-flushing writer). Serialised by the writer's lock.
    class WindowsWriter final : public execution::CharacterSink {
    public:
        WindowsWriter(ConsoleApi& console, ConsoleApi::Handle handle) : console_(console), handle_(handle) {}
        void write(std::string_view text) override;
        void flush() override {}

    private:
        ConsoleApi& console_;
        ConsoleApi::Handle handle_;
    };

    // Reads a console as UTF-8 bytes. An empty read or a read starting with
    // U+001A (Ctrl+Z) ends the input for good; unpaired surrogates become '?'.
    class WindowsInput final : public execution::ByteInput {
    public:
        WindowsInput(ConsoleApi& console, ConsoleApi::Handle handle) : console_(console), handle_(handle) {}
        using ByteInput::read;
        std::int64_t read(std::span<std::byte> buffer) override;

    private:
        std::mutex mutex_;
        ConsoleApi& console_;
        ConsoleApi::Handle handle_;
        std::string pending_;
        std::size_t position_ = 0;
        bool ended_ = false;
    };

    NativeStandardStreams() = delete;

    // An auto-flushing writer for `which`: over the console when it is one,
    // else over `fallbackDescriptor` with UTF-8.
    [[nodiscard]] static std::shared_ptr<execution::TextWriter> writer(int fallbackDescriptor, StandardHandle which,
                                                                       ConsoleApi& console);

    // The console input when standard input is a console, else a buffered
    // input over `fallbackDescriptor`.
    [[nodiscard]] static std::shared_ptr<execution::ByteInput> input(int fallbackDescriptor, ConsoleApi& console);
};

}  // namespace vesk::runtime

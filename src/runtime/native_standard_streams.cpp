/*
 * Gives the program its standard streams, choosing for each between a console that takes UTF-16
 * and a plain byte descriptor. ConsoleApi::console makes the choice: a handle leads to
 * WindowsWriter or WindowsInput, and no handle leads to the descriptor classes. Callers deal in
 * UTF-8 on both paths, so the console classes convert in each direction. ConsoleApi is an
 * interface, so the reading and writing loops do not depend on the system calls behind it.
 */
#include "runtime/native_standard_streams.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/text.hpp"
#include "execution/io_error.hpp"

#ifdef _WIN32
#define NOMINMAX
#define NOGDI
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace vesk::runtime {
namespace {

using execution::IoError;

// UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::u16string unitsOf(std::string_view text) {
    std::u16string units;
    // The byte count is enough room, as UTF-8 needs at least as many bytes as UTF-16 needs units.
    units.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        // Moves `offset` past the decoded bytes, which is why the loop header has no step of its
        // own.
        const char32_t codePoint = base::decodeUtf8(text, offset);
        if (codePoint >= 0x10000) {
            // Code points above U+FFFF need a surrogate pair. For U+1F600 the remainder is 0xF600:
            // its upper bits give 0x3D and so 0xD83D, its lower ten bits give 0x200 and so 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(codePoint));
        }
    }
    return units;
}

#ifdef _WIN32
class Kernel32Console final : public ConsoleApi {
public:
    std::optional<Handle> console(StandardHandle which) override {
        const HANDLE handle = ::GetStdHandle(static_cast<DWORD>(static_cast<std::int32_t>(which)));
        DWORD mode = 0;
        // GetConsoleMode fails for a handle that is not a console, so a stream redirected to a
        // file or pipe takes the byte path.
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
            return std::nullopt;
        }
        return reinterpret_cast<Handle>(handle);
    }
    bool write(Handle handle, const char16_t* units, std::uint32_t count, std::uint32_t& written) override {
        DWORD done = 0;
        const bool ok = ::WriteConsoleW(reinterpret_cast<HANDLE>(handle), units, count, &done, nullptr) != 0;
        written = done;
        return ok;
    }
    bool read(Handle handle, char16_t* units, std::uint32_t capacity, std::uint32_t& read) override {
        DWORD done = 0;
        const bool ok = ::ReadConsoleW(reinterpret_cast<HANDLE>(handle), units, capacity, &done, nullptr) != 0;
        read = done;
        return ok;
    }
    // The value belongs to the calling thread and later system calls may overwrite it, so ask for
    // it directly after the failed call.
    std::uint32_t lastError() override { return ::GetLastError(); }
};
using SystemConsole = Kernel32Console;
#else
// POSIX has no console handles: every stream falls back to the byte streams.
class NoConsole final : public ConsoleApi {
public:
    std::optional<Handle> console(StandardHandle) override { return std::nullopt; }
    bool write(Handle, const char16_t*, std::uint32_t, std::uint32_t& written) override {
        written = 0;
        return false;
    }
    bool read(Handle, char16_t*, std::uint32_t, std::uint32_t& read) override {
        read = 0;
        return false;
    }
    std::uint32_t lastError() override { return 0; }
};
using SystemConsole = NoConsole;
#endif

}  // namespace

ConsoleApi& ConsoleApi::system() {
    // One object for the whole process, built on first use; writers and inputs refer to it without
    // owning it.
    static SystemConsole console;
    return console;
}

void NativeStandardStreams::WindowsWriter::write(std::string_view text) {
    const std::u16string units = unitsOf(text);
    std::size_t position = 0;
    while (position < units.size()) {
        // Limits one call to maximumWriteUnits. The console may accept fewer: if it takes 6 of 10
        // units, the next round offers the remaining 4.
        const auto wanted =
            static_cast<std::uint32_t>(std::min<std::size_t>(units.size() - position, maximumWriteUnits));
        std::uint32_t written = 0;
        if (!console_.write(handle_, units.data() + position, wanted, written)) {
            throw IoError("Windows console write failed: " + std::to_string(console_.lastError()));
        }
        // Zero units would make the loop spin forever, and more than were offered would move
        // `position` beyond the text.
        if (written < 1 || written > wanted) {
            throw IoError(std::string("Windows console write made no progress"));
        }
        position += written;
    }
}

std::int64_t NativeStandardStreams::WindowsInput::read(std::span<std::byte> buffer) {
    // Guards the pending bytes, the position and the end mark together. It is held while the
    // console waits for input, so a second reader waits too.
    const std::lock_guard guard(mutex_);
    // Returns 0 without touching the console; the end of input is -1, so the two stay distinct.
    if (buffer.empty()) {
        return 0;
    }
    // The console is asked again only when the bytes of the previous read are used up.
    if (position_ >= pending_.size()) {
        if (ended_) {
            return -1;
        }
        char16_t units[readBufferUnits];
        std::uint32_t count = 0;
        if (!console_.read(handle_, units, readBufferUnits, count)) {
            throw IoError("Windows console read failed: " + std::to_string(console_.lastError()));
        }
        // A larger count would make the view below run past the array.
        if (count > readBufferUnits) {
            throw IoError(std::string("Invalid console read count"));
        }
        // Ctrl+Z ends the input only as the first unit of a read; later in the text it is passed
        // on as data. Testing the count first avoids looking at a unit that was not filled. The
        // mark stays set, so later reads return -1 without asking the console.
        ended_ = count == 0 || units[0] == u'\u001A';
        pending_ = ended_ ? std::string() : base::utf16ToUtf8Lossy(std::u16string_view(units, count));
        position_ = 0;
        if (ended_) {
            return -1;
        }
    }
    // With 5 bytes pending and room for 3, this call returns 3 and the next returns 2. A
    // multi-byte character may be divided between the two.
    const std::size_t taken = std::min(buffer.size(), pending_.size() - position_);
    std::memcpy(buffer.data(), pending_.data() + position_, taken);
    position_ += taken;
    return static_cast<std::int64_t>(taken);
}

std::shared_ptr<execution::TextWriter> NativeStandardStreams::writer(int fallbackDescriptor, StandardHandle which,
                                                                     ConsoleApi& console) {
    if (const auto handle = console.console(which)) {
        // The wrapper owns the console writer, while the console object itself must outlive both.
        return std::make_shared<execution::AutoFlushWriter>(std::make_unique<WindowsWriter>(console, *handle));
    }
    return execution::descriptorWriter(fallbackDescriptor);
}

std::shared_ptr<execution::ByteInput> NativeStandardStreams::input(int fallbackDescriptor, ConsoleApi& console) {
    if (const auto handle = console.console(StandardHandle::INPUT)) {
        return std::make_shared<WindowsInput>(console, *handle);
    }
    return std::make_shared<execution::FileDescriptorInput>(fallbackDescriptor);
}

}  // namespace vesk::runtime

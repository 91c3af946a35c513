/*
 * Serializes text output through one lock per writer and turns sink I/O failures into a flag that
 * callers poll. A write passes from the writer to its sink and on to the descriptor, followed by a
 * flush under the same lock.
 */
#include "execution/text_writer.hpp"

#include <cerrno>
#include <unistd.h>

#include "base/failure.hpp"
#include "execution/io_error.hpp"

namespace vesk::execution {

AutoFlushWriter::AutoFlushWriter(std::unique_ptr<CharacterSink> sink)
    : sink_(base::requirePresent(std::move(sink), "sink")) {}

void AutoFlushWriter::write(std::string_view text) {
    const std::lock_guard guard(mutex_);
    try {
        sink_->write(text);
        sink_->flush();
    } catch (const IoError&) {
        // The flag is not reset anywhere, so one failure stays visible even after later writes
        // succeed.
        error_ = true;
    }
}

void AutoFlushWriter::flush() {
    const std::lock_guard guard(mutex_);
    try {
        sink_->flush();
    } catch (const IoError&) {
        error_ = true;
    }
}

bool AutoFlushWriter::checkError() const {
    const std::lock_guard guard(mutex_);
    return error_;
}

void FileDescriptorSink::write(std::string_view text) {
    // The system call may accept less than it was given: if 4 of 10 bytes are written, the next
    // round offers the remaining 6.
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                // A signal arrived before any byte was written, so the same text is offered again.
                continue;
            }
            throw systemIoError("write failed", errno);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::shared_ptr<TextWriter> descriptorWriter(int descriptor) {
    return std::make_shared<AutoFlushWriter>(std::make_unique<FileDescriptorSink>(descriptor));
}

}  // namespace vesk::execution

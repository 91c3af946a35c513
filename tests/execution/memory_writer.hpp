/*
 * Collects written text and counts flushes behind one mutex, so a test can read both while other
 * threads are still writing.
 */
#pragma once

#include <mutex>
#include <string>

#include "execution/text_writer.hpp"

namespace vesk::testing {

// A writer that keeps everything written to it, for tests.
class MemoryWriter final : public execution::TextWriter {
public:
    void write(std::string_view text) override {
        const std::lock_guard guard(mutex_);
        text_ += text;
    }
    void flush() override {
        const std::lock_guard guard(mutex_);
        ++flushes_;
    }
    [[nodiscard]] bool checkError() const override { return false; }

    // Returns a copy made under the lock, so later writes do not change it.
    [[nodiscard]] std::string text() const {
        const std::lock_guard guard(mutex_);
        return text_;
    }
    [[nodiscard]] int flushes() const {
        const std::lock_guard guard(mutex_);
        return flushes_;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::string text_;
    int flushes_ = 0;
};

}  // namespace vesk::testing

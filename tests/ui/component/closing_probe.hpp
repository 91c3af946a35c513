#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/closeable.hpp"

namespace vesk::ui::component::testing {

// The order things were closed in, by name.
using CloseLog = std::vector<std::string>;

// A closeable resource that writes its name into a log when closed, and
// then fails with the argument error "<name> failed" when told to.
class ClosingResource : public Closeable {
public:
    ClosingResource(CloseLog& log, std::string name, bool fails = false)
        : log_(log), name_(std::move(name)), fails_(fails) {}

    void close() override {
        log_.push_back(name_);
        if (fails_) {
            throw base::ArgumentError(name_ + " failed");
        }
    }

private:
    CloseLog& log_;
    std::string name_;
    bool fails_;
};

// The same as a widget.
class ClosingWidget final : public QWidget, public ClosingResource {
public:
    ClosingWidget(QWidget* parent, CloseLog& log, std::string name, bool fails = false)
        : QWidget(parent), ClosingResource(log, std::move(name), fails) {}
};

// The message of a failure held by an exception pointer, "" when it has none.
inline std::string messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        return base::messageOf(caught);
    }
}

// "message (cause: ...) [suppressed: ...; ...]": what a clean-up failure holds.
inline std::string describe(const base::Failure& failure) {
    std::string text = failure.message().value_or("");
    if (failure.cause()) {
        text += " (cause: " + messageOf(failure.cause()) + ")";
    }
    if (!failure.suppressed().empty()) {
        text += " [suppressed:";
        for (const auto& suppressed : failure.suppressed()) {
            try {
                std::rethrow_exception(suppressed);
            } catch (const base::Failure& inner) {
                text += " " + describe(inner) + ";";
            }
        }
        text += "]";
    }
    return text;
}

}  // namespace vesk::ui::component::testing

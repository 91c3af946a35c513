/*
 * Keeps at most one suggestion request current for a text control. A text change reaches
 * request(), which drops the pending request and starts another; when its future completes,
 * answered() is posted with runLater to take the result or log the failure. current_ ties these
 * steps together: it is set while an answer is awaited, and the loading property follows it.
 */
#include "ui/component/suggestion_provider.hpp"

#include <exception>
#include <string>
#include <utility>

#include <QtCore/QPointer>

#include "base/failure.hpp"
#include "logging/dependency_logger.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/required.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

SuggestionProvider::SuggestionProvider(AutoComplete* control, Provider provider, TaskPool& pool)
    : control_(*required(control)), provider_(std::move(provider)), pool_(pool) {
    if (!provider_) {
        throw base::MissingValueError();
    }
    textWatch_ = ScopedSubscription(
        control_.textProperty().addListener([this](const QString&, const QString& text) { request(text); }));
    windowWatch_ = ScopedSubscription(NodeExtension::of(control_).scene().window().addListener(
        [this](QWidget*, QWidget* window) {
            // Moving straight from one window to another keeps the pending request.
            if (window == nullptr) {
                drop();
            }
        }));
}

SuggestionProvider::~SuggestionProvider() { drop(); }

void SuggestionProvider::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // The listeners go before the drop, so no later text change can start another request.
    textWatch_.cancel();
    windowWatch_.cancel();
    drop();
}

void SuggestionProvider::drop() {
    // With nothing pending, loading stays untouched, so the destructor may follow close().
    if (current_) {
        current_->cancel();
        current_.reset();
        control_.loadingProperty().set(false);
    }
}

void SuggestionProvider::request(const QString& text) {
    drop();
    // The task owns copies of the provider and text and needs nothing from this object.
    const AsyncRequest<std::vector<QString>> started([provider = provider_, text] { return provider(text); }, pool_);
    current_ = started;
    control_.loadingProperty().set(true);
    const QPointer<QObject> guard(this);
    started.future()->whenDone([guard, started] {
        runLater(guard, [guard, started] { static_cast<SuggestionProvider*>(guard.data())->answered(started); });
    });
}

void SuggestionProvider::answered(const AsyncRequest<std::vector<QString>>& request) {
    // An answer posted before a newer text arrived still gets here, but no longer matches
    // current_.
    if (!current_ || *current_ != request) {
        return;
    }
    current_.reset();
    control_.loadingProperty().set(false);
    if (const std::exception_ptr failure = request.future()->failure()) {
        const logging::DependencyLogger logger{std::string("vesk.ui.component")};
        // Not the typed text: it may be anything the user entered.
        logger.warn("Suggestion request failed", failure);
        return;
    }
    control_.setSuggestions(request.future()->result());
}

}  // namespace vesk::ui::component

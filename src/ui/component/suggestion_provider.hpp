#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "base/future.hpp"
#include "ui/component/async_request.hpp"
#include "ui/component/auto_complete.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/task_pool.hpp"

namespace vesk::ui::component {

// Asks a provider for an auto-complete's suggestions on every change of its
// text: "loading" is set while a request is pending, its answer becomes the
// suggestions, and only the newest request counts: a new text, leaving the
// window or close() cancels the one before, whose late answer is dropped. A
// failed request is logged and leaves the suggestions as they were. Made and
// used on the UI thread; lives no longer than its control.
class SuggestionProvider final : public QObject, public Closeable {
public:
    using Provider = std::function<base::FuturePtr<std::vector<QString>>(const QString& text)>;

    // A null control or an empty provider is a null error.
    SuggestionProvider(AutoComplete* control, Provider provider, TaskPool& pool = sharedPool());
    ~SuggestionProvider() override;

    void close() override;

private:
    void request(const QString& text);
    void answered(const AsyncRequest<std::vector<QString>>& request);
    void drop();

    AutoComplete& control_;
    Provider provider_;
    TaskPool& pool_;
    std::optional<AsyncRequest<std::vector<QString>>> current_;
    ScopedSubscription textWatch_;
    ScopedSubscription windowWatch_;
    bool closed_ = false;
};

}  // namespace vesk::ui::component

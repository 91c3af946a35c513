#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/lent_effect.hpp"
#include "ui/component/popover.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// A guided tour: one pop-over at a time below the current step's target,
// with the step's title and description and "Previous", "Next" (or "Finish"
// on the last step) and "Close". The current target carries the
// pseudo-class "tour-target". The hidden action runs once when a running
// tour ends, however it ends. UI thread only.
class Tour final : public Closeable {
public:
    // One stop of the tour. A null target is a null error.
    class Step {
    public:
        Step(QWidget* target, QString title, QString description);

        [[nodiscard]] QWidget* target() const noexcept { return target_; }
        [[nodiscard]] const QString& title() const noexcept { return title_; }
        [[nodiscard]] const QString& description() const noexcept { return description_; }

        bool operator==(const Step&) const = default;
        // "Step[target=..., title=..., description=...]"; the target by its
        // object name and address.
        [[nodiscard]] std::string toString() const;

    private:
        QWidget* target_;
        QString title_;
        QString description_;
    };

    static constexpr const char* TARGET_MARK = "tour-target";
    // The blur of the target's glow.
    static constexpr double GLOW_RADIUS = 16.0;

    explicit Tour(std::vector<Step> steps);
    ~Tour() override;

    // Goes to the first step (also when running: it starts over); nothing
    // without steps.
    void start();
    // The next step; past the last one the tour ends.
    void next();
    // The step before; nothing on the first step or when not running.
    void previous();
    // Ends the tour, reporting it when it was running. The tour can be
    // started again.
    void close() override;

    // The current step; -1 while not running.
    [[nodiscard]] int getIndex() const noexcept { return index_.get(); }
    [[nodiscard]] const ObservableValue<int>& indexProperty() const noexcept { return index_; }
    [[nodiscard]] const std::vector<Step>& steps() const noexcept { return steps_; }
    // The current step's pop-over; null while not running.
    [[nodiscard]] Popover* popover() const noexcept { return popover_.get(); }

    // Run once each time a running tour ends. Empty removes it.
    void setOnHidden(std::function<void()> action) { onHidden_ = std::move(action); }

private:
    void goTo(int index);
    void clear(bool notify);

    const std::vector<Step> steps_;
    Property<int> index_{"index", -1};
    std::unique_ptr<Popover> popover_;
    // The current target's glow in the focus colour (themed scopes only).
    LentEffect glow_;
    std::function<void()> onHidden_;
};

}  // namespace vesk::ui::component

/*
 * Runs a tour by building a fresh pop-over for each step and tearing down the one before it. The
 * start, next and previous calls pick an index and go through goTo(), which first calls
 * clear(false) and then sets up the new step; ending the tour goes through clear(true). The index
 * is the shared state: -1 means not running, and it tells clear() which target to unmark.
 */
#include "ui/component/tour.hpp"

#include <memory>
#include <string>
#include <utility>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>

#include "base/failure.hpp"
#include "ui/component/button.hpp"
#include "ui/component/deferred_end.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/required.hpp"
#include "ui/component/text_label.hpp"
#include "ui/component/themed_painting.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

constexpr int spacing = 8;

Button& button(const QString& text, QHBoxLayout& row, std::function<void()> action) {
    auto* made = new Button(text);
    made->setOnAction(std::move(action));
    row.addWidget(made);
    return *made;
}

}  // namespace

Tour::Step::Step(QWidget* target, QString title, QString description)
    : target_(required(target)), title_(std::move(title)), description_(std::move(description)) {}

std::string Tour::Step::toString() const {
    const QString target = QStringLiteral("%1@%2").arg(QString::fromLatin1(target_->metaObject()->className()))
                               .arg(reinterpret_cast<quintptr>(target_), 0, 16);
    return QStringLiteral("Step[target=%1, title=%2, description=%3]")
        .arg(target, title_, description_)
        .toStdString();
}

Tour::Tour(std::vector<Step> steps) : steps_(std::move(steps)) {}

Tour::~Tour() {
    if (popover_ != nullptr) {
        // The action captures this tour, so it is removed before the pop-over is handed on.
        popover_->setOnHidden({});
        endLater(std::move(popover_));
    }
}

void Tour::start() {
    if (!steps_.empty()) {
        goTo(0);
    }
}

void Tour::next() {
    // While not running the index is -1, so with steps present this goes to step 0.
    if (getIndex() + 1 < static_cast<int>(steps_.size())) {
        goTo(getIndex() + 1);
    } else {
        close();
    }
}

void Tour::previous() {
    if (getIndex() > 0) {
        goTo(getIndex() - 1);
    }
}

void Tour::close() { clear(true); }

void Tour::goTo(int index) {
    requireFxThread();
    if (index < 0 || index >= static_cast<int>(steps_.size())) {
        throw base::IndexError(std::string("Index ") + std::to_string(index) + " out of bounds for length " +
                               std::to_string(steps_.size()));
    }
    const Step& step = steps_[static_cast<std::size_t>(index)];
    // Passing false keeps a mere step change from being reported as the end of the tour; the index
    // passes through -1 here.
    clear(false);
    index_.set(index);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(textLabel(step.title()));
    column->addWidget(textLabel(step.description()));
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    column->addLayout(row);
    button(QStringLiteral("Previous"), *row, [this] { previous(); }).setEnabled(index > 0);
    // With three steps, index 2 gives 2 + 1 == 3: the button reads "Finish", and its next() finds
    // no step 3 and closes the tour.
    const bool last = index + 1 == static_cast<int>(steps_.size());
    button(last ? QStringLiteral("Finish") : QStringLiteral("Next"), *row, [this] { next(); });
    button(QStringLiteral("Close"), *row, [this] { close(); });

    NodeExtension::of(*step.target()).pseudoClassStateChanged(TARGET_MARK, true);
    // The highlight's shadow: Qt style sheets carry none.
    if (const auto focus = themedColour(*step.target(), "-vesk-focus")) {
        auto* glow = new QGraphicsDropShadowEffect;
        glow->setColor(*focus);
        glow->setBlurRadius(GLOW_RADIUS);
        glow->setOffset(0, 0);
        glow_.lay(*step.target(), glow);
    }
    popover_ = std::make_unique<Popover>(step.target(), body, ContentOwnership::OWNED);
    // A pop-over that hides by itself ends the whole tour.
    popover_->setOnHidden([this] { close(); });
    try {
        popover_->show();
    } catch (...) {
        // The index is already set, so this undoes the mark and glow and also runs the hidden
        // action before the error goes on.
        close();
        throw;
    }
}

void Tour::clear(bool notify) {
    requireFxThread();
    const bool running = getIndex() >= 0;
    if (std::unique_ptr<Popover> popover = std::move(popover_)) {
        // Without this, closing the pop-over would call back into close() and report an end even
        // between steps.
        popover->setOnHidden({});
        popover->close();
        // It may be hiding itself right now (Escape, a press outside).
        endLater(std::move(popover));
    }
    glow_.remove();
    // Needs the old index, so it must come before the reset to -1.
    if (running) {
        NodeExtension::of(*steps_[static_cast<std::size_t>(getIndex())].target())
            .pseudoClassStateChanged(TARGET_MARK, false);
    }
    index_.set(-1);
    if (notify && running && onHidden_) {
        // The copy stays valid if the action replaces itself through setOnHidden(); with the state
        // already reset, it may also start the tour again.
        const auto action = onHidden_;
        action();
    }
}

}  // namespace vesk::ui::component

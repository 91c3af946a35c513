#pragma once

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>

#include "ui/component/echo_guard.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// A checkable Qt button whose checked state is the property "selected": a
// click stores the new state there, and what is set there is shown.
template <typename Button>
class Selectable : public Guarded<Button> {
public:
    explicit Selectable(const QString& text) {
        this->setText(text);
        this->setCheckable(true);
        connectGuarded(static_cast<QAbstractButton*>(this), &QAbstractButton::toggled, this, [this](bool checked) {
            if (!syncing_) {
                selected_.set(checked);
            }
        });
        selected_.addListener([this](bool, bool selected) {
            if (this->isChecked() != selected) {
                const EchoGuard guard(syncing_);
                this->setChecked(selected);
            }
        });
    }

    [[nodiscard]] Property<bool>& selectedProperty() noexcept { return selected_; }
    [[nodiscard]] bool isSelected() const noexcept { return selected_.get(); }
    void setSelected(bool selected) { selected_.set(selected); }

protected:
    // Shows something on the Qt button without reporting it as a click.
    template <typename Write>
    void showQuietly(Write&& write) {
        const EchoGuard guard(syncing_);
        write();
    }

private:
    Property<bool> selected_{this, "selected", false};
    bool syncing_ = false;
};

}  // namespace vesk::ui::component

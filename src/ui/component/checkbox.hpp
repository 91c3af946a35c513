#pragma once

#include <QtCore/QString>
#include <QtWidgets/QCheckBox>

#include "ui/component/property.hpp"
#include "ui/component/selectable.hpp"

namespace vesk::ui::component {

// The library's check box ("check-box", "vesk-checkbox"). Besides "selected"
// it has "indeterminate", shown as Qt's partial check whatever "selected"
// holds; a click toggles "selected" and clears "indeterminate".
class Checkbox final : public Selectable<QCheckBox> {
public:
    explicit Checkbox(const QString& text = {});

    [[nodiscard]] Property<bool>& indeterminateProperty() noexcept { return indeterminate_; }
    [[nodiscard]] bool isIndeterminate() const noexcept { return indeterminate_.get(); }
    void setIndeterminate(bool indeterminate) { indeterminate_.set(indeterminate); }

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();

    Property<bool> indeterminate_{this, "indeterminate", false};
};

}  // namespace vesk::ui::component

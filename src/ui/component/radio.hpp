#pragma once

#include <QtCore/QString>
#include <QtWidgets/QRadioButton>

#include "ui/component/selectable.hpp"

namespace vesk::ui::component {

class ToggleGroup;

// The library's radio button ("radio-button", "vesk-radio"). Alone it is not
// exclusive: radios exclude each other only in a shared ToggleGroup, where a
// click on the selected one leaves it selected.
class Radio final : public Selectable<QRadioButton> {
public:
    explicit Radio(const QString& text = {});
    Radio(const Radio&) = delete;
    Radio& operator=(const Radio&) = delete;
    ~Radio() override;

    // Moves the radio into `group` (none: out of every group). A selected
    // radio that joins becomes the group's selection.
    void setToggleGroup(ToggleGroup* group);
    [[nodiscard]] ToggleGroup* getToggleGroup() const noexcept { return group_; }

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ToggleGroup;

    ToggleGroup* group_ = nullptr;
};

}  // namespace vesk::ui::component

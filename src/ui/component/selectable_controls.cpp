/*
 * Builds the check box, radio and toggle button on Selectable, whose "selected" property mirrors
 * Qt's checked state. A click on a check box or radio enters through nextCheckState, which writes
 * the properties instead of the Qt state; their listeners then update the Qt button and, for a
 * radio, tell its group. Both are painted by Qt first, with the themed indicator drawn on top.
 */
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

#include "ui/component/checkbox.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/radio.hpp"
#include "ui/component/themed_painting.hpp"
#include "ui/component/toggle_button.hpp"
#include "ui/component/toggle_group.hpp"

namespace vesk::ui::component {

Checkbox::Checkbox(const QString& text) : Selectable(text) {
    NodeExtension::of(*this).styleClass().addAll({"check-box", "vesk-checkbox"});
    // After the base's listener, which shows "selected" alone.
    selectedProperty().addListener([this](bool, bool) { showState(); });
    indeterminate_.addInvalidationListener([this] { showState(); });
}

// Indeterminate wins over selected. The write must be quiet because Qt counts a partially checked
// box as checked: showing it on an unselected box emits toggled(true), which would otherwise set
// "selected".
void Checkbox::showState() {
    const Qt::CheckState state = indeterminate_.get() ? Qt::PartiallyChecked
                                 : isSelected()        ? Qt::Checked
                                                       : Qt::Unchecked;
    if (checkState() != state) {
        showQuietly([&] { setCheckState(state); });
    }
}

void Checkbox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const IndicatorMark mark = isIndeterminate() ? IndicatorMark::DASH
                               : isSelected()    ? IndicatorMark::CHECK
                                                 : IndicatorMark::NONE;
    paintThemedIndicator(*this, box, false, isSelected() || isIndeterminate(), mark);
}

// The partial mark stays until the second call clears it, so an unselected indeterminate box ends
// as checked and a selected one as unchecked.
void Checkbox::nextCheckState() {
    setSelected(!isSelected());
    setIndeterminate(false);
}

Radio::Radio(const QString& text) : Selectable(text) {
    // Qt would otherwise make radios under one parent exclude each other, even without a common
    // ToggleGroup.
    setAutoExclusive(false);
    NodeExtension::of(*this).styleClass().addAll({"radio-button", "vesk-radio"});
    selectedProperty().addListener([this](bool, bool selected) {
        if (group_ != nullptr) {
            group_->selectionChanged(*this, selected);
        }
    });
}

// Leaves the group while the radio's own members still exist.
Radio::~Radio() { setToggleGroup(nullptr); }

void Radio::setToggleGroup(ToggleGroup* group) {
    if (group == group_) {
        return;
    }
    // The old group is left before the pointer changes, and the new one is stored before joining,
    // so a selection change during join is reported to the new group.
    if (group_ != nullptr) {
        group_->leave(*this);
    }
    group_ = group;
    if (group_ != nullptr) {
        group_->join(*this);
    }
}

void Radio::paintEvent(QPaintEvent* event) {
    QRadioButton::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, this);
    paintThemedIndicator(*this, box, true, isSelected(), isSelected() ? IndicatorMark::DOT : IndicatorMark::NONE);
}

// A selected radio of a group stays selected when clicked.
void Radio::nextCheckState() {
    if (group_ == nullptr || !isSelected()) {
        setSelected(!isSelected());
    }
}

ToggleButton::ToggleButton(const QString& text) : Selectable(text) {
    NodeExtension::of(*this).styleClass().add("toggle-button");
}

}  // namespace vesk::ui::component

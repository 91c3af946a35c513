#pragma once

#include <memory>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/property.hpp"
#include "ui/component/selection_link.hpp"
#include "ui/component/text_input_control.hpp"

namespace vesk::ui::component {

class Checkbox;

// The common link: a control's writable property, written through set().
template <typename T>
class ValueLink final : public Closeable {
public:
    using OnChange = typename SelectionLink<T>::OnChange;

    // A null property is a null error, tested before anything else.
    ValueLink(QWidget* node, Property<T>* property)
        : link_(node, &requireProperty(property), [property](const T& value) { property->set(value); }) {}

    void update(const T& value, OnChange onChange) { link_.update(value, std::move(onChange)); }
    void unbind() { link_.unbind(); }
    void close() override { link_.close(); }
    [[nodiscard]] QWidget& node() const noexcept { return link_.node(); }

private:
    static Property<T>& requireProperty(Property<T>* property) {
        if (property == nullptr) {
            throw base::MissingValueError();
        }
        return *property;
    }

    SelectionLink<T> link_;
};

// The links of the plain controls; a null control is a null error.
[[nodiscard]] std::unique_ptr<ValueLink<bool>> valueLinkChecked(Checkbox* box);
[[nodiscard]] std::unique_ptr<ValueLink<QString>> valueLinkText(TextInputControl* control);

}  // namespace vesk::ui::component

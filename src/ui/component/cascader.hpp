#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QWidget>

#include "ui/component/observable_list.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// Picks one path through a tree of options, one level at a time
// ("vesk-cascader"): a row of drop-downs, 8 apart, in which choosing an
// option with children adds a drop-down of them. The value is the path of
// the chosen options' values, root first.
class Cascader final : public QWidget {
public:
    class Item;
    using Path = std::vector<QVariant>;

    explicit Cascader(std::vector<Item> items = {});

    // The root options; any change of them resets the cascader.
    [[nodiscard]] ObservableList<Item>& getItems() const noexcept { return *items_; }
    [[nodiscard]] const ObservableValue<Path>& valueProperty() const noexcept { return value_; }
    [[nodiscard]] const Path& getValue() const noexcept { return value_.get(); }

    // Chooses the options of `values` level by level. Every value is checked
    // first; one that is not an option of its level fails with "Unknown path
    // value: " and the value, and changes nothing.
    void selectPath(const Path& values);

    // The drop-downs shown, level 0 first.
    [[nodiscard]] std::vector<QComboBox*> levels() const;

private:
    void reset();
    void showLevel(const std::vector<Item>& options, const Path& parentPath);
    void chosen(QComboBox& level, const std::vector<Item>& options, const Path& parentPath, int index);
    void removeLevelsAfter(const QWidget* level);

    std::shared_ptr<ObservableList<Item>> items_;
    Property<Path> value_{this, "value"};
};

// One option: its value (compared with ==; an absent value is a QVariant
// that is not valid), its label, its children (the next level) and whether
// they are to be loaded on demand. Copies share one immutable record.
class Cascader::Item {
public:
    Item(QVariant value, QString label, std::vector<Item> children = {}, bool lazy = false);

    [[nodiscard]] const QVariant& value() const noexcept { return data_->value; }
    [[nodiscard]] const QString& label() const noexcept { return data_->label; }
    [[nodiscard]] const std::vector<Item>& children() const noexcept { return data_->children; }
    [[nodiscard]] bool lazy() const noexcept { return data_->lazy; }

    [[nodiscard]] bool operator==(const Item& other) const;
    // "Item[value=a, label=A, children=[], lazy=false]".
    [[nodiscard]] std::string toString() const;

private:
    struct Data {
        QVariant value;
        QString label;
        std::vector<Item> children;
        bool lazy;
    };
    std::shared_ptr<const Data> data_;
};

}  // namespace vesk::ui::component

/*
 * Grows and shrinks a row of drop-downs as a path through a tree of options is picked. A choice in
 * a box runs chosen(), which removes the levels after it, sets the value to the path so far and
 * calls showLevel() for the option's children. The layout is the only record of the boxes, and
 * levels() reads them back from it. selectPath() goes through the same handler by setting one box
 * after another.
 */
#include "ui/component/cascader.hpp"

#include <algorithm>

#include <QtWidgets/QHBoxLayout>

#include "ui/component/drop_down_arrow.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/util.hpp"

namespace vesk::ui::component {
namespace {

// The first option of a level whose value equals `value`.
const Cascader::Item* optionOf(const std::vector<Cascader::Item>& options, const QVariant& value) {
    const auto found =
        std::find_if(options.begin(), options.end(), [&](const Cascader::Item& item) { return item.value() == value; });
    return found == options.end() ? nullptr : &*found;
}

}  // namespace

Cascader::Item::Item(QVariant value, QString label, std::vector<Item> children, bool lazy)
    : data_(std::make_shared<const Data>(Data{std::move(value), std::move(label), std::move(children), lazy})) {}

bool Cascader::Item::operator==(const Item& other) const {
    return data_ == other.data_ || (value() == other.value() && label() == other.label() &&
                                    children() == other.children() && lazy() == other.lazy());
}

std::string Cascader::Item::toString() const {
    std::string children = "[";
    for (const Item& child : data_->children) {
        // The text starts as "[", so a length above 1 means a child is already in it and a comma
        // is due.
        children += (children.size() > 1 ? ", " : "") + child.toString();
    }
    return "Item[value=" + optionText(value()).toStdString() + ", label=" + label().toStdString() + ", children=" + children +
           "], lazy=" + (lazy() ? "true" : "false") + "]";
}

Cascader::Cascader(std::vector<Item> items) : items_(ObservableList<Item>::make(std::move(items))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch();
    NodeExtension::of(*this).styleClass().add("vesk-cascader");
    items_->addListener([this](const ListChange<Item>&) { reset(); });
    showLevel(items_->items(), {});
}

std::vector<QComboBox*> Cascader::levels() const {
    std::vector<QComboBox*> levels;
    for (int i = 0; i < layout()->count(); ++i) {
        if (auto* level = qobject_cast<QComboBox*>(layout()->itemAt(i)->widget())) {
            levels.push_back(level);
        }
    }
    return levels;
}

void Cascader::selectPath(const Path& values) {
    const std::vector<Item>* options = &items_->items();
    for (const QVariant& value : values) {
        const Item* item = optionOf(*options, value);
        if (item == nullptr) {
            throw base::ArgumentError("Unknown path value: " + optionText(value).toStdString());
        }
        options = &item->children();
    }
    // The old choice is dropped only now that the whole path has passed the check. An empty path
    // ends with nothing chosen.
    reset();
    options = &items_->items();
    for (const QVariant& value : values) {
        const Item* item = optionOf(*options, value);
        // Choosing runs the level's handler, which shows the next level.
        levels().back()->setCurrentIndex(static_cast<int>(item - options->data()));
        options = &item->children();
    }
}

void Cascader::reset() {
    removeLevelsAfter(nullptr);
    value_.set({});
    showLevel(items_->items(), {});
}

void Cascader::showLevel(const std::vector<Item>& options, const Path& parentPath) {
    if (options.empty()) {
        return;
    }
    auto* level = new DropDownBox(false);
    for (const Item& option : options) {
        level->addItem(option.label());
    }
    // Qt selects the first item added to an empty box. Clearing that before the handler is
    // connected keeps it from counting as a choice.
    level->setCurrentIndex(-1);
    // The handler keeps its own copies of options and parentPath, so an index still matches the
    // labels in its box after the source list has changed.
    connectGuarded(level, &QComboBox::currentIndexChanged, this,
                   [this, level, options, parentPath](int index) { chosen(*level, options, parentPath, index); });
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The last item is the constructor's stretch; inserting before it keeps the boxes together at
    // the start of the row.
    row->insertWidget(row->count() - 1, level);
}

void Cascader::chosen(QComboBox& level, const std::vector<Item>& options, const Path& parentPath, int index) {
    // Setting a box back to -1, as done below, re-enters here and must not touch the path.
    if (index < 0) {
        return;
    }
    removeLevelsAfter(&level);
    const Item& item = options[static_cast<std::size_t>(index)];
    if (!item.value().isValid()) {
        // A path holds no absent values: the option stays unchosen, so the
        // shown levels and the path agree.
        level.setCurrentIndex(-1);
        value_.set(parentPath);
        return;
    }
    Path path = parentPath;
    path.push_back(item.value());
    value_.set(path);
    showLevel(item.children(), path);
}

void Cascader::removeLevelsAfter(const QWidget* level) {
    // Null counts as already passed, so every level goes. Otherwise the flag turns after the
    // check: of levels 0, 1 and 2, passing level 1 removes only 2.
    bool after = level == nullptr;
    for (QComboBox* shown : levels()) {
        if (after) {
            Util::discardLater(shown);
        }
        after = after || shown == level;
    }
}

}  // namespace vesk::ui::component

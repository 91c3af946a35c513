#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/virtual_rows.hpp"

namespace vesk::ui::component {

// The virtual list: rows are nodes the toolkit builds. The list tells its
// row consumer which items are on screen, in row order, and takes one node
// per item back through rowNodes(); only rows on screen ever have nodes. An
// unchanged set of visible items never reaches the consumer again: the
// stored answer is put back into the slots.
template <OptionValue T>
class Listy final : public VirtualRows {
public:
    using RowConsumer = std::function<void(const std::vector<T>& items)>;

    explicit Listy(QWidget* parent = nullptr) : VirtualRows(parent) {
        NodeExtension::of(*this).styleClass().addAll({"vesk-list", "vesk-listy"});
        follow();
    }

    [[nodiscard]] ObservableList<T>& getItems() noexcept { return *items_; }
    [[nodiscard]] const ObservableList<T>& getItems() const noexcept { return *items_; }

    // Replaces the consumer (null allowed). A first consumer hears the last
    // request at once; a replacing one waits for the next pass. Closed: state
    // error "list is closed".
    void rows(RowConsumer consumer) {
        if (isClosed()) {
            throw base::StateError(std::string("list is closed"));
        }
        const bool first = !consumer_ && consumer;
        consumer_ = std::move(consumer);
        if (first) {
            consumer_(requestedItems_);
        }
        viewport()->update();
        schedule();
    }

    // The items of the last request pass, in row order.
    [[nodiscard]] const std::vector<T>& requestedItems() const noexcept { return requestedItems_; }

    void close() override {
        consumer_ = nullptr;
        requestedItems_.clear();
        VirtualRows::close();
    }

private:
    void follow() {
        itemsWatch_ = ScopedSubscription(items_->addInvalidationListener([this] { rowsChanged(); }));
    }

    [[nodiscard]] std::size_t rowCount() const override { return items_->size(); }
    [[nodiscard]] QString rowText(std::size_t row) const override { return optionText(items_->at(row)); }
    [[nodiscard]] bool showsNodes() const override { return static_cast<bool>(consumer_); }

    bool recordRequest(const std::vector<std::size_t>& rows) override {
        std::vector<T> items;
        items.reserve(rows.size());
        for (const std::size_t row : rows) {
            items.push_back(items_->at(row));
        }
        const bool changed = items != requestedItems_;
        requestedItems_ = std::move(items);
        return changed;
    }

    bool deliverRequest() override {
        if (!consumer_) {
            return false;
        }
        consumer_(requestedItems_);
        return true;
    }

    std::shared_ptr<ObservableList<T>> items_ = ObservableList<T>::make();
    std::vector<T> requestedItems_;
    RowConsumer consumer_;
    ScopedSubscription itemsWatch_;
};

}  // namespace vesk::ui::component

/*
 * Keeps the page number, label and buttons in step with three properties: total, page size and
 * current page. Each property's listener runs refresh(), which first brings the page into range
 * and then updates the widgets, so setters only check and store.
 */
#include "ui/component/pagination.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include <QtWidgets/QHBoxLayout>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Pagination::Pagination(int totalItems, int pageSize)
    : previous_(new Button(QString::fromUtf8(PREVIOUS_TEXT))),
      label_(new QLabel),
      next_(new Button(QString::fromUtf8(NEXT_TEXT))) {
    NodeExtension::of(*this).styleClass().add("vesk-pagination");
    NodeExtension::of(*label_).styleClass().add("label");
    previous_->setOnAction([this] { previous(); });
    next_->setOnAction([this] { next(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SPACING);
    row->addWidget(previous_);
    row->addWidget(label_);
    row->addWidget(next_);
    row->addStretch();
    for (const Property<int>* property : {&totalItems_, &pageSize_, &currentPage_}) {
        listeners_.emplace_back(property->addInvalidationListener([this] { refresh(); }));
    }
    setPageSize(pageSize);
    setTotalItems(totalItems);
    // Fills the label and buttons without relying on the setters above having triggered a
    // listener.
    refresh();
}

int Pagination::getPageCount() const noexcept {
    // Widened to 64 bits because the sum below can pass the int range for a large total. It rounds
    // up: 21 items at 10 a page give 30 / 10 = 3, and 0 items give 9 / 10 = 0, raised to 1.
    const std::int64_t total = totalItems_.get();
    const std::int64_t size = pageSize_.get();
    return static_cast<int>(std::max<std::int64_t>(1, (total + size - 1) / size));
}

int Pagination::clamped(int page) const noexcept { return std::clamp(page, 1, getPageCount()); }

void Pagination::setCurrentPage(int page) { currentPage_.set(clamped(page)); }

void Pagination::setPageSize(int pageSize) {
    if (pageSize < 1) {
        throw base::ArgumentError(std::string("Page size must be positive"));
    }
    pageSize_.set(pageSize);
}

void Pagination::setTotalItems(int totalItems) {
    if (totalItems < 0) {
        throw base::ArgumentError(std::string("Total cannot be negative"));
    }
    totalItems_.set(totalItems);
}

void Pagination::refresh() {
    // A smaller total can leave the page out of range: on page 3 with 10 a page, a drop from 30 to
    // 15 items leaves 2 pages, so page 2 is set.
    const int page = clamped(currentPage_.get());
    if (page != currentPage_.get()) {
        // The write runs this again, and that run shows the page.
        currentPage_.set(page);
        return;
    }
    const int count = getPageCount();
    label_->setText(QString::number(page) + " / " + QString::number(count));
    // With a single page both buttons are disabled.
    previous_->setEnabled(page != 1);
    next_->setEnabled(page != count);
}

}  // namespace vesk::ui::component

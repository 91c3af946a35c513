#pragma once

#include <functional>

#include <QtCore/QString>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// A link ("hyperlink"): text drawn as a link that runs its action when
// clicked or pressed with the keyboard. Without an action a click does
// nothing.
class Hyperlink final : public Guarded<QPushButton> {
public:
    explicit Hyperlink(const QString& text = {});

    // An empty action removes it.
    void setOnAction(std::function<void()> action) { onAction_ = std::move(action); }
    void fire();

private:
    std::function<void()> onAction_;
};

// Empties a row or column of links that is rebuilt on every change of its
// items, keeping its trailing stretch. The widgets leave at once and end
// later: the rebuild may come from a click of one of them.
void discardLinks(QBoxLayout& box);

}  // namespace vesk::ui::component

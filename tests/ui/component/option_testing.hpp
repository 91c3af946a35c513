#pragma once

#include <optional>
#include <vector>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QString>
#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "ui/component/app.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/option_value.hpp"

// Option values as the tests write them (a text, or absent), and a window to
// show controls in.
namespace vesk::ui::component::testing {

// A shown window holding `control` (which it ends), so that pop-overs open.
struct Window {
    QWidget* page = new QWidget;
    App app{page};

    explicit Window(QWidget* control) {
        auto* column = new QVBoxLayout(page);
        column->addWidget(control);
        column->addStretch();
        app.resize(420, 360);
        app.show();
        QCoreApplication::processEvents();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() { delete page; }
};

using Option = std::optional<QString>;
using Options = std::vector<Option>;

inline Options options(std::initializer_list<const char*> texts) {
    Options values;
    for (const char* text : texts) {
        values.emplace_back(text == nullptr ? Option() : Option(QString::fromUtf8(text)));
    }
    return values;
}

inline Option option(const char* text) { return Option(QString::fromUtf8(text)); }

// The rows a view shows, as text.
inline std::vector<QString> rowsOf(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    std::vector<QString> rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        rows.push_back(model.index(row, 0, parent).data().toString());
    }
    return rows;
}

inline std::vector<QString> texts(const std::vector<Option>& values) {
    std::vector<QString> result;
    for (const Option& value : values) {
        result.push_back(optionText(value));
    }
    return result;
}

inline std::vector<QString> texts(std::initializer_list<const char*> values) { return texts(options(values)); }

}  // namespace vesk::ui::component::testing

#pragma once

#include <functional>

#include <QtCore/QString>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// The text label ("vesk-typography", wrapping, as wide as its parent offers)
// with two optional context-menu actions: "Copy" puts the text on the
// clipboard, "Edit" turns the label into an in-place field. Enter or leaving
// the field commits the edit (the text is replaced, then the commit handler
// runs); Escape ends it without a commit.
class Typography final : public Guarded<QLabel> {
public:
    using EditCommitHandler = std::function<void(Typography& source)>;

    explicit Typography(const QString& text = {});

    [[nodiscard]] Property<bool>& copyableProperty() noexcept { return copyable_; }
    [[nodiscard]] Property<bool>& editableProperty() noexcept { return editable_; }
    void setCopyable(bool copyable) { copyable_.set(copyable); }
    void setEditable(bool editable) { editable_.set(editable); }
    // Called after each committed edit; an empty handler removes it.
    void setOnEditCommit(EditCommitHandler handler) { onEditCommit_ = std::move(handler); }

    // Nothing unless editable and not already editing.
    void beginEdit();
    // Nothing unless editing.
    void commitEdit();
    // Ends a running edit without a commit, as Escape does.
    void cancelEdit();

    [[nodiscard]] bool isEditing() const noexcept { return editing_; }
    // The context menu while at least one action is on, else null.
    [[nodiscard]] QMenu* menu() const noexcept { return hasMenu() ? menu_ : nullptr; }
    [[nodiscard]] QAction& copyItem() const noexcept { return *copyItem_; }
    [[nodiscard]] QAction& editItem() const noexcept { return *editItem_; }
    [[nodiscard]] QLineEdit& editor() const noexcept { return *editor_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool hasMenu() const noexcept { return copyable_.get() || editable_.get(); }
    void refreshMenu();
    void copy() const;
    void finishEdit();

    Property<bool> copyable_{this, "copyable", false};
    Property<bool> editable_{this, "editable", false};
    QMenu* menu_;
    QAction* copyItem_;
    QAction* editItem_;
    QLineEdit* editor_;
    EditCommitHandler onEditCommit_;
    bool editing_ = false;
    bool cancelling_ = false;
};

}  // namespace vesk::ui::component

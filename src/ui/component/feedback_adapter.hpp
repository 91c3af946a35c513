#pragma once

#include <memory>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QScrollArea>

#include "ui/component/affix.hpp"
#include "ui/component/alert.hpp"
#include "ui/component/border_beam.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/loading.hpp"
#include "ui/component/result.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/watermark.hpp"

class QVBoxLayout;

// The feedback adapter: the status components made with an empty content
// host (a StackPane) that the toolkit fills later, and the affix host. A null
// component is a null error.
namespace vesk::ui::component {

[[nodiscard]] std::unique_ptr<Alert> alert(const QString& title);
[[nodiscard]] std::unique_ptr<BorderBeam> borderBeam();
[[nodiscard]] std::unique_ptr<Result> result(const QString& title, const QString& description);
void actions(Result* result, const std::vector<QWidget*>& actions);
[[nodiscard]] std::unique_ptr<Spin> spin();
[[nodiscard]] std::unique_ptr<Watermark> watermark(const QString& text);
void watermarkText(Watermark* watermark, const QString& text);

// A scroll area, fit to width, whose content is a column of an affix (the
// pinned node, kept at the top of the visible area while the rest scrolls)
// followed by the scrolling body. The column stays empty until content().
class AffixHost final : public QScrollArea, public Closeable {
public:
    AffixHost();
    ~AffixHost() override;

    // Shows `pinned` in the affix and `body` below it; both are required
    // (null error). Earlier content is taken out and handed back parentless:
    // the toolkit owns the nodes and ends them.
    void content(QWidget* pinned, QWidget* body);
    // Stops the affix following the scrolling; again: passed on to the affix.
    void close() override { affix_->close(); }

    [[nodiscard]] Affix& affix() const noexcept { return *affix_; }
    [[nodiscard]] QWidget& pinHost() const noexcept { return *pinHost_; }
    [[nodiscard]] QWidget& column() const noexcept { return *column_; }

private:
    StackPane* pinHost_;
    Affix* affix_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    QPointer<QWidget> pinned_;
    QPointer<QWidget> body_;
};

[[nodiscard]] std::unique_ptr<AffixHost> affix();

}  // namespace vesk::ui::component

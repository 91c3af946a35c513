/*
 * Hands out the status components and the affix host as unique pointers, and swaps the two
 * borrowed widgets an AffixHost shows. Qt deletes a widget's children with it, so the host
 * unparents a borrowed widget before dropping it or ending. It tracks both through QPointer, which
 * turns null if a widget is deleted elsewhere.
 */
#include "ui/component/feedback_adapter.hpp"

#include <QtWidgets/QVBoxLayout>

#include "ui/component/adapter_host.hpp"
#include "ui/component/required.hpp"

namespace vesk::ui::component {

std::unique_ptr<Alert> alert(const QString& title) { return std::make_unique<Alert>(title, adapterHost()); }

std::unique_ptr<BorderBeam> borderBeam() { return std::make_unique<BorderBeam>(adapterHost()); }

std::unique_ptr<Result> result(const QString& title, const QString& description) {
    return std::make_unique<Result>(title, description);
}

void actions(Result* result, const std::vector<QWidget*>& actions) { required(result)->setActions(actions); }

std::unique_ptr<Spin> spin() { return std::make_unique<Spin>(adapterHost()); }

std::unique_ptr<Watermark> watermark(const QString& text) { return std::make_unique<Watermark>(adapterHost(), text); }

void watermarkText(Watermark* watermark, const QString& text) { required(watermark)->textProperty().set(text); }

std::unique_ptr<AffixHost> affix() { return std::make_unique<AffixHost>(); }

AffixHost::AffixHost() : pinHost_(new StackPane), affix_(new Affix(this, pinHost_)), column_(new QWidget) {
    setWidgetResizable(true);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    affix_->hide();
    setWidget(column_);
}

// The shown nodes are the toolkit's; they must not end with the host.
AffixHost::~AffixHost() {
    // This runs before the base class destructor deletes the child widgets, so a node unparented
    // here survives.
    if (pinned_ != nullptr) {
        pinHost_->removeChild(*pinned_);
        pinned_->setParent(nullptr);
    }
    if (body_ != nullptr) {
        body_->setParent(nullptr);
    }
}

void AffixHost::content(QWidget* pinned, QWidget* body) {
    // Both checks come before the first change, so a null body leaves the earlier content in
    // place.
    static_cast<void>(required(pinned));
    static_cast<void>(required(body));
    if (pinned_ != nullptr && pinned_ != pinned) {
        pinHost_->removeChild(*pinned_);
        pinned_->setParent(nullptr);
    }
    if (pinned_ != pinned) {
        pinned_ = pinned;
        pinHost_->insertChild(*pinned);
    }
    if (body_ != nullptr && body_ != body) {
        columnLayout_->removeWidget(body_);
        body_->setParent(nullptr);
    }
    if (body_ != body) {
        body_ = body;
        // Adding the affix again moves it to the end of the column, so the new body lands beneath
        // it.
        columnLayout_->addWidget(affix_);
        columnLayout_->addWidget(body);
    }
    affix_->show();
}

}  // namespace vesk::ui::component

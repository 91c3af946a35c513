#pragma once

#include <memory>
#include <optional>

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/image_loader.hpp"
#include "ui/component/property.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// Where a picture of `picture` size lies in `area`: as large as fits with
// its ratio kept, centred.
[[nodiscard]] QRectF fittedImageRect(QSizeF picture, const QRectF& area);
// The preview's size: the picture within 80 % of the window, ratio kept,
// never larger than the picture itself.
[[nodiscard]] QSizeF previewSize(QSizeF picture, QSizeF window);

// A picture from a URL ("vesk-image"), loaded through the image loader while
// the component is in a window and released when it leaves. It asks for no
// more room than the picture's own size (less when its width is limited),
// fits the picture into its area with the ratio kept, shows "Image
// unavailable" when the load fails and, while previewable, opens a larger
// copy in a modal window on a click.
class Image final : public Guarded<QWidget> {
public:
    static constexpr double PREVIEW_SHARE = 0.8;

    explicit Image(std::shared_ptr<const ImageLoader> loader, std::optional<QString> source = std::nullopt);

    // None or blank: no picture.
    [[nodiscard]] Property<std::optional<QString>>& sourceProperty() noexcept { return source_; }
    void setSource(std::optional<QString> source) { source_.set(std::move(source)); }
    [[nodiscard]] const std::optional<QString>& getSource() const noexcept { return source_.get(); }
    [[nodiscard]] Property<bool>& previewableProperty() noexcept { return previewable_; }
    void setPreviewable(bool previewable) { previewable_.set(previewable); }

    // The state error "Image must be attached to a scene" outside a window,
    // "Image is not loaded" without a loaded picture; else the modal preview
    // ("Image"), shown, which ends with the component or when closed.
    QDialog* showPreview();

    // The picture being loaded or shown, or null.
    [[nodiscard]] const ImageLoad* current() const noexcept { return load_.get(); }
    [[nodiscard]] QLabel& placeholder() const noexcept { return *placeholder_; }
    // Where the picture is drawn, in the component's coordinates.
    [[nodiscard]] QRectF imageRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] bool inWindow();
    void load();
    void release();
    void placePlaceholder();

    std::shared_ptr<const ImageLoader> loader_;
    Property<std::optional<QString>> source_{this, "source"};
    Property<bool> previewable_{this, "previewable", false};
    QLabel* placeholder_;
    std::unique_ptr<ImageLoad> load_;
    std::vector<ScopedSubscription> loadListeners_;
    ScopedSubscription windowListener_;
};

}  // namespace vesk::ui::component

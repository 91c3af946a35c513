#pragma once

#include <memory>
#include <optional>

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "ui/component/image_loader.hpp"
#include "ui/component/property.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// The centred square of a width x height image; none for an image without
// size (one still loading).
[[nodiscard]] std::optional<QRect> avatarViewport(int width, int height);

// A round 36-pixel avatar ("vesk-avatar"): its text, unchanged, until it has
// an image, then the image's centred square inside the circle. While an
// image is loading the (empty) image shows instead of the text.
class Avatar final : public StackPane {
public:
    static constexpr int SIZE = 36;

    explicit Avatar(const QString& text = {});

    void setText(const QString& text) { label_->setText(text); }
    [[nodiscard]] QString text() const { return label_->text(); }

    // A null image shows the text again.
    void setImage(const QImage& image);
    // Loads the image through `loader` and shows it once it is there; an
    // empty source shows the text. A failed load shows the text.
    void setSource(const ImageLoader& loader, const QString& source);

    [[nodiscard]] bool hasImage() const noexcept { return hasImage_; }
    [[nodiscard]] const std::optional<QRect>& viewport() const noexcept { return viewport_; }
    [[nodiscard]] QLabel& label() const noexcept { return *label_; }
    [[nodiscard]] QWidget& imageView() const noexcept;

private:
    class ImageView;

    void display(bool hasImage, const QImage& image);

    QLabel* label_;
    ImageView* imageView_;
    QImage image_;
    bool hasImage_ = false;
    std::optional<QRect> viewport_;
    std::unique_ptr<ImageLoad> load_;
    std::vector<ScopedSubscription> loadListeners_;
};

// A count over the top-right corner of a piece of content ("vesk-badge",
// indicator "vesk-badge-indicator"): the count in decimal, shown while it is
// at least 1.
class Badge final : public StackPane {
public:
    // How far the indicator reaches over the content's top right corner: the
    // content stands this far in from the badge's top and right, so the
    // indicator covers the corner, not what the content shows there.
    static constexpr int OVERLAP = 8;

    explicit Badge(QWidget* content);

    // Puts `content` (required) in the place of the badged content, which
    // leaves the badge (its parent cleared); the indicator stays on top.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const noexcept { return content_; }

    [[nodiscard]] Property<int>& countProperty() noexcept { return count_; }
    void setCount(int count) { count_.set(count); }
    [[nodiscard]] int getCount() const noexcept { return count_.get(); }

    [[nodiscard]] QLabel& indicator() const noexcept { return *indicator_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void update();

    Property<int> count_{this, "count", 0};
    QLabel* indicator_;
    QPointer<QWidget> content_;
};

}  // namespace vesk::ui::component

#pragma once

#include <optional>

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// A text as a square black-on-white QR code ("vesk-qrcode") of `size` pixels,
// drawn anew on every change of the text or the size. The code (error
// correction L, the smallest version) is scaled by the largest whole factor
// at which it fits with a quiet zone of four modules, and centred. Text within ISO-8859-1
// is encoded as such; any other text as UTF-8 with its ECI marker, so every
// reader gets the characters back.
class QRCode final : public Guarded<QLabel> {
public:
    // Fails as setSize() does for a size below 1, and as render() does.
    QRCode(std::optional<QString> text, int size);

    // Stores the text (none: nothing is drawn) and draws.
    void setText(std::optional<QString> text);
    // "size" (argument error) below 1, nothing changed; else stores it and
    // draws.
    void setSize(int size);
    [[nodiscard]] const std::optional<QString>& getText() const noexcept { return text_; }
    [[nodiscard]] int getSize() const noexcept { return size_; }
    // The last image drawn; null before the first.
    [[nodiscard]] const QImage& image() const noexcept { return image_; }

    // Draws the code; nothing without a text or a size. Fails, keeping the
    // last image, with "Found empty contents" for an empty text, "Invalid QR
    // content" (the encoder's failure as cause) for a text no code holds,
    // and "Invalid QR size" when the code and its quiet zone do not fit.
    void render();

private:
    std::optional<QString> text_;
    int size_ = 0;
    QImage image_;
};

// The code of `text` at `size` x `size` pixels, as QRCode draws it.
[[nodiscard]] QImage encodeQrCode(const QString& text, int size);

}  // namespace vesk::ui::component

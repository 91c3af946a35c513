/*
 * Turns a text into a square picture of black modules on white and shows it in a label. Both the
 * constructor and the setters lead to render(), which passes the stored text and size to
 * encodeQrCode(). The image and pixmap are replaced only after that call returns, so an encoding
 * that throws leaves the previous picture in place.
 */
#include "ui/component/qr_code.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include <QtGui/QPixmap>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

constexpr int QUIET_ZONE = 4;

bool withinLatin1(const QString& text) {
    // Looks at UTF-16 units: the surrogates of a character beyond the basic plane are above 0xFF,
    // so such text counts as outside Latin-1.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

}  // namespace

QImage encodeQrCode(const QString& text, int size) {
    if (text.isEmpty()) {
        throw base::ArgumentError(std::string("Found empty contents"));
    }
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    if (!withinLatin1(text)) {
        writer.setEncoding(ZXing::CharacterSet::UTF8);
    }
    ZXing::BitMatrix code;
    try {
        // One pixel a module and no margin: the scaling below is the
        // component's own, with the quiet zone counted in modules.
        writer.setMargin(0);
        code = writer.encode(text.toStdWString(), 0, 0);
    } catch (const std::exception&) {
        throw base::ArgumentError(std::string("Invalid QR content"), std::current_exception());
    }
    const int modules = code.width();
    const int withQuietZone = modules + 2 * QUIET_ZONE;
    // A code cut off at the edge would not scan.
    if (withQuietZone > size) {
        throw base::ArgumentError(std::string("Invalid QR size"));
    }
    // Whole pixels per module, at least 1 after the check above. For 21 modules at size 100: 100 /
    // 29 gives 3, and the padding is (100 - 63) / 2 = 18, more than the 12 pixels of four modules.
    const int scale = size / withQuietZone;
    const int padding = (size - modules * scale) / 2;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (code.get(x, y)) {
                for (int row = 0; row < scale; ++row) {
                    // The cast relies on Format_RGB32, which stores each pixel as one 32-bit QRgb.
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(padding + y * scale + row));
                    std::fill_n(line + padding + x * scale, scale, qRgb(0, 0, 0));
                }
            }
        }
    }
    return image;
}

QRCode::QRCode(std::optional<QString> text, int size) : text_(std::move(text)) {
    // Returns at once, as size_ is still 0; the first drawing comes from setSize(), after its
    // range check.
    render();
    setSize(size);
    NodeExtension::of(*this).styleClass().add("vesk-qrcode");
}

void QRCode::setText(std::optional<QString> text) {
    text_ = std::move(text);
    render();
}

void QRCode::setSize(int size) {
    if (size < 1) {
        throw base::ArgumentError(std::string("size"));
    }
    size_ = size;
    render();
}

void QRCode::render() {
    if (!text_ || size_ < 1) {
        return;
    }
    image_ = encodeQrCode(*text_, size_);
    setPixmap(QPixmap::fromImage(image_));
    setFixedSize(size_, size_);
}

}  // namespace vesk::ui::component

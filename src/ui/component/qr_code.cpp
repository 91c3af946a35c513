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

bool withinLatin1(const QString& text) {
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
    ZXing::BitMatrix matrix;
    try {
        matrix = writer.encode(text.toStdWString(), size, size);
    } catch (const std::exception&) {
        throw base::ArgumentError(std::string("Invalid QR content"), std::current_exception());
    }
    // The writer grows the matrix when the code does not fit; a cut-off code
    // would not scan.
    if (matrix.width() > size || matrix.height() > size) {
        throw base::ArgumentError(std::string("Invalid QR size"));
    }
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            row[x] = matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
    return image;
}

QRCode::QRCode(std::optional<QString> text, int size) : text_(std::move(text)) {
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

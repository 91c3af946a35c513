/*
 * Drives the feedback widgets through their public calls and checks what a user would get: texts,
 * geometry, stacking order, painted pixels and error messages. Widgets are shown and events
 * processed before geometry or focus is read, since layouts and focus changes take effect only
 * then. Many tests run as a sequence on one widget, so a later check relies on the state the
 * earlier steps left, above all where a refused call must leave the old state in place. Content
 * that a widget hands back has no parent any more and is deleted by the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <ZXing/ReadBarcode.h>

#include "support/failures.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/loading.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/qr_code.hpp"
#include "ui/component/result.hpp"
#include "ui/component/typography.hpp"
#include "ui/component/watermark.hpp"

namespace vesk::ui::component {
namespace {

using vesk::testing::messageOf;
using vesk::testing::outcome;

// A shown window holding `widget` and a second focusable field.
struct Window {
    QWidget root;
    // Adding it to the layout makes root its parent, which then deletes it, as it does the widget
    // passed in.
    QLineEdit* elsewhere = new QLineEdit;
    explicit Window(QWidget* widget) {
        auto* column = new QVBoxLayout(&root);
        column->addWidget(widget);
        column->addWidget(elsewhere);
        root.resize(300, 200);
        root.show();
        root.activateWindow();
        // Without an active window no field gets the focus, and the tests that commit on focus
        // loss would have nothing to lose.
        QApplication::setActiveWindow(&root);
        QApplication::processEvents();
    }
};

TEST(Typography, ShowsAMenuOnlyForItsActionsAndCopiesItsText) {
    Typography label;
    EXPECT_EQ(label.menu(), nullptr);
    label.setCopyable(true);
    ASSERT_NE(label.menu(), nullptr);
    EXPECT_TRUE(label.copyItem().isVisible());
    EXPECT_FALSE(label.editItem().isVisible());
    // A known text goes in first, so that copying the empty label is seen to overwrite it.
    QGuiApplication::clipboard()->setText("before");
    label.copyItem().trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    label.setText("Proxy 1");
    label.copyItem().trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Proxy 1");
    label.setCopyable(false);
    EXPECT_EQ(label.menu(), nullptr);
}

TEST(Typography, CommitsOnEnterAndOnFocusLossButNotAfterEscape) {
    auto* label = new Typography("old");
    Window window(label);
    std::vector<Typography*> commits;
    label->setOnEditCommit([&](Typography& source) { commits.push_back(&source); });

    label->beginEdit();
    EXPECT_FALSE(label->isEditing()) << "not editable";
    label->setEditable(true);
    label->commitEdit();
    EXPECT_TRUE(commits.empty()) << "idle";

    label->editItem().trigger();
    ASSERT_TRUE(label->isEditing());
    EXPECT_EQ(label->editor().text(), "old");
    // The whole text starts out selected, so the typed "new" replaces "old" instead of being added
    // to it.
    EXPECT_EQ(label->editor().selectedText(), "old");
    // A second begin must not upset the running edit, which still ends in a single commit.
    label->beginEdit();
    QTest::keyClicks(&label->editor(), "new");
    QTest::keyClick(&label->editor(), Qt::Key_Return);
    EXPECT_FALSE(label->isEditing());
    EXPECT_FALSE(label->editor().isVisible());
    EXPECT_EQ(label->text(), "new");
    // Return also hides the editor, which takes the focus from it. That loss must not count as a
    // second commit.
    EXPECT_EQ(commits, std::vector<Typography*>{label});

    label->beginEdit();
    QTest::keyClicks(&label->editor(), "dropped");
    QTest::keyClick(&label->editor(), Qt::Key_Escape);
    // Escape has already ended the edit, so moving the focus now must neither store "dropped" nor
    // call the handler again.
    window.elsewhere->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), "new");
    EXPECT_EQ(commits.size(), 1U);

    label->beginEdit();
    ASSERT_TRUE(label->editor().hasFocus());
    QTest::keyClicks(&label->editor(), "clicked away");
    window.elsewhere->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), "clicked away");
    EXPECT_EQ(commits.size(), 2U);

    // With no handler set, a commit still stores the text.
    label->setOnEditCommit({});
    label->beginEdit();
    label->editor().setText("without handler");
    label->commitEdit();
    EXPECT_EQ(label->text(), "without handler");
}

// Turns points into plain pairs, which compare exactly, while QPointF's own equality is
// approximate.
std::vector<std::pair<double, double>> pairs(const std::vector<QPointF>& points) {
    std::vector<std::pair<double, double>> out;
    for (const QPointF& point : points) {
        out.emplace_back(point.x(), point.y());
    }
    return out;
}

TEST(Watermark, SpreadsWholeTilesEvenlyInsideTheMargins) {
    using Tiles = std::vector<std::pair<double, double>>;
    const auto grid = [](std::initializer_list<double> columns, std::initializer_list<double> rows) {
        Tiles tiles;
        // Rows are the outer loop because the tiles are expected row by row from the top, and the
        // vectors are compared in order.
        for (double y : rows) {
            for (double x : columns) {
                tiles.emplace_back(x, y);
            }
        }
        return tiles;
    };
    // 360 from the first text tile's start to the last's: two pitches of 180.
    EXPECT_EQ(pairs(watermarkTiles({500, 300}, {120, 60}, Watermark::TEXT_PITCH)), grid({10, 190, 370}, {40, 200}));
    // The last tile ends 10 before the right edge, 40 above the bottom.
    EXPECT_EQ(pairs(watermarkTiles({328, 160}, {125, 70}, Watermark::TEXT_PITCH)), grid({10, 193}, {40}));
    // The last column starts at 500 - 10 - 130 = 360. The 350 from the first start to the last is
    // split into two steps of 175, a little under the pitch of 180 asked for. The rows fit their
    // pitch exactly: 40 + 130 = 170, and 170 + 90 ends 40 above the bottom.
    EXPECT_EQ(pairs(watermarkTiles({500, 300}, {130, 90}, {180, 130})), grid({10, 185, 360}, {40, 170}));
    EXPECT_TRUE(watermarkTiles({500, 300}, {0, 0}, {80, 80}).empty()) << "an image still loading";
    // An area too small for any tile still gets one, at the corner of the margins.
    EXPECT_EQ(pairs(watermarkTiles({0, 0}, {120, 60}, Watermark::TEXT_PITCH)), (Tiles{{10, 40}}));
}

TEST(Watermark, PaintsAboveTheContentAndLetsClicksThrough) {
    auto* button = new QPushButton("under");
    Watermark mark(button, "secret");
    mark.resize(500, 300);
    mark.show();
    QApplication::processEvents();
    EXPECT_EQ(mark.layer().geometry(), mark.rect());
    EXPECT_TRUE(mark.layer().testAttribute(Qt::WA_TransparentForMouseEvents));
    // childAt passes over widgets that are transparent for the mouse, so it finds the button
    // although the layer covers it.
    EXPECT_EQ(mark.childAt(button->geometry().center()), button);

    // The default look is kept to compare with after the colour is reset to nullopt.
    const QImage faint = mark.grab().toImage();
    mark.colorProperty().set(QColor(255, 0, 0, 128));
    const QImage red = mark.grab().toImage();
    EXPECT_NE(faint, red);
    mark.colorProperty().set(std::nullopt);
    EXPECT_EQ(mark.grab().toImage(), faint);

    // The first row of turned texts starts at its tiles' top, not above the
    // edge, where it would be cut off.
    QImage tiles(mark.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and inked takes any alpha above zero for paint.
    tiles.fill(Qt::transparent);
    // Only the children flag is given, so the window background is left out and cannot pass for
    // ink.
    mark.layer().render(&tiles, QPoint(), QRegion(), QWidget::DrawChildren);
    // Tells whether any pixel is painted in the rows from top up to, but not including, bottom.
    const auto inked = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < tiles.width(); ++x) {
                if (qAlpha(tiles.pixel(x, y)) != 0) {
                    return true;
                }
            }
        }
        return false;
    };
    // The first tiles start 40 below the top edge, so rows 0 to 37 must be empty, and the text
    // must show up somewhere in rows 38 to 119.
    EXPECT_FALSE(inked(0, 38));
    EXPECT_TRUE(inked(38, 120));

    auto* other = new QPushButton("other");
    mark.setContent(other);
    EXPECT_EQ(button->parent(), nullptr);
    delete button;
    // Later children lie above earlier ones, so the layer has to come after the new content to go
    // on painting over it.
    EXPECT_GT(mark.children().indexOf(&mark.layer()), mark.children().indexOf(other));
}

TEST(Progress, TakesFractionsAndWorkWithinTheirBounds) {
    Progress bar;
    EXPECT_TRUE(bar.isIndeterminate());
    const std::string fractionError = "ArgumentError: fraction must be between zero and one";
    const std::string workError = "ArgumentError: work must satisfy zero <= completed <= positive total";
    // The cases share one bar and run in order. A refused call is expected to leave the progress
    // of the last accepted one: after setWork(1, 3), each bad call still finds 1/3.
    const struct {
        std::function<void()> action;
        std::string outcome;
        double progress;
    } cases[] = {
        {[&] { bar.setFraction(0); }, "ok", 0},
        {[&] { bar.setFraction(1); }, "ok", 1},
        {[&] { bar.setFraction(1.0000001); }, fractionError, 1},
        {[&] { bar.setFraction(-0.1); }, fractionError, 1},
        {[&] { bar.setFraction(std::nan("")); }, fractionError, 1},
        {[&] { bar.setFraction(std::numeric_limits<double>::infinity()); }, fractionError, 1},
        {[&] { bar.setWork(0, 5); }, "ok", 0},
        {[&] { bar.setWork(5, 5); }, "ok", 1},
        {[&] { bar.setWork(1, 3); }, "ok", 1.0 / 3.0},
        {[&] { bar.setWork(0, 0); }, workError, 1.0 / 3.0},
        {[&] { bar.setWork(-1, 5); }, workError, 1.0 / 3.0},
        {[&] { bar.setWork(6, 5); }, workError, 1.0 / 3.0},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(outcome(each.action), each.outcome);
        EXPECT_EQ(bar.getProgress(), each.progress);
    }
    // The bar itself counts in whole thousandths, so 1/3 shows as 333, while getProgress gives the
    // exact fraction.
    EXPECT_EQ(bar.value(), 333);
    // Here a negative value is accepted and means that the progress is unknown, unlike in
    // setFraction. QProgressBar shows its busy state when minimum and maximum are both 0.
    bar.setProgress(-1);
    EXPECT_TRUE(bar.isIndeterminate());
    EXPECT_EQ(bar.maximum(), 0);
}

TEST(Spin, LaysTheSpinnerOverTheContentOnlyWhileSpinning) {
    auto* content = new QWidget;
    content->setMinimumSize(200, 120);
    Spin spin(content);
    spin.resize(200, 120);
    spin.show();
    QApplication::processEvents();
    EXPECT_FALSE(spin.overlay().isVisible());
    spin.setSpinning(true);
    QApplication::processEvents();
    EXPECT_TRUE(spin.overlay().isVisible());
    EXPECT_EQ(spin.overlay().geometry(), spin.rect());
    EXPECT_EQ(spin.indicator().size(), QSize(36, 36));
    // The indicator's position is relative to the overlay, so it is compared with the overlay's
    // own rect and not with the spin's.
    EXPECT_EQ(spin.indicator().geometry().center(), spin.overlay().rect().center());
    EXPECT_TRUE(content->isVisible());
    // The content fades while the spinner shows, so the spinner reads above it.
    const auto* dimmed = dynamic_cast<QGraphicsOpacityEffect*>(content->graphicsEffect());
    ASSERT_NE(dimmed, nullptr);
    EXPECT_EQ(dimmed->opacity(), Spin::DIMMED);

    auto* next = new QWidget;
    spin.setContent(next);
    EXPECT_EQ(content->graphicsEffect(), nullptr) << "the content handed back is whole again";
    EXPECT_NE(next->graphicsEffect(), nullptr);
    delete content;
    // The overlay must be raised again when the content changes during spinning, or the new
    // content would cover it.
    EXPECT_GT(spin.children().indexOf(&spin.overlay()), spin.children().indexOf(next));
    spin.setSpinning(false);
    EXPECT_FALSE(spin.overlay().isVisible());
    EXPECT_EQ(next->graphicsEffect(), nullptr);

    // A content with an effect of its own keeps it.
    auto* faded = new QWidget;
    auto* own = new QGraphicsOpacityEffect;
    faded->setGraphicsEffect(own);
    spin.setContent(faded);
    // A widget holds one graphics effect, and setting another deletes the first. Dimming this
    // content would therefore destroy its own effect, so spinning has to leave it alone.
    spin.setSpinning(true);
    EXPECT_EQ(faded->graphicsEffect(), own);
    spin.setSpinning(false);
    EXPECT_EQ(faded->graphicsEffect(), own);
}

TEST(Spin, AShortContentGrowsToGiveTheSpinnerRoom) {
    auto* lines = new Skeleton(2);
    Spin spin(lines);
    // The spinner needs its own size plus a margin above and below. Two skeleton lines are lower
    // than that, so the minimum height has to rise while it spins.
    const int room = Spin::INDICATOR_SIZE + 2 * Spin::INDICATOR_MARGIN;
    EXPECT_LT(spin.minimumSizeHint().height(), room);
    spin.setSpinning(true);
    EXPECT_EQ(spin.minimumSizeHint().height(), room);
    spin.setSpinning(false);
    EXPECT_LT(spin.minimumSizeHint().height(), room) << "without the spinner, the content's own size";
}

TEST(Skeleton, BuildsBarsWithAShortLastOne) {
    Skeleton skeleton(3);
    skeleton.resize(400, 100);
    skeleton.show();
    QApplication::processEvents();
    ASSERT_EQ(skeleton.lines(), 3);
    // Bars are 16 high with a gap of 10, so the second starts at 26. The last one takes 65 percent
    // of the width: 400 * 0.65 = 260.
    EXPECT_EQ(skeleton.bar(0).geometry(), QRect(0, 0, 400, 16));
    EXPECT_EQ(skeleton.bar(1).geometry().top(), 26);
    EXPECT_EQ(skeleton.bar(2).width(), 260);
    QWidget* first = &skeleton.bar(0);
    skeleton.setLines(3);
    EXPECT_EQ(&skeleton.bar(0), first) << "the same number keeps the bars";
    skeleton.setLines(1);
    QApplication::processEvents();
    EXPECT_EQ(skeleton.lines(), 1);
    // The only bar left is also the last one, so it gets the short width.
    EXPECT_EQ(skeleton.bar(0).width(), 260);
    EXPECT_EQ(messageOf<base::ArgumentError>([&] { skeleton.setLines(0); }), "At least one line is required");
    EXPECT_EQ(messageOf<base::ArgumentError>([] { Skeleton none(0); }), "At least one line is required");
    EXPECT_EQ(skeleton.lines(), 1);
}

TEST(Result, PutsItsActionsUnderTheLabels) {
    Result result("Done", "All saved");
    // This children() lists the panel's widgets in their shown order, as the comparison with a
    // vector of widgets below needs, and differs from QObject's own list.
    EXPECT_EQ(result.children().size(), 2U);
    EXPECT_TRUE(result.titleLabel().font().bold());
    EXPECT_EQ(result.titleLabel().font().pixelSize(), 24);
    EXPECT_TRUE(result.descriptionLabel().wordWrap());
    auto* first = new QPushButton("One");
    auto* second = new QPushButton("Two");
    result.setActions({first, second});
    EXPECT_EQ(result.children(),
              (std::vector<QWidget*>{&result.titleLabel(), &result.descriptionLabel(), first, second}));
    auto* third = new QPushButton("Three");
    result.setActions({third});
    EXPECT_EQ(result.children().size(), 3U);
    EXPECT_EQ(first->parent(), nullptr);
    // Both were handed back when the actions were replaced, so nothing else deletes them.
    delete first;
    delete second;
    // The null is refused only after the old actions have been taken out. The panel is left with
    // its two labels, and the third button belongs to the test again.
    EXPECT_EQ(outcome([&] { result.setActions({nullptr}); }), "MissingValueError");
    EXPECT_EQ(result.children().size(), 2U);
    EXPECT_EQ(third->parent(), nullptr) << "the old actions have left";
    delete third;
}

TEST(Statistic, FormatsNumbersInTheLocalesForm) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Whole numbers are written as int64 and the others as double, which selects how they are
    // formatted. Fractions are rounded to at most three digits with trailing zeros dropped, and
    // grouping follows the rounding: 999.9996 becomes 1000 and then "1,000".
    const struct {
        StatisticNumber value;
        const char* english;
        const char* german;
    } cases[] = {
        {std::int64_t{1234567}, "1,234,567", "1.234.567"},
        {std::int64_t{-1234}, "-1,234", "-1.234"},
        {std::int64_t{0}, "0", "0"},
        {std::int64_t{std::numeric_limits<std::int64_t>::min()}, "-9,223,372,036,854,775,808",
         "-9.223.372.036.854.775.808"},
        {2.5, "2.5", "2,5"},
        {1234.56789, "1,234.568", "1.234,568"},
        {0.0625, "0.062", "0,062"},      // an exact tie goes to the even digit
        {0.1875, "0.188", "0,188"},
        {0.0005, "0.001", "0,001"},      // just above the tie in binary
        {999.9996, "1,000", "1.000"},
        {-0.0001, "-0", "-0"},  // the sign stays, as in the general form
        {1e21, "1,000,000,000,000,000,000,000", "1.000.000.000.000.000.000.000"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(formatStatisticNumber(each.value, english), each.english);
        EXPECT_EQ(formatStatisticNumber(each.value, german), each.german);
    }
}

ComponentConfig inLocale(const QLocale& locale) {
    return {"Sans", 13.0, ComponentConfig::Density::STANDARD, 6, true, locale};
}

TEST(Statistic, FollowsTheProvidersLocaleUntilClosed) {
    ConfigProvider provider(ContentOwnership::OWNED);
    provider.setConfig(inLocale(QLocale(QLocale::German, QLocale::Germany)));
    auto* statistic = new Statistic("Requests", std::int64_t{1234567});
    // Outside a provider the number is formatted with the default locale, whatever that is on the
    // machine running the test.
    EXPECT_EQ(statistic->valueLabel().text(), formatStatisticNumber(std::int64_t{1234567}, QLocale()));
    provider.setContent(statistic);
    EXPECT_EQ(statistic->valueLabel().text(), "1.234.567");
    provider.setConfig(inLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_EQ(statistic->valueLabel().text(), "1,234,567");
    statistic->setValue(2.5);
    EXPECT_EQ(statistic->valueLabel().text(), "2.5");

    statistic->close();
    // Closing twice must do no harm.
    statistic->close();
    provider.setConfig(inLocale(QLocale(QLocale::German, QLocale::Germany)));
    // After closing, a change of config no longer rewrites the text on show.
    EXPECT_EQ(statistic->valueLabel().text(), "2.5");
    statistic->setValue(std::int64_t{7000});
    // A value set after closing is still formatted in the provider's present locale, which is
    // German by now. Closing ends the updates, not the lookup.
    EXPECT_EQ(statistic->valueLabel().text(), "7.000");
}

// What zxing-cpp reads back from a code image.
std::string decoded(const QImage& image) {
    // The reader is given one brightness byte per pixel. The view only points into this image, so
    // the image must live until the reading is done.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    // Limiting the search to QR codes keeps the reader from finding another kind of barcode in the
    // image.
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return ZXing::ReadBarcode(view, hints).text();
}

// The width of white around the code, the same on every side for a code the
// writer centred.
int margin(const QImage& image) {
    for (int d = 0; d < image.width(); ++d) {
        // Looks at column d and row d together, going inwards from the left and top edges. Using
        // the width for both directions requires a square image. An image that is all white gives
        // its full width.
        for (int i = 0; i < image.width(); ++i) {
            if (image.pixel(d, i) != qRgb(255, 255, 255) || image.pixel(i, d) != qRgb(255, 255, 255)) {
                return d;
            }
        }
    }
    return image.width();
}

TEST(QRCode, DrawsACodeThatReadsBackWithItsQuietZone) {
    // One text is plain ASCII and the other is not, so the round trip also covers the encoding of
    // characters beyond ASCII.
    for (const QString& text : {QString("https://relay.example/proxies/1"), QString::fromUtf8("代理已连接 – ok")}) {
        QRCode code(text, 144);
        const QImage& image = code.image();
        ASSERT_EQ(image.size(), QSize(144, 144));
        EXPECT_EQ(decoded(image), text.toStdString());
        for (int y = 0; y < 144; ++y) {
            for (int x = 0; x < 144; ++x) {
                // Pure black and white rule out a code that was scaled with smoothing, which would
                // leave grey pixels at the edges of the modules.
                const QRgb pixel = image.pixel(x, y);
                ASSERT_TRUE(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255)) << x << "," << y;
            }
        }
        // The modules: the black top-left finder is 7 of them wide.
        const int border = margin(image);
        int finder = 0;
        // Walks right along the top edge of the finder, starting from its outer corner, until the
        // first pixel that is not black.
        while (image.pixel(border + finder, border) == qRgb(0, 0, 0)) {
            ++finder;
        }
        // The quiet zone must be at least four modules wide. With a finder of 28 pixels a module
        // is 4, so the border must be 16 or more.
        EXPECT_GE(border, 4 * finder / 7) << text.toStdString();
        // A multiple of 7 means that each module covers a whole number of pixels.
        EXPECT_EQ(finder % 7, 0);
    }
}

TEST(QRCode, RefusesBadSizesAndContentsAndKeepsItsImage) {
    QRCode code("hello", 144);
    EXPECT_TRUE(NodeExtension::of(code).styleClass().contains("vesk-qrcode"));
    const QImage before = code.image();
    for (int size : {0, -5}) {
        EXPECT_EQ(messageOf<base::ArgumentError>([&] { code.setSize(size); }), "size");
        EXPECT_EQ(code.getSize(), 144);
        EXPECT_EQ(code.image(), before);
    }
    EXPECT_EQ(messageOf<base::ArgumentError>([&] { code.setText(""); }), "Found empty contents");
    // Lower-case letters take a byte each, and 3001 characters are more than the 2953 bytes the
    // largest QR code can hold.
    EXPECT_EQ(messageOf<base::ArgumentError>([&] { code.setText(QString(3000, 'x') + "é"); }), "Invalid QR content");
    // The text is stored, the image kept.
    EXPECT_EQ(code.getText()->size(), 3001);
    // A valid text goes back in first, so that the next error can come only from the size.
    code.setText("hello");
    // The smallest QR code is 21 modules wide, so 20 pixels cannot give each module even one.
    EXPECT_EQ(messageOf<base::ArgumentError>([&] { code.setSize(20); }), "Invalid QR size");
    EXPECT_EQ(code.image(), before);
    code.setText(std::nullopt);
    EXPECT_EQ(code.image(), before);
    // The size changes while there is no text to draw, so it has to be remembered for the drawing
    // that setText starts.
    code.setSize(100);
    code.setText("again");
    EXPECT_EQ(code.image().size(), QSize(100, 100));
    EXPECT_EQ(decoded(code.image()), "again");
    EXPECT_EQ(messageOf<base::ArgumentError>([] { QRCode tiny("x", 0); }), "size");
}

}  // namespace
}  // namespace vesk::ui::component

/*
 * Exercises display widgets such as the carousel, avatar, badge, collapse and image, as real Qt
 * widgets. The animated ones get a ManualClock, so their time moves just where a test calls
 * advance(), and they follow the motion setting of the ConfigProvider around them. The picture
 * tests run in real time instead: they load through an ImageLoader from temporary files and a
 * loopback HTTP server, and wait with settle(). A widget placed in a Window is external content,
 * so the test takes it out with setContent(nullptr) before deleting it. Expected errors are
 * compared as text through outcome() and messageOf().
 */
#include <gtest/gtest.h>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "platform/http/http_transport.hpp"
#include "platform/loopback_server.hpp"
#include "support/failures.hpp"
#include "ui/component/avatar.hpp"
#include "ui/component/border_beam.hpp"
#include "ui/component/carousel.hpp"
#include "ui/component/collapse.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/display_basics.hpp"
#include "ui/component/http_image_source.hpp"
#include "ui/component/image.hpp"
#include "ui/component/image_loader.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/manual_clock.hpp"

namespace vesk::ui::component {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using vesk::testing::messageOf;
using vesk::testing::outcome;

// Just the motion flag varies, so switching it during a test changes nothing else in the
// configuration.
ComponentConfig motion(bool on) {
    return {"Sans", 13.0, ComponentConfig::Density::STANDARD, 6, on, QLocale(QLocale::English)};
}

// A shown window whose provider holds `content` (external: the test ends it).
struct Window {
    ConfigProvider provider{ContentOwnership::EXTERNAL};
    // Motion is on from the start. Events are processed once after show(), so that pending show
    // and layout events are delivered before a test looks at the content.
    explicit Window(QWidget& content) {
        provider.setConfig(motion(true));
        provider.setContent(&content);
        provider.resize(400, 300);
        provider.show();
        QApplication::processEvents();
    }
};

// The labels are made without a parent. A carousel takes them over, but a slide that is removed
// from it again has to be deleted by the test.
std::vector<QWidget*> slides(int count) {
    std::vector<QWidget*> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(new QLabel(QString("Slide %1").arg(i)));
    }
    return out;
}

TEST(Carousel, ShowsOneSlideAndKeepsItsIndexInRange) {
    Carousel empty;
    EXPECT_EQ(empty.getIndex(), 0);
    EXPECT_EQ(empty.shownSlide(), nullptr);
    EXPECT_FALSE(empty.isAutoPlaying());
    EXPECT_EQ(outcome([&] { empty.setIndex(0); }), "IndexError: Index out of range: 0");
    // An empty carousel rests at index 0, so setIndexValue() accepts that value where setIndex()
    // refuses it. An index other than the resting one is refused by both kinds of call, as 1 is
    // here.
    EXPECT_EQ(outcome([&] { empty.setIndexValue(0); }), "ok");
    EXPECT_EQ(outcome([&] { empty.setIndexValue(1); }), "IndexError: Index out of range: 1");
    empty.next();
    empty.previous();
    EXPECT_EQ(empty.getIndex(), 0);

    const auto three = slides(3);
    Carousel carousel(three);
    EXPECT_TRUE(NodeExtension::of(carousel).styleClass().contains("vesk-carousel"));
    EXPECT_EQ(carousel.shownSlide(), three[0]);
    carousel.setIndex(2);
    EXPECT_EQ(carousel.shownSlide(), three[2]);
    EXPECT_FALSE(three[0]->isVisibleTo(&carousel));
    EXPECT_EQ(outcome([&] { carousel.setIndex(3); }), "IndexError: Index out of range: 3");
    EXPECT_EQ(outcome([&] { carousel.setIndex(-1); }), "IndexError: Index out of range: -1");
    carousel.next();
    EXPECT_EQ(carousel.getIndex(), 0) << "wraps after the last";
    carousel.previous();
    EXPECT_EQ(carousel.getIndex(), 2) << "wraps before the first";

    // Replaced by one slide: the index follows, the old slides leave.
    auto* only = new QLabel("Only");
    carousel.getSlides().setAll({only});
    EXPECT_EQ(carousel.getIndex(), 0);
    EXPECT_EQ(carousel.shownSlide(), only);
    // setAll() hands the replaced slides back without a parent and does not delete them, so they
    // are still valid here and are the test's to free.
    for (QWidget* old : three) {
        EXPECT_EQ(old->parent(), nullptr);
        delete old;
    }
}

TEST(Carousel, AutoPlaysOnlyUnderAllFourConditions) {
    ManualClock clock;
    // Two slides are enough to see each step: the index alternates between 0 and 1.
    Carousel* carousel = new Carousel(slides(2), &clock);
    carousel->setAutoPlay(true);
    EXPECT_FALSE(carousel->isAutoPlaying()) << "in no window";
    Window window(*carousel);
    ASSERT_TRUE(carousel->isAutoPlaying());
    // The period is 5000 ms. One millisecond short of it the first slide still shows, and the next
    // millisecond moves on.
    clock.advance(4999ms);
    EXPECT_EQ(carousel->getIndex(), 0);
    clock.advance(1ms);
    EXPECT_EQ(carousel->getIndex(), 1);
    clock.advance(5000ms);
    EXPECT_EQ(carousel->getIndex(), 0);

    // A change by hand starts the period again.
    clock.advance(3000ms);
    carousel->setIndex(1);
    // 3000 ms of the old period had passed before the change. After 3000 more the old period would
    // have ended, yet index 1 stays; another 2000 complete the new 5000 ms and wrap to 0.
    clock.advance(3000ms);
    EXPECT_EQ(carousel->getIndex(), 1);
    clock.advance(2000ms);
    EXPECT_EQ(carousel->getIndex(), 0);

    // Each entry switches one condition while the other three hold, so a failure names the one
    // that is not obeyed.
    const std::vector<std::pair<std::string, std::function<void(bool)>>> conditions = {
        {"motion", [&](bool on) { window.provider.setConfig(motion(on)); }},
        {"visible", [&](bool on) { carousel->setVisible(on); }},
        {"window", [&](bool on) { window.provider.setVisible(on); }},
        {"auto-play", [&](bool on) { carousel->setAutoPlay(on); }},
    };
    for (const auto& [name, set] : conditions) {
        set(false);
        EXPECT_FALSE(carousel->isAutoPlaying()) << name;
        // Two whole periods pass while stopped and must leave the index alone. They must not be
        // made up for later either: after the restart a full 5000 ms gives exactly one step.
        clock.advance(10000ms);
        EXPECT_EQ(carousel->getIndex(), 0) << name;
        set(true);
        // Delivers the pending events of showing the widget or window again before the state is
        // read.
        QApplication::processEvents();
        EXPECT_TRUE(carousel->isAutoPlaying()) << name;
        clock.advance(5000ms);
        EXPECT_EQ(carousel->getIndex(), 1) << name;
        // Each round expects to begin at the first slide, so the index is put back for the next
        // condition.
        carousel->setIndex(0);
    }

    // One slide never advances.
    auto* last = carousel->getSlides().at(1);
    carousel->getSlides().setAll({carousel->getSlides().at(0)});
    delete last;
    EXPECT_FALSE(carousel->isAutoPlaying());

    // A second slide is enough to start playing again; setAutoPlay() need not be repeated.
    carousel->getSlides().add(new QLabel("again"));
    EXPECT_TRUE(carousel->isAutoPlaying());
    carousel->close();
    // Closing twice must be harmless. A closed carousel still changes slides by hand, but
    // setIndex(), which starts the period again on an open one, does not make it play.
    carousel->close();
    EXPECT_FALSE(carousel->isAutoPlaying());
    carousel->setIndex(1);
    EXPECT_FALSE(carousel->isAutoPlaying());
    EXPECT_EQ(carousel->shownSlide(), carousel->getSlides().at(1));
    // Taken out of the provider first, which holds it as external content, and then deleted here.
    window.provider.setContent(nullptr);
    delete carousel;
}

TEST(Avatar, CropsTheCentredSquareAndFallsBackToTheText) {
    // The side is the shorter edge, 200, and the rest of the longer edge is split evenly: (300 -
    // 200) / 2 = 50 on the left. A picture without an area has no viewport.
    EXPECT_EQ(avatarViewport(300, 200), QRect(50, 0, 200, 200));
    EXPECT_EQ(avatarViewport(200, 300), QRect(0, 50, 200, 200));
    EXPECT_EQ(avatarViewport(0, 0), std::nullopt);

    Avatar avatar("VK");
    EXPECT_TRUE(NodeExtension::of(avatar).styleClass().contains("vesk-avatar"));
    EXPECT_FALSE(avatar.hasImage());
    EXPECT_FALSE(avatar.imageView().isVisibleTo(&avatar));
    EXPECT_TRUE(avatar.label().isVisibleTo(&avatar));
    QImage wide(300, 200, QImage::Format_RGB32);
    wide.fill(Qt::red);
    avatar.setImage(wide);
    EXPECT_EQ(avatar.viewport(), QRect(50, 0, 200, 200));
    EXPECT_FALSE(avatar.label().isVisibleTo(&avatar));
    EXPECT_EQ(avatar.imageView().size(), QSize(36, 36));
    // A null image means no image: the viewport is gone and the label, whose text was kept all
    // along, shows again.
    avatar.setImage({});
    EXPECT_EQ(avatar.viewport(), std::nullopt);
    EXPECT_TRUE(avatar.label().isVisibleTo(&avatar));
    EXPECT_EQ(avatar.text(), "VK");
}

TEST(Badge, ShowsPositiveCountsAtTheTopRight) {
    auto* content = new QWidget;
    content->setMinimumSize(80, 40);
    Badge badge(content);
    // The badge gets OVERLAP more than the content's 80 x 40 in both directions. The content then
    // sits below a strip at the top and left of one at the right, which the indicator reaches
    // into.
    badge.resize(80 + Badge::OVERLAP, 40 + Badge::OVERLAP);
    badge.show();
    QApplication::processEvents();
    EXPECT_EQ(badge.getCount(), 0);
    EXPECT_EQ(badge.indicator().text(), "0");
    EXPECT_FALSE(badge.indicator().isVisible());
    // The text follows the count even while the indicator is hidden, as for -2, and large counts
    // are written in full, as for 150.
    for (const auto& [count, text, shown] :
         {std::tuple{5, "5", true}, std::tuple{150, "150", true}, std::tuple{-2, "-2", false}}) {
        badge.setCount(count);
        QApplication::processEvents();
        EXPECT_EQ(badge.indicator().text(), text);
        EXPECT_EQ(badge.indicator().isVisible(), shown) << count;
    }
    badge.setCount(3);
    QApplication::processEvents();
    EXPECT_EQ(badge.indicator().geometry().topRight(), badge.rect().topRight());
    // The indicator reaches over the content's corner, not into its middle.
    EXPECT_EQ(content->geometry(), QRect(0, Badge::OVERLAP, 80, 40));
}

TEST(BorderBeam, RunsItsDashesOnlyUnderAllConditions) {
    ManualClock clock;
    auto* content = new QLabel("content");
    auto* beam = new BorderBeam(content, &clock);
    EXPECT_FALSE(beam->isRunning()) << "in no window";
    Window window(*beam);
    ASSERT_TRUE(beam->isRunning());
    EXPECT_EQ(beam->path().geometry(), beam->rect());
    // The path covers the whole beam, content included. It must let the mouse through, or the
    // content beneath could not be clicked; childAt() therefore has to find the content at its
    // centre.
    EXPECT_TRUE(beam->path().testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(beam->childAt(content->geometry().center()), content);
    // The times are steps, so the clock stands at 0, 2000, 4000 and 5000 ms. The cycle takes 4000
    // ms and runs evenly towards -235: half of it gives -117.5, a full one is back at 0, and a
    // quarter of the next gives -58.75.
    for (const auto& [at, offset] : {std::pair{0ms, 0.0}, std::pair{2000ms, -117.5}, std::pair{2000ms, 0.0},
                                     std::pair{1000ms, -58.75}}) {
        clock.advance(at);
        EXPECT_DOUBLE_EQ(beam->dashOffset(), offset);
    }

    beam->setAnimated(false);
    EXPECT_FALSE(beam->isRunning());
    clock.advance(1000ms);
    EXPECT_DOUBLE_EQ(beam->dashOffset(), -58.75) << "the dashes rest where they were";
    beam->setAnimated(true);
    EXPECT_DOUBLE_EQ(beam->dashOffset(), 0.0) << "a new run starts the cycle again";

    // The beam's own switch, setAnimated(), was checked above, so just the outer conditions are
    // left for this table.
    const std::vector<std::pair<std::string, std::function<void(bool)>>> conditions = {
        {"motion", [&](bool on) { window.provider.setConfig(motion(on)); }},
        {"visible", [&](bool on) { beam->setVisible(on); }},
        {"window", [&](bool on) { window.provider.setVisible(on); }},
    };
    for (const auto& [name, set] : conditions) {
        set(false);
        EXPECT_FALSE(beam->isRunning()) << name;
        set(true);
        QApplication::processEvents();
        EXPECT_TRUE(beam->isRunning()) << name;
    }

    beam->close();
    beam->close();
    EXPECT_FALSE(beam->isRunning());
    // Switching motion or the animation off and on starts an open beam again, but must not revive
    // a closed one.
    window.provider.setConfig(motion(false));
    window.provider.setConfig(motion(true));
    beam->setAnimated(false);
    beam->setAnimated(true);
    EXPECT_FALSE(beam->isRunning());
    window.provider.setContent(nullptr);
    delete beam;
}

TEST(Collapse, AnimatesOnlyWhileMotionIsOnInItsWindow) {
    ManualClock clock;
    auto* content = new QLabel("body");
    auto* collapse = new Collapse("Advanced", content, &clock);
    EXPECT_FALSE(collapse->isExpanded());
    // Compares the whole list, so the order of the style classes and the absence of others are
    // checked too.
    EXPECT_EQ(std::vector<std::string>(NodeExtension::of(*collapse).styleClass().begin(),
                                       NodeExtension::of(*collapse).styleClass().end()),
              (std::vector<std::string>{"titled-pane", "vesk-collapse"}));
    EXPECT_FALSE(collapse->isConnected());
    Window window(*collapse);
    EXPECT_TRUE(collapse->isConnected());
    EXPECT_TRUE(collapse->isAnimated());

    // The expanded state changes at once while the openness follows the clock: 0 until time moves,
    // 1 after 240 ms.
    collapse->setExpanded(true);
    EXPECT_DOUBLE_EQ(collapse->openness(), 0.0) << "slides open";
    clock.advance(240ms);
    EXPECT_DOUBLE_EQ(collapse->openness(), 1.0);

    window.provider.setConfig(motion(false));
    EXPECT_FALSE(collapse->isAnimated());
    // The clock is not advanced after this click, so the openness can reach 0 only by skipping the
    // animation.
    collapse->titleBar().click();
    EXPECT_FALSE(collapse->isExpanded());
    EXPECT_DOUBLE_EQ(collapse->openness(), 0.0) << "switches at once";
    window.provider.setConfig(motion(true));
    EXPECT_TRUE(collapse->isAnimated());

    // Out of the window it no longer follows, until it is back.
    window.provider.setContent(nullptr);
    EXPECT_FALSE(collapse->isConnected());
    window.provider.setContent(collapse);
    EXPECT_TRUE(collapse->isConnected());
    window.provider.setContent(nullptr);
    delete collapse;
}

TEST(Descriptions, AddsLabelAndValueRows) {
    Descriptions grid;
    auto* first = new QLabel("a");
    auto* second = new QLabel("b");
    grid.add("Name", first);
    grid.add("Address", second);
    // A cell is addressed by row and column: column 0 holds the label made from the text, column 1
    // the very widget that was passed in.
    EXPECT_EQ(static_cast<QLabel*>(grid.cell(0, 0))->text(), "Name");
    EXPECT_EQ(grid.cell(0, 1), first);
    EXPECT_EQ(static_cast<QLabel*>(grid.cell(1, 0))->text(), "Address");
    EXPECT_EQ(grid.cell(1, 1), second);
    // clear() removes the rows but gives the value widgets back without a parent, so the test
    // deletes them. Rows count from 0 again afterwards.
    grid.clear();
    EXPECT_EQ(first->parent(), nullptr);
    delete first;
    delete second;
    auto* third = new QLabel("c");
    grid.add("Again", third);
    EXPECT_EQ(grid.cell(0, 1), third);
    EXPECT_EQ(grid.rows(), 1);
}

TEST(DisplayBasics, DividerIconAndEmptyState) {
    Divider divider;
    EXPECT_EQ(divider.orientation(), Qt::Horizontal);
    divider.setOrientation(Qt::Vertical);
    EXPECT_EQ(divider.frameShape(), QFrame::VLine);
    EXPECT_TRUE(NodeExtension::of(divider).styleClass().contains("vesk-divider"));

    Empty empty("Nothing here");
    empty.setDescription("Still nothing");
    EXPECT_EQ(empty.label().text(), "Still nothing");
    // The new description replaces the text of the one label; it must not add a second widget.
    EXPECT_EQ(empty.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    EXPECT_EQ(iconCodePoint("mdi2z-zodiac-virgo"), U'\U000F0A88');
    EXPECT_EQ(iconCodePoint("mdi2a-ab-testing"), U'\U000F01C9');
    // The part before the first dash belongs to the literal. Without it the same icon name finds
    // no code point.
    EXPECT_EQ(iconCodePoint("zodiac-virgo"), std::nullopt);
    EXPECT_EQ(outcome([] { Icon icon("mdi2z-no-such-icon"); }), "ArgumentError: Unknown icon literal: mdi2z-no-such-icon");
    Icon icon("mdi2z-zodiac-virgo");
    // A refused literal leaves the icon as it was, which the next line checks.
    EXPECT_EQ(outcome([&] { icon.setIconLiteral("nope"); }), "ArgumentError: Unknown icon literal: nope");
    EXPECT_EQ(icon.iconLiteral(), "mdi2z-zodiac-virgo");
    icon.setIconSize(24);
    QImage picture(24, 24, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // Draws without the widget background onto a transparent picture, so a pixel with any alpha
    // comes from the glyph. A glyph that is missing would count near 0 and a filled square 24 * 24
    // = 576; a real one lies between.
    icon.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    int inked = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            inked += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 20) << "the glyph is drawn";
    EXPECT_LT(inked, 24 * 24);
}

// Waits (events processed) until `done`, at most five seconds.
bool settle(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    // Asked once more after the loop, so a condition met just at the deadline still counts. False
    // means that the time ran out.
    return done();
}

// Encodes a real PNG in memory, so the files on disk and the HTTP answers can carry the same
// picture with a known size.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A loopback HTTP server: "/picture.png" a 400 x 200 picture, "/moved" a
// redirect to a local file, anything else 404.
platform::testing::LoopbackServer pictureServer(const std::string& movedTo) {
    return platform::testing::LoopbackServer([movedTo](platform::testing::LoopbackServer::Socket& socket) {
        // Serves one request after another on the same connection. The loop has no exit of its
        // own: read_until() and write() throw when the connection ends.
        for (;;) {
            boost::asio::streambuf buffer;
            boost::asio::read_until(socket, buffer, "\r\n\r\n");
            std::string head(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_end(buffer.data()));
            // Skips the four characters of "GET " and reads up to the next blank: "GET /moved
            // HTTP/1.1" gives "/moved".
            const std::string path = head.substr(4, head.find(' ', 4) - 4);
            std::string answer;
            if (path == "/picture.png") {
                const QByteArray body = png(400, 200);
                // The answers state their Content-Length because the connection stays open; the
                // client could not tell otherwise where a body ends.
                answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\n\r\n" + body.toStdString();
            } else if (path == "/moved") {
                answer = "HTTP/1.1 302 Found\r\nLocation: " + movedTo + "\r\nContent-Length: 0\r\n\r\n";
            } else {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
            boost::asio::write(socket, boost::asio::buffer(answer));
        }
    });
}

// Two temporary folders with the same picture in each, of which the loader may read just the
// first, plus a link in the first that leads to the second. A refusal therefore depends on the
// place and not on the content. The order of the members matters: the paths and the loader are
// built from the folders declared above them.
struct Pictures {
    QTemporaryDir allowed;
    QTemporaryDir elsewhere;
    std::string inside = allowed.filePath("picture.png").toStdString();
    std::string outside = elsewhere.filePath("secret.png").toStdString();
    std::shared_ptr<const ImageLoader> loader = std::make_shared<ImageLoader>(
        std::vector<std::filesystem::path>{allowed.path().toStdString()},
        std::make_shared<HttpImageSource>(platform::http::makeHttpTransport()));
    Pictures() {
        for (const std::string& file : {inside, outside}) {
            std::ofstream(file, std::ios::binary) << png(400, 200).toStdString();
        }
        std::filesystem::create_symlink(outside, allowed.filePath("link.png").toStdString());
    }
};

TEST(ImageLoader, ReadsAllowedFilesResourcesAndHttpAndRefusesTheRest) {
    Pictures pictures;
    const auto server = pictureServer("file://" + pictures.inside);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const struct {
        std::string source;
        bool loads;
    } cases[] = {
        {pictures.inside, true},
        {"file://" + pictures.inside, true},
        {base + "/picture.png", true},
        {":/vesk/ui/component/fonts/materialdesignicons-webfont.ttf", false},  // a resource, but no picture
        {pictures.outside, false},
        {pictures.allowed.filePath("link.png").toStdString(), false},  // a link out of the folder
        {pictures.allowed.filePath("../x/../picture.png").toStdString(), false},
        {base + "/moved", false},  // never followed, also not to an allowed file
        {base + "/missing.png", false},
        {"ftp://127.0.0.1/picture.png", false},
        {"data:image/png;base64,AAAA", false},
    };
    for (const auto& each : cases) {
        const auto load = pictures.loader->load(QString::fromStdString(each.source));
        // A load has to stop running on failure as well as on success. A refused source that never
        // finished would fail here after five seconds.
        ASSERT_TRUE(settle([&] { return !load->isRunning(); })) << each.source;
        EXPECT_EQ(load->isLoaded(), each.loads) << each.source;
        EXPECT_EQ(load->failed().get(), !each.loads) << each.source;
        if (each.loads) {
            EXPECT_EQ(load->image().size(), QSize(400, 200));
        }
    }
}

TEST(Image, SizesAndFitsItsPictureAndShowsThePlaceholderOnFailure) {
    // The scale is the smaller of 800 / 400 and 800 / 200, so 2. The picture becomes 800 x 400 and
    // is centred with (800 - 400) / 2 = 200 above it.
    EXPECT_EQ(fittedImageRect(QSizeF(400, 200), QRectF(0, 0, 800, 800)), QRectF(0, 200, 800, 400));
    // Filling the 1000 x 800 area would give 1000 x 750; the preview takes 80 percent of that, 800
    // x 600. A picture that already fits, as in the next line, is not enlarged.
    EXPECT_EQ(previewSize(QSizeF(4000, 3000), QSizeF(1000, 800)), QSizeF(800, 600));
    EXPECT_EQ(previewSize(QSizeF(100, 100), QSizeF(1000, 800)), QSizeF(100, 100));

    Pictures pictures;
    const auto server = pictureServer("/");
    auto* image = new Image(pictures.loader, QString::fromStdString(pictures.inside));
    EXPECT_EQ(image->current(), nullptr) << "loads once in a window";
    EXPECT_EQ(messageOf<base::StateError>([&] { image->showPreview(); }), "Image must be attached to a scene");
    Window window(*image);
    ASSERT_TRUE(settle([&] { return image->current()->isLoaded(); }));
    EXPECT_EQ(image->sizeHint(), QSize(400, 200));
    // The height follows the width in proportion, 200 * 200 / 400 = 100, but a width beyond the
    // picture's own 400 does not enlarge it. A negative width sets no limit and gives the natural
    // height.
    EXPECT_EQ(image->heightForWidth(200), 100);
    EXPECT_EQ(image->heightForWidth(800), 200);
    EXPECT_EQ(image->heightForWidth(-1), 200);

    image->setSource(QString("http://127.0.0.1:%1/missing.png").arg(server.port()));
    ASSERT_TRUE(settle([&] { return image->placeholder().isVisible(); }));
    EXPECT_EQ(image->placeholder().text(), "Image unavailable");
    EXPECT_EQ(messageOf<base::StateError>([&] { image->showPreview(); }), "Image is not loaded");

    image->setSource(QString("http://127.0.0.1:%1/picture.png").arg(server.port()));
    EXPECT_FALSE(image->placeholder().isVisible()) << "hidden at once";
    ASSERT_TRUE(settle([&] { return image->current()->isLoaded(); }));
    QDialog* preview = image->showPreview();
    EXPECT_EQ(preview->windowTitle(), "Image");
    preview->close();

    // A source of blanks counts as none: no load is started, and the size hint falls to zero
    // instead of keeping that of the last picture.
    image->setSource(QString("  "));
    EXPECT_EQ(image->current(), nullptr);
    EXPECT_EQ(image->sizeHint(), QSize(0, 0));
    window.provider.setContent(nullptr);
    delete image;
}

TEST(Avatar, LoadsItsImageThroughTheLoader) {
    Pictures pictures;
    const auto server = pictureServer("/");
    Avatar avatar("VK");
    avatar.setSource(*pictures.loader, QString("http://127.0.0.1:%1/picture.png").arg(server.port()));
    EXPECT_TRUE(avatar.hasImage()) << "the empty image while it loads";
    EXPECT_EQ(avatar.viewport(), std::nullopt);
    ASSERT_TRUE(settle([&] { return avatar.viewport().has_value(); }));
    // The served picture is 400 x 200, so the centred square begins at (400 - 200) / 2 = 100.
    EXPECT_EQ(avatar.viewport(), QRect(100, 0, 200, 200));
    // Clears the first picture, so that the wait below cannot be met by its viewport.
    avatar.setImage({});
    avatar.setSource(*pictures.loader, QString::fromStdString(pictures.inside));
    ASSERT_TRUE(settle([&] { return avatar.viewport().has_value(); }));
    avatar.setSource(*pictures.loader, QString::fromStdString(pictures.outside));
    ASSERT_TRUE(settle([&] { return !avatar.hasImage(); })) << "a file outside the allowed folders";
    // There is no wait here: the scheme is refused before setSource() returns, whereas the file
    // outside the folders is refused by a load that ends later.
    avatar.setSource(*pictures.loader, "gopher://127.0.0.1/picture.png");
    EXPECT_FALSE(avatar.hasImage()) << "a refused scheme shows the text";
}

}  // namespace
}  // namespace vesk::ui::component

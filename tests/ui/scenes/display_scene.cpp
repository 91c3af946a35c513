/*
 * Builds a page of sample components in a grid of three equal columns. media(), data() and
 * feedback() each make one column, and displayPage() places them side by side. The helpers row()
 * and column() wrap widgets in a plain holder that becomes their parent, so the page ends up
 * owning the layout tree. Components that decorate another widget receive it in their constructor,
 * and only the outer one is added to a column. The sole input is the picture path, which is used
 * in media().
 */
#include "ui/scenes/display_scene.hpp"

#include <filesystem>
#include <memory>

#include <QtCore/QFileInfo>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/avatar.hpp"
#include "ui/component/border_beam.hpp"
#include "ui/component/button.hpp"
#include "ui/component/card.hpp"
#include "ui/component/carousel.hpp"
#include "ui/component/collapse.hpp"
#include "ui/component/display_basics.hpp"
#include "ui/component/image.hpp"
#include "ui/component/loading.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/qr_code.hpp"
#include "ui/component/result.hpp"
#include "ui/component/tag.hpp"
#include "ui/component/typography.hpp"
#include "ui/component/watermark.hpp"

namespace vesk::testing {

using namespace ui::component;

namespace {

// A plain label, as the toolkit makes one ("label").
QLabel* label(const QString& text) {
    auto* made = new QLabel(text);
    NodeExtension::of(*made).styleClass().add("label");
    return made;
}

// The holder takes over the widgets as children through its layout. The final stretch keeps them
// together at the left, and vertical centring lines up widgets of different heights.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 12) {
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        line->addWidget(widget, 0, Qt::AlignVCenter);
    }
    line->addStretch();
    return holder;
}

// Unlike row(), this sets no alignment, so widgets may fill the column's width. The stretch at the
// end gathers spare height below the last one.
QWidget* column(std::initializer_list<QWidget*> widgets) {
    auto* holder = new QWidget;
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    for (QWidget* widget : widgets) {
        stack->addWidget(widget);
    }
    stack->addStretch();
    return holder;
}

QWidget* media(const QString& picturePath) {
    auto* slide = label("Relay traffic, last 24 hours");
    slide->setAlignment(Qt::AlignCenter);
    slide->setMinimumHeight(70);
    auto* carousel = new Carousel({new Card("Proxies", slide)});

    auto* initials = new Avatar("VK");
    auto* pictured = new Avatar("IM");
    // The sample is 60 by 40, so the avatar is given a picture that is not square.
    QImage face(60, 40, QImage::Format_RGB32);
    face.fill(QColor("#2563eb"));
    pictured->setImage(face);
    auto* inbox = new Button("Inbox");
    auto* badge = new Badge(inbox);
    badge->setCount(5);

    auto* beamed = label("Connecting to the relay…");
    beamed->setAlignment(Qt::AlignCenter);
    auto* beam = new BorderBeam(beamed);
    beam->setFixedHeight(64);
    // A moving beam could make two screenshots of the same page differ.
    beam->setAnimated(false);

    // The loader's list of folders holds just the picture's own folder, made absolute:
    // "/tmp/shots/a.png" gives "/tmp/shots". A bare file name resolves against the working
    // directory. The image itself still gets the path as the caller wrote it.
    auto loader = std::make_shared<ImageLoader>(
        std::vector<std::filesystem::path>{QFileInfo(picturePath).absolutePath().toStdString()}, nullptr);
    auto* image = new Image(loader, picturePath);
    // displayPage() returns only the page, so this name is how a caller can find the image in it
    // with findChild().
    image->setObjectName("scene-image");
    image->setMaximumWidth(220);

    auto* icons = row({new Icon("mdi2z-zodiac-virgo"), new Icon("mdi2l-lan-connect"), new Icon("mdi2s-shield-check"),
                       new Icon("mdi2c-cloud-outline")});
    // row() returns a plain QWidget, so the icons are fetched back by type. This works right away
    // because adding them to the layout has already made them children of the holder.
    for (Icon* icon : icons->findChildren<Icon*>()) {
        icon->setIconSize(24);
    }
    return column({carousel, row({initials, pictured, badge}), beam, image, icons});
}

QWidget* data() {
    auto* details = new Descriptions;
    details->add("Name", label("Local API"));
    details->add("Control URL", label("wss://relay.example.net/c/7f3a"));
    details->add("Status", new Tag("Connected"));
    auto* collapse = new Collapse("Connection details", details);
    collapse->setExpanded(true);

    auto* title = new Typography("Proxy notes: double-click to edit, right-click to copy.");
    title->setCopyable(true);
    title->setEditable(true);

    auto* panel = label("Shared screen\nof the proxy list");
    panel->setAlignment(Qt::AlignCenter);
    panel->setMinimumHeight(160);
    auto* watermark = new Watermark(panel, "Veyport internal");

    auto* divider = new Divider;
    // The braces make the first number a 64-bit integer, while 12.3456 is passed as a double, so
    // the two statistics start from different numeric types. The row uses a gap of 32 in place of
    // the default 12.
    auto* statistics = row({new Statistic("Requests", std::int64_t{1234567}), new Statistic("Mean latency ms", 12.3456)},
                           32);
    return column({collapse, title, divider, statistics, watermark});
}

QWidget* feedback() {
    auto* progress = new Progress;
    progress->setFraction(0.6);
    auto* skeleton = new Skeleton(3);
    auto* waiting = new Skeleton(2);
    // The second skeleton is the content of the spinner, so it must not be listed in the column on
    // its own.
    auto* spin = new Spin(waiting);
    spin->setSpinning(true);
    auto* result = new Result("Saved", "The proxy list was written to proxy.json.", {new Button("Back to the list")});
    auto* code = new QRCode("https://relay.example.net/control/7f3a", 120);
    auto* empty = new Empty("No proxies yet");
    empty->setMinimumHeight(40);
    // The code sits in a row() so that the stretch beside it takes the spare width of the column.
    return column({progress, skeleton, spin, result, row({code}), empty});
}

}  // namespace

QWidget* displayPage(const QString& picturePath) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(28);
    grid->addWidget(media(picturePath), 0, 0);
    grid->addWidget(data(), 0, 1);
    grid->addWidget(feedback(), 0, 2);
    // Equal stretch shares the width evenly where the contents allow it. At the minimum width of
    // 1040 the two gaps take 56, which leaves 984, or 328 for each column.
    for (int i = 0; i < 3; ++i) {
        grid->setColumnStretch(i, 1);
    }
    page->setMinimumSize(1040, 640);
    return page;
}

}  // namespace vesk::testing

// Shared views: notices, popup menus, loading dots, the context ring and the image viewer.

#include "support/wait.h"
#include "widgets/message/link_policy.h"
#include "widgets/shared/context_circular_indicator.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/image_preview_dialog.h"
#include "widgets/shared/morphing_dots_loading.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/shared/toast.h"
#include "widgets/theme/app_theme.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quenda {
namespace {

using test::spin;
using test::waitUntil;

// Uses a plain 1000x700 top-level window shown before each test. Toast is global, so it is hidden
// in both SetUp and TearDown to keep one test's notice out of the next. TearDown also dismisses
// any open context menus.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Toast::hide();
        window.resize(1000, 700);
        window.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        dismissContextMenu();
        Toast::hide();
    }
    QWidget window;
};

TEST_F(WindowTest, toastShowsOneNoticeAtATimeForTwoSeconds) {
    Toast::show(&window, QStringLiteral("第一条"));
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("第一条"));
    QWidget* box = Toast::currentWidget();
    ASSERT_TRUE(box);
    // Bottom centre, 50 pixels above the bottom edge (the widget carries an 8-pixel shadow margin).
    EXPECT_EQ(box->geometry().bottom() + 1 - 8, window.height() - 50);
    EXPECT_NEAR(box->geometry().center().x(), window.width() / 2, 1);
    EXPECT_GE(box->width() - 16, 100);
    EXPECT_LE(box->width() - 16, 300);

    // The second notice comes at 1500 ms. By 2200 ms the first notice's two-second timer has
    // fired, yet the second is still shown, so its own timer replaced the first. It then hides
    // within 3 s.
    spin(1500);
    Toast::show(&window, QStringLiteral("第二条"));
    spin(700); // the first notice's timer has fired by now
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("第二条"));
    ASSERT_TRUE(waitUntil([] { return Toast::currentMessage().isEmpty(); }, 3000));
}

TEST_F(WindowTest, toastHidesOnClickAndIgnoresAHiddenContext) {
    Toast::show(&window, QStringLiteral("点击关闭"));
    QTest::mouseClick(Toast::currentWidget(), Qt::LeftButton, {}, Toast::currentWidget()->rect().center());
    EXPECT_TRUE(waitUntil([] { return Toast::currentMessage().isEmpty(); }, 1000));
    // A hidden parent and a null parent both leave nothing shown.
    QWidget hidden;
    Toast::show(&hidden, QStringLiteral("看不见"));
    EXPECT_TRUE(Toast::currentMessage().isEmpty());
    Toast::show(nullptr, QStringLiteral("无处显示"));
    EXPECT_TRUE(Toast::currentMessage().isEmpty());
}

TEST(ContextMenuPlacement, staysInsideTheWindow) {
    const QSize window(1000, 700);
    struct Case {
        QPoint wanted;
        QSize size;
        bool submenu;
        int parentLeft;
        QPoint expected;
    } cases[] = {
        {{100, 100}, {200, 120}, false, 0, {100, 100}},
        {{950, 650}, {200, 120}, false, 0, {1000 - 200 - 5, 700 - 120 - 5}}, // near the bottom-right corner
        {{900, 100}, {200, 120}, true, 700, {500, 100}}, // submenu flips to the parent's left
        {{-30, -30}, {200, 120}, false, 0, {5, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(context_menu::placeMenu(c.wanted, c.size, window, c.submenu, c.parentLeft), c.expected)
            << c.wanted.x() << "," << c.wanted.y();
}

TEST(ContextMenuPlacement, widthAndHeightRules) {
    std::vector<ContextMenuEntry> plain = {ContextMenuItem(QStringLiteral("A"))};
    // The width is clamped to the range 140 to 360. Two items and one separator give the estimate
    // 36 * 2 + 10 + 12 = 94.
    EXPECT_EQ(context_menu::menuWidth(plain), 140); // at least 140
    std::vector<ContextMenuEntry> wide = {ContextMenuItem(QString(200, QLatin1Char('W')))};
    EXPECT_EQ(context_menu::menuWidth(wide), 360); // at most 360
    std::vector<ContextMenuEntry> mixed = {ContextMenuItem(QStringLiteral("导出")), ContextMenuSeparator(),
                                           ContextMenuItem(QStringLiteral("删除"))};
    EXPECT_EQ(context_menu::estimatedHeight(mixed), 36 * 2 + 10 + 12);
}

TEST_F(WindowTest, menuItemRunsItsActionAndClosesTheTree) {
    int ran = 0;
    std::vector<ContextMenuEntry> entries = {ContextMenuItem(
                                                 QStringLiteral("运行"), [&] { ++ran; }, true),
                                             ContextMenuItem(QStringLiteral("无动作"))};
    // Opened near the bottom-right corner, so the menu has to be pushed inward.
    showContextMenu(&window, entries, window.mapToGlobal(QPoint(950, 680)));
    std::vector<QWidget*> menus = openContextMenus();
    ASSERT_EQ(menus.size(), 1u);
    // The menu keeps 5 pixels from the window's edges (8 pixels of shadow around the card).
    EXPECT_LE(menus[0]->geometry().right() - 8, window.width() - 5);
    EXPECT_LE(menus[0]->geometry().bottom() - 8, window.height() - 5);
    // A tap on the item without an action does nothing.
    const QPoint second(menus[0]->width() / 2, 8 + 6 + 36 + 18);
    QTest::mouseClick(menus[0], Qt::LeftButton, {}, second);
    EXPECT_EQ(openContextMenus().size(), 1u);
    const QPoint first(menus[0]->width() / 2, 8 + 6 + 18);
    QTest::mouseClick(menus[0], Qt::LeftButton, {}, first);
    EXPECT_EQ(ran, 1);
    // The item with an action runs it exactly once and closes every open menu.
    EXPECT_TRUE(openContextMenus().empty());
}

TEST_F(WindowTest, submenuOpensOnHoverAndClosesAfterLeaving) {
    ContextMenuItem exportItem(QStringLiteral("导出"));
    exportItem.submenu = {ContextMenuItem(QStringLiteral("Markdown"), [] {}),
                          ContextMenuItem(QStringLiteral("JSON"), [] {})};
    std::vector<ContextMenuEntry> entries = {exportItem, ContextMenuItem(QStringLiteral("删除"), [] {})};
    showContextMenu(&window, entries, window.mapToGlobal(QPoint(100, 100)));
    QWidget* top = openContextMenus().at(0);
    // Hovers over the middle of the first item, which has a submenu.
    QTest::mouseMove(top, QPoint(top->width() / 2, 8 + 6 + 18));
    EXPECT_EQ(openContextMenus().size(), 1u); // not at once: after about 180 ms
    ASSERT_TRUE(waitUntil([] { return openContextMenus().size() == 2; }, 1000));
    QWidget* sub = openContextMenus().at(1);
    // sub->x() + 8 is the child card's left edge. It may reach back over the parent card by up to
    // 16 + 8 pixels, but no further, so it sits beside its parent.
    EXPECT_GE(sub->x() + 8, top->x() + top->width() - 8 - 16 - 8); // beside its parent item
    // Into the submenu: it stays.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(top, &leave);
    QCoreApplication::sendEvent(sub, &enter);
    spin(350);
    EXPECT_EQ(openContextMenus().size(), 2u);
    // Out of both: closed after 200 ms.
    QCoreApplication::sendEvent(sub, &leave);
    ASSERT_TRUE(waitUntil([] { return openContextMenus().size() == 1; }, 1000));
    // A press outside closes the whole tree.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(900, 600));
    EXPECT_TRUE(openContextMenus().empty());
}

TEST(ContextRing, colourOpacityAndTooltip) {
    struct Case {
        double ratio;
        QColor colour;
        double opacity;
    } cases[] = {
        {0.85, QColor(0xFB, 0x8C, 0x00), 1.0},     {1.2, QColor(0xE5, 0x39, 0x35), 1.0},
        {0.9, QColor(0xE5, 0x39, 0x35), 1.0},      {0.5, currentTheme().scheme.primary, 1.0},
        {0.2, currentTheme().scheme.outline, 1.0}, {0.0, currentTheme().scheme.outline, 0.35},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContextCircularIndicator::ringColor(c.ratio), c.colour) << c.ratio;
        EXPECT_EQ(ContextCircularIndicator::ringOpacity(c.ratio), c.opacity) << c.ratio;
    }
    const struct {
        int tokens;
        const char* text;
    } counts[] = {{0, "0"},         {999, "999"},        {1000, "1K"},    {1500, "1.5K"},
                  {128000, "128K"}, {999999, "1000.0K"}, {1000000, "1M"}, {2500000, "2.5M"}};
    for (const auto& c : counts)
        EXPECT_EQ(ContextCircularIndicator::formatTokens(c.tokens), QString::fromLatin1(c.text)) << c.tokens;
    // 0.0117 is shown as a whole percent, 1%.
    EXPECT_EQ(ContextCircularIndicator::tooltipText(0.0117, 1500, 128000),
              QStringLiteral("上下文已使用 1% (1.5K / 128K)"));
}

TEST_F(WindowTest, contextRingTooltipSitsAboveTheRingInsideTheWindow) {
    // Placement: centred above the ring; pushed in from the window's edges; below when there is
    // no room above.
    const QSize tip(200, 24);
    const QSize win(1000, 700);
    // The ring's centre x is (500 + 515) / 2 = 507, so left = 507 - 100 = 407 and top = 600 - 24 -
    // 6 = 570. At the right edge the tip stops at right() = 991, 8 pixels in. With no room above a
    // ring at y 10, it goes below at 10 + 16 + 6 = 32.
    EXPECT_EQ(ContextCircularIndicator::tooltipRect(tip, QRect(500, 600, 16, 16), win),
              QRect(407, 570, 200, 24));
    EXPECT_EQ(ContextCircularIndicator::tooltipRect(tip, QRect(975, 600, 16, 16), win).right(), 1000 - 8 - 1);
    EXPECT_EQ(ContextCircularIndicator::tooltipRect(tip, QRect(2, 600, 16, 16), win).left(), 8);
    EXPECT_EQ(ContextCircularIndicator::tooltipRect(tip, QRect(500, 10, 16, 16), win).top(), 10 + 16 + 6);

    // A ring at the window's right edge, as in the input card.
    auto* ring = new ContextCircularIndicator(&window);
    ring->move(window.width() - 30, window.height() - 40);
    ring->setUsage(0.5, 64000, 128000);
    ring->show();
    // The ToolTip event is sent directly, so the test does not wait for a hover delay. The ring
    // then shows its own label, which tooltip() returns.
    QHelpEvent help(QEvent::ToolTip, QPoint(8, 8), ring->mapToGlobal(QPoint(8, 8)));
    QCoreApplication::sendEvent(ring, &help);
    QLabel* shown = ring->tooltip();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), QStringLiteral("上下文已使用 50% (64K / 128K)"));
    const QRect ringRect(ring->pos(), ring->size());
    // The label must end above the ring and lie entirely inside the window, even though the ring
    // sits 30 pixels from the right edge.
    EXPECT_LT(shown->geometry().bottom(), ringRect.top());
    EXPECT_TRUE(window.rect().contains(shown->geometry()))
        << shown->geometry().x() << "," << shown->geometry().width();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(ring, &leave);
    EXPECT_FALSE(shown->isVisible());
}

TEST(LoadingDots, dotsPulseInTurn) {
    // Outside its window a dot rests; at the middle of its window it peaks.
    EXPECT_DOUBLE_EQ(MorphingDotsLoading::dotAt(2, 0.1).opacity, 0.4);
    EXPECT_DOUBLE_EQ(MorphingDotsLoading::dotAt(0, 0.9).scale, 1.0);
    const auto peak = MorphingDotsLoading::dotAt(1, 0.2 + 0.25);
    EXPECT_NEAR(peak.opacity, 1.0, 1e-6);
    EXPECT_NEAR(peak.scale, 1.2, 1e-6);
    const auto rising = MorphingDotsLoading::dotAt(0, 0.05);
    EXPECT_GT(rising.opacity, 0.4);
    EXPECT_LT(rising.opacity, 1.0);
    MorphingDotsLoading dots;
    // The widget has a fixed size of 26x6, and its animation runs only while it is shown.
    EXPECT_EQ(dots.size(), QSize(26, 6));
    dots.show();
    EXPECT_TRUE(dots.isRunning());
    dots.hide();
    EXPECT_FALSE(dots.isRunning()); // the animation stops when the dots go
}

// Encodes a solid 40x30 image to PNG in memory, giving the viewer valid image bytes.
QByteArray pngBytes(QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(WindowTest, imageViewerPagesAndKeys) {
    QList<ImageAttachment> images(3);
    images[0].bytes = pngBytes(Qt::red);
    // Bytes that are not an image, so page 2 is broken.
    images[1].bytes = QByteArray("not an image");
    images[2].bytes = pngBytes(Qt::blue);
    showAttachmentPreview(&window, images, 0);
    auto* viewer = window.findChild<ImagePreviewDialog*>();
    ASSERT_TRUE(viewer);
    // The viewer covers the whole window.
    EXPECT_EQ(viewer->geometry(), window.rect());
    EXPECT_EQ(viewer->counterText(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(viewer->canGoPrevious());
    EXPECT_EQ(viewer->hintText(), QStringLiteral("双指缩放 · 左右滑动切换 · 双击关闭"));
    EXPECT_TRUE(viewer->isBroken(1)); // shown as the broken-image placeholder
    // Left on the first page stays there. Three presses of Right from page 1 end on page 3, so
    // paging never wraps.
    QTest::keyClick(viewer, Qt::Key_Left);
    EXPECT_EQ(viewer->currentIndex(), 0);
    QTest::keyClick(viewer, Qt::Key_Right);
    EXPECT_EQ(viewer->counterText(), QStringLiteral("2 / 3"));
    QTest::keyClick(viewer, Qt::Key_Right);
    QTest::keyClick(viewer, Qt::Key_Right);
    EXPECT_EQ(viewer->currentIndex(), 2);
    EXPECT_FALSE(viewer->canGoNext());
    // A QPointer, because closing may delete the viewer. Flushing DeferredDelete removes a
    // deleteLater'd viewer before the next findChild.
    QPointer<ImagePreviewDialog> alive(viewer);
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return alive.isNull() || alive->isHidden(); }, 1000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // With a single image there is no counter, the hint leaves out swiping, and a double-click
    // closes the viewer.
    showAttachmentPreview(&window, images.mid(0, 1), 0);
    viewer = window.findChild<ImagePreviewDialog*>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->counterText(), QString());
    EXPECT_EQ(viewer->hintText(), QStringLiteral("双指缩放 · 双击关闭"));
    alive = viewer;
    QTest::mouseDClick(viewer, Qt::LeftButton, {}, viewer->rect().center());
    EXPECT_TRUE(waitUntil([&] { return alive.isNull() || alive->isHidden(); }, 1000));
}

TEST_F(WindowTest, overlayScrollBarIsThinWidensOnHoverAndScrolls) {
    auto* area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(0, 0, 300, 400);
    auto* content = new QWidget;
    content->resize(280, 4000);
    area->setWidget(content);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyOverlayScrollBars(area);
    // Applying the overlay twice still yields exactly one bar, and none appears for the horizontal
    // direction, whose scrolling is turned off.
    applyOverlayScrollBars(area); // once is enough
    area->show();
    QCoreApplication::processEvents();
    const auto bars = area->findChildren<OverlayScrollBar*>();
    ASSERT_EQ(bars.size(), 1); // none where scrolling was turned off
    OverlayScrollBar* bar = bars.first();
    // The native bar with its arrow buttons never shows; the content gets the whole width.
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    // The native bar is hidden, so the viewport keeps the full 300-pixel width.
    EXPECT_EQ(area->viewport()->width(), 300);
    // The overlay lies along the right edge, over the content.
    EXPECT_EQ(bar->geometry(),
              QRect(300 - OverlayScrollBar::kHitThickness, 0, OverlayScrollBar::kHitThickness, 400));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->thickness(), OverlayScrollBar::kIdleThickness);
    const QRectF thumb = bar->thumbRect();
    // The track is 396 pixels (400 less 2 at each end, so it starts at 2). The visible share is
    // 400 / 4000, giving a thumb of about 39.6 pixels.
    EXPECT_NEAR(thumb.height(), 396.0 * 400 / 4000, 1.5); // the share of the content in view
    EXPECT_NEAR(thumb.top(), 2, 0.5);

    // Scrolling the view moves the thumb and shows it for a while.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_TRUE(bar->showing());
    EXPECT_NEAR(bar->thumbRect().bottom(), 398, 0.5);
    EXPECT_TRUE(waitUntil([&] { return !bar->showing(); }, 3000)) << "the thumb stays after scrolling";

    // Under the pointer it widens; dragging the thumb scrolls the view.
    QEnterEvent enter(QPointF(6, 200), QPointF(6, 200), bar->mapToGlobal(QPointF(6, 200)));
    QCoreApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(waitUntil([&] { return bar->thickness() == OverlayScrollBar::kHoverThickness; }, 1000));
    EXPECT_TRUE(bar->showing());
    const QPoint grab = bar->thumbRect().center().toPoint();
    // Dragging the thumb 1000 pixels up, far past the top, clamps the view at 0.
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, QPoint(grab.x(), grab.y() - 1000));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(grab.x(), grab.y() - 1000));
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    // A press on the track below the thumb moves one page.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(6, 390));
    EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->pageStep());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    EXPECT_TRUE(waitUntil([&] { return bar->thickness() == OverlayScrollBar::kIdleThickness; }, 1000));

    // Nothing to scroll: no bar.
    content->resize(280, 100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
}

TEST(LinkPolicy, onlyWebAndMailLinksOpen) {
    const struct {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://example.com/a?b=c", true},
        {"http://example.com", true},
        {"mailto:someone@example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ms-settings:privacy", false},
        {"smb://server/share", false},
        {"relative/path", false},
        {"http://", false},
    };
    // Only http, https and mailto links are openable, with the scheme matched case-insensitively.
    // An http link without a host is refused, as are other schemes and relative paths. openLink
    // returns false for a string that is not a URI.
    for (const auto& c : cases)
        EXPECT_EQ(isOpenableLink(QUrl(QString::fromLatin1(c.url), QUrl::StrictMode)), c.openable) << c.url;
    EXPECT_FALSE(openLink(QStringLiteral("not a uri at all ::")));
}

} // namespace
} // namespace quenda

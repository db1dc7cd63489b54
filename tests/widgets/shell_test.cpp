// The application shell: window options, the title bar, the page transition, dialogs and themes.

#include "app/app_locale.h"
#include "app/my_app.h"
#include "app/scale_page_transitions_builder.h"
#include "app/window_button.h"
#include "app/window_edge_resizer.h"
#include "app/windows_title_bar.h"
#include "controllers/settings_provider.h"
#include "support/wait.h"
#include "widgets/navigation/navigator.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <QFontDatabase>
#include <QTest>
#include <gtest/gtest.h>

namespace quenda {
namespace {

using test::spin;
using test::waitUntil;

TEST(ScalePageTransition, transformsAtKeyPoints) {
    // Each case gives the page's own entry progress (animation) and the progress of a page pushed
    // over it (secondary), with the opacity and scale that buildTransitions must return for that
    // pair.
    struct Case {
        double animation, secondary, opacity, scale;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.9},  // entering page at its start: invisible, 90 %
        {1.0, 0.0, 1.0, 1.0},  // settled page
        {1.0, 1.0, 0.9, 1.01}, // page beneath a new one: dimmed, swollen by 1 %
    };
    for (const Case& c : cases) {
        // buildTransitions is called statically with plain numbers, so the curve maths is checked
        // without any window; the 1e-6 tolerance absorbs floating-point rounding of the eased
        // values.
        const PageTransform t = ScalePageTransitionsBuilder::buildTransitions(c.animation, c.secondary);
        // Streaming both inputs into the failure message names the failing case, since the loop
        // otherwise reports only the expected and actual values.
        EXPECT_NEAR(t.opacity, c.opacity, 1e-6) << c.animation << "," << c.secondary;
        EXPECT_NEAR(t.scale, c.scale, 1e-6) << c.animation << "," << c.secondary;
    }
    // Curves: ease-out opacity is ahead of linear at the midpoint; ease-out-cubic scale too.
    const PageTransform mid = ScalePageTransitionsBuilder::buildTransitions(0.5, 0.0);
    // A linear opacity would be exactly 0.5 at the midpoint, so anything above it shows the easing
    // runs ahead early.
    EXPECT_GT(mid.opacity, 0.5);
    // Scale runs from 0.9 to 1.0, so linear scaling would give 0.95 at 0.5; above 0.95 shows the
    // cubic ease-out, and below 1.0 shows the page has not settled yet.
    EXPECT_GT(mid.scale, 0.95);
    EXPECT_LT(mid.scale, 1.0);
}

// Builds the real main window with no settings provider and an empty home page, shown before each
// test so that geometry and focus are live.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Passing nullptr runs the shell without settings, unlike the ThemeModes tests, which
        // build MyApp over a SettingsProvider in a temporary folder.
        app = std::make_unique<MyApp>(nullptr);
        // prepareWindow runs before setHome and show, the same order every fixture in these tests
        // uses.
        app->prepareWindow();
        auto* home = new QWidget;
        app->setHome(home);
        app->show();
        // Lets the show and layout events be delivered before a test reads sizes, positions or
        // visibility.
        QCoreApplication::processEvents();
    }
    // The unique_ptr destroys the window when the fixture is torn down, so no window outlives its
    // test.
    std::unique_ptr<MyApp> app;
};

TEST_F(ShellTest, windowOptions) {
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Quenda"));
    EXPECT_EQ(app->size(), QSize(1000, 700));
    EXPECT_EQ(app->minimumSize(), QSize(480, 600));
    // The window has no platform frame and a translucent background, so the 30-pixel title bar
    // checked below is the only bar it has.
    EXPECT_TRUE(app->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(app->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(app->titleBar()->height(), 30);
    EXPECT_TRUE(app->titleBar()->hasAppIcon());
    EXPECT_TRUE(AppFonts::iconFontLoaded());
    // QFontInfo reports the family actually resolved, so this fails if the icon font did not load
    // and a fallback family was substituted.
    EXPECT_EQ(QFontInfo(AppFonts::icon(14)).family(), QStringLiteral("Material Icons"));
}

TEST_F(ShellTest, maximiseStateSwitchesTheMiddleButton) {
    WindowsTitleBar* bar = app->titleBar();
    EXPECT_FALSE(bar->isMaximized());
    // When restored, the middle button shows a 14-pixel glyph; when maximised it switches to a
    // smaller 10-pixel glyph.
    EXPECT_EQ(bar->maximizeButton()->iconSize(), 14);
    // By the maximise button.
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    // The window state changes through events, so the bar is polled rather than read right after
    // the click.
    ASSERT_TRUE(waitUntil([&] { return bar->isMaximized(); }));
    EXPECT_EQ(bar->maximizeButton()->icon(), icons::filterNone);
    EXPECT_EQ(bar->maximizeButton()->iconSize(), 10);
    // Restored by the same button.
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !bar->isMaximized(); }));
    EXPECT_EQ(bar->maximizeButton()->icon(), icons::cropSquare);
    EXPECT_EQ(bar->maximizeButton()->iconSize(), 14);
    // By any other means (the platform's shortcut ends in the same state change).
    app->showMaximized();
    ASSERT_TRUE(waitUntil([&] { return bar->isMaximized(); }));
    app->showNormal();
    ASSERT_TRUE(waitUntil([&] { return !bar->isMaximized(); }));
    // A double click on the bar maximises.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 15));
    ASSERT_TRUE(waitUntil([&] { return bar->isMaximized(); }));
}

TEST_F(ShellTest, buttonHoverLooks) {
    WindowsTitleBar* bar = app->titleBar();
    // The expected colours are taken from whichever theme is current, so the test does not depend
    // on the light or dark mode.
    const QColor onSurface = currentTheme().scheme.onSurface;
    struct Case {
        WindowButton* button;
        QColor background;
        // The close button turns red with a white icon on hover, while minimise and maximise get
        // an 8 % tint of onSurface and keep the onSurface icon.
        QColor icon;
    } cases[] = {
        {bar->closeButton(), QColor(0xE8, 0x11, 0x23), Qt::white},
        {bar->minimizeButton(), AppTheme::alpha(onSurface, 0.08), onSurface},
        {bar->maximizeButton(), AppTheme::alpha(onSurface, 0.08), onSurface},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.button->backgroundColor(), QColor(Qt::transparent));
        EXPECT_EQ(c.button->size(), QSize(47, 29));
        // Enter and leave are sent straight to the button, synchronously, so its colours can be
        // read immediately without moving a real pointer.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(c.button, &enter);
        EXPECT_EQ(c.button->backgroundColor(), c.background);
        EXPECT_EQ(c.button->iconColor(), c.icon);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(c.button, &leave);
        // After leaving, only the icon colour is rechecked; for the close button this shows its
        // white icon reverts to onSurface.
        EXPECT_EQ(c.button->iconColor(), onSurface);
    }
}

TEST_F(ShellTest, pushedPageGrowsWhileThePageBeneathDims) {
    Navigator* nav = app->navigator();
    auto* page = new QWidget;
    nav->push(page);
    // push starts the transition at once, so the navigator reports it is animating before any
    // event is processed.
    ASSERT_TRUE(nav->isAnimating());
    // Waits up to 2 s for a frame in mid-flight, with opacity strictly between 0.2 and 0.95, so
    // the transforms are read while both pages are still moving.
    ASSERT_TRUE(waitUntil(
        [&] { return nav->topTransform().opacity > 0.2 && nav->topTransform().opacity < 0.95; }, 2000));
    // The entering page is inside the 0.9 to 1.0 range that buildTransitions gives for a page
    // coming in, while the page beneath has grown past 1.0 and dimmed.
    EXPECT_GT(nav->topTransform().scale, 0.9);
    EXPECT_LT(nav->topTransform().scale, 1.0);
    EXPECT_GT(nav->beneathTransform().scale, 1.0);
    EXPECT_LT(nav->beneathTransform().opacity, 1.0);
    nav->transitionAnimation()->resume();
    ASSERT_TRUE(waitUntil([&] { return !nav->isAnimating(); }));
    EXPECT_TRUE(page->isVisible());
    // A depth of two means the home page plus the pushed page.
    EXPECT_EQ(nav->depth(), 2);
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return !nav->isAnimating(); }));
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(ShellTest, edgesResizeTheFramelessWindow) {
    WindowEdgeResizer* resizer = app->edgeResizer();
    // The window is 1000 by 700. Points within a few pixels of a border map to that edge, corners
    // combine two edges, and the middle maps to none; for example, x = 997 is within reach of the
    // right border at 1000.
    const struct {
        QPoint pos;
        Qt::Edges edges;
    } cases[] = {
        {{2, 300}, Qt::LeftEdge},
        {{997, 300}, Qt::RightEdge},
        {{500, 698}, Qt::BottomEdge},
        {{998, 699}, Qt::RightEdge | Qt::BottomEdge},
        {{1, 1}, Qt::LeftEdge | Qt::TopEdge},
        {{500, 300}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resizer->edgesAt(c.pos), c.edges) << c.pos.x() << "," << c.pos.y();
    // Dragging the bottom-right corner (the offscreen platform cannot resize for us, so the
    // window follows the pointer itself), never below the minimum size.
    QWidget* under = app->childAt(997, 697);
    ASSERT_TRUE(under);
    // Converts the window-space point into the child's own coordinates for QTest.
    const QPoint start = under->mapFrom(app.get(), QPoint(997, 697));
    QTest::mousePress(under, Qt::LeftButton, {}, start);
    // The global position is the press point (997, 697) moved by (60, 40), so the window grows
    // from 1000×700 to 1060×740.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(60, 40)),
                     QPointF(app->mapToGlobal(QPoint(1057, 737))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(under, &move);
    EXPECT_EQ(app->size(), QSize(1060, 740));
    // The pointer is sent far above and left of the window, which would give a negative size; the
    // window stops at its 480×600 minimum instead.
    QMouseEvent shrink(QEvent::MouseMove, QPointF(start),
                       QPointF(app->mapToGlobal(QPoint(0, 0)) - QPoint(900, 900)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(under, &shrink);
    EXPECT_EQ(app->size(), QSize(480, 600));
    QTest::mouseRelease(under, Qt::LeftButton, {}, start);
    // Maximised windows have no resize edges.
    app->showMaximized();
    ASSERT_TRUE(waitUntil([&] { return app->isMaximized(); }));
    EXPECT_EQ(resizer->edgesAt(QPoint(1, 1)), Qt::Edges());
}

TEST_F(ShellTest, draggingTheTitleBarMovesTheWindow) {
    WindowsTitleBar* bar = app->titleBar();
    const QPoint before = app->pos();
    // The grip is the bar's centre at half its height, in bar coordinates.
    const QPoint grip(bar->width() / 2, 15);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    // The move carries a global position offset by (40, 25) from the grip, and the window must
    // move by exactly that delta.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(40, 25)),
                     QPointF(bar->mapToGlobal(grip + QPoint(40, 25))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(40, 25));
    EXPECT_EQ(app->pos(), before + QPoint(40, 25));
}

TEST(AppLocale, chineseUnlessTheSystemSpeaksEnglish) {
    // Chinese is kept, any English system resolves to en_US whatever its region (the UK here), and
    // any other language, such as German, falls back to zh_CN.
    EXPECT_EQ(resolveAppLocale(QLocale(QLocale::Chinese, QLocale::China)).name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(resolveAppLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)).name(),
              QStringLiteral("en_US"));
    EXPECT_EQ(resolveAppLocale(QLocale(QLocale::German, QLocale::Germany)).name(), QStringLiteral("zh_CN"));
}

TEST_F(ShellTest, dialogsOpenBelowTheTitleBar) {
    auto* dialog = new QWidget;
    dialog->resize(300, 200);
    app->navigator()->showDialog(dialog);
    QCoreApplication::processEvents();
    // The dialog's parent is the widget that holds it inside the window, so its top is mapped into
    // window coordinates and must not cover the title bar.
    const QPoint top = dialog->parentWidget()->mapTo(app.get(), QPoint(0, 0));
    EXPECT_GE(top.y(), app->titleBar()->height());
    EXPECT_TRUE(app->titleBar()->isVisible());
    dialog->close();
}

TEST(ThemeModes, themeChangeRecoloursWithACrossFade) {
    // The settings file lives in a temporary folder that is removed when the test ends.
    QTemporaryDir dir;
    auto settings =
        SettingsProvider::create(dir.path(), ConfigCrypto(QByteArray("quenda-test-key-0123456789abcdef")));
    // Light is chosen before MyApp is built, so the window starts light and the later switch is a
    // real change.
    settings->setThemeMode(ThemeMode::light);
    MyApp app(settings.get());
    app.prepareWindow();
    app.setHome(new QWidget);
    app.show();
    EXPECT_FALSE(currentTheme().dark);
    // The title bar is grabbed before the switch so its divider colour can be compared after the
    // fade.
    const QImage before = app.titleBar()->grab().toImage();
    settings->setThemeMode(ThemeMode::dark);
    // currentTheme changes as soon as the mode is set; only the on-screen cross-fade runs
    // afterwards, for up to 2 s.
    EXPECT_TRUE(currentTheme().dark);
    EXPECT_TRUE(app.isThemeFading());
    ASSERT_TRUE(waitUntil([&] { return !app.isThemeFading(); }, 2000));
    const QImage after = app.titleBar()->grab().toImage();
    // The title bar's divider follows the theme.
    EXPECT_EQ(before.pixelColor(5, 29), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(after.pixelColor(5, 29), QColor(0x3A, 0x3A, 0x3A));
    EXPECT_EQ(after.pixelColor(200, 10), AppTheme::darkTheme().scheme.surface);
    // currentTheme is global, so the test goes back to light to keep the dark theme from leaking
    // into later tests.
    settings->setThemeMode(ThemeMode::light);
    EXPECT_FALSE(currentTheme().dark);
}

TEST(ThemeModes, systemFollowsThePlatformNotTheAppsOwnPalette) {
    QTemporaryDir dir;
    auto settings =
        SettingsProvider::create(dir.path(), ConfigCrypto(QByteArray("quenda-test-key-0123456789abcdef")));
    // The test platform's own colours are light. The app has painted itself dark; "system" must
    // still read the platform's choice, not the dark palette the app put in place.
    settings->setThemeMode(ThemeMode::dark);
    MyApp app(settings.get());
    ASSERT_TRUE(currentTheme().dark);
    // A window colour lightness below 128 confirms the application palette really is dark before
    // the platform is asked.
    ASSERT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
    // platformPrefersDark is static and must still answer light here, even though the app's own
    // palette is dark.
    EXPECT_FALSE(MyApp::platformPrefersDark());
    settings->setThemeMode(ThemeMode::system);
    EXPECT_FALSE(currentTheme().dark);
    // Reading the platform leaves the app's palette as it was.
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), AppTheme::light().pageBackground);
}

TEST_F(ShellTest, focusReturnsToThePageBeneathWhenAPageIsPopped) {
    auto* home = app->navigator()->top();
    auto* field = new QLineEdit(home);
    field->show();
    // Activating the window lets keyboard focus land in it; without this, setFocus may not give
    // the field focus.
    app->activateWindow();
    field->setFocus();
    QCoreApplication::processEvents();
    // Focus arrives through activation events, so it is polled for up to 2 s.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, 2000));
    // The same push, focus and pop round runs once as an overlay and once as a normal page.
    for (const bool overlay : {true, false}) {
        auto* page = new QLineEdit;
        if (overlay)
            app->navigator()->pushOverlay(page, 50);
        else
            app->navigator()->push(page);
        page->setFocus();
        ASSERT_TRUE(waitUntil([&] { return !app->navigator()->isAnimating(); }, 2000));
        EXPECT_TRUE(page->hasFocus());
        app->navigator()->pop();
        ASSERT_TRUE(waitUntil([&] { return !app->navigator()->isAnimating(); }, 2000));
        EXPECT_TRUE(field->hasFocus()) << "overlay " << overlay;
        // Typing goes to whatever widget holds focus, so if focus went elsewhere the character
        // misses the field; two rounds should leave exactly "xx".
        if (QWidget* focused = QApplication::focusWidget())
            QTest::keyClicks(focused, "x");
    }
    EXPECT_EQ(field->text(), "xx"); // typing reaches the page beneath
}

} // namespace
} // namespace quenda

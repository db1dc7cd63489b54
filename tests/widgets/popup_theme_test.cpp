// Popups and form controls in both themes, in the real window: the shared menu and the
// quick-input card are frosted glass (what lies behind shows through blurred and tinted, never
// sharp, and the card stays light in the light theme and dark in the dark one); Qt's own menus and
// drop-down lists are opaque; the skill import dialog's choices are drawn in the theme's colours
// rather than Qt's defaults.

#include "ui_fixture.h"

#include "widgets/chat/quick_input_overlay.h"
#include "widgets/shared/context_menu.h"
#include "widgets/skills/skill_install_dialog.h"
#include "widgets/theme/app_theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyleOptionButton>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quenda::test {
namespace {

// How far apart two colours are, channel by channel.
int colourDistance(const QColor& a, const QColor& b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class PopupTheme : public UiFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        dark = QString::fromLatin1(GetParam()) == QLatin1String("dark");
        settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        spin(50);
        ASSERT_EQ(currentTheme().dark, dark);
        // Bright content over the whole window, under every popup.
        vivid = new QWidget(app.get());
        vivid->setAutoFillBackground(true);
        QPalette palette = vivid->palette();
        palette.setColor(QPalette::Window, QColor(255, 0, 255));
        vivid->setPalette(palette);
        vivid->setGeometry(app->rect());
        vivid->show();
        vivid->raise();
        spin(30);
    }
    void TearDown() override {
        dismissContextMenu();
        UiFixture::TearDown();
    }

    bool dark = false;
    QWidget* vivid = nullptr;
};

// What a frosted card shows over one background: a row of pixels inside it.
using Row = std::vector<QColor>;

TEST_P(PopupTheme, appMenusAndTheQuickInputCardAreFrostedGlass) {
    auto setBackground = [&](const QBrush& brush) {
        QPalette palette = vivid->palette();
        palette.setBrush(QPalette::Window, brush);
        vivid->setPalette(palette);
        vivid->update();
        spin(20);
    };
    auto rowAt = [&](const QImage& shot, QPoint at) {
        Row row;
        for (int x = 0; x < 12; ++x)
            row.push_back(shot.pixelColor(at + QPoint(x, 0)));
        return row;
    };
    // The shared popup menu, opened over the background: a row just inside its card (8 pixels of
    // shadow), in the space above the first entry.
    auto menuRow = [&] {
        showContextMenu(app.get(),
                        {ContextMenuItem(QStringLiteral("编辑")), ContextMenuItem(QStringLiteral("删除"))},
                        app->mapToGlobal(QPoint(200, 200)));
        const std::vector<QWidget*> menus = openContextMenus();
        EXPECT_EQ(menus.size(), 1u);
        spin(30);
        const Row row = menus.empty()
                            ? Row(12, QColor())
                            : rowAt(app->grab().toImage(),
                                    menus[0]->mapTo(app.get(), QPoint(menus[0]->width() / 2 - 6, 10)));
        dismissContextMenu();
        spin(20);
        return row;
    };
    // The quick-input card that "/" opens above the input box: a row at its left middle.
    auto cardRow = [&] {
        vivid->lower();
        type(QStringLiteral("/"));
        QuickInputOverlay* overlay = panel().quickInputOverlay();
        EXPECT_TRUE(overlay);
        if (!overlay)
            return Row(12, QColor());
        vivid->raise();
        overlay->raise();
        overlay->update();
        spin(30);
        const QRect card = overlay->cardRect();
        const Row row = rowAt(app->grab().toImage(),
                              overlay->mapTo(app.get(), QPoint(card.left() + 2, card.center().y())));
        box().clear(); // a changed text closes the card
        spin(30);
        EXPECT_FALSE(panel().quickInputOverlay());
        return row;
    };
    QImage stripes(2, 1, QImage::Format_RGB32); // one-pixel black and white stripes
    stripes.setPixelColor(0, 0, Qt::black);
    stripes.setPixelColor(1, 0, Qt::white);
    for (const auto& [what, rowOf] :
         {std::pair<const char*, std::function<Row()>>{"menu", menuRow},
          std::pair<const char*, std::function<Row()>>{"quick-input card", cardRow}}) {
        setBackground(QColor(255, 0, 255));
        const Row overMagenta = rowOf();
        setBackground(QColor(0, 200, 0));
        const Row overGreen = rowOf();
        setBackground(QBrush(stripes));
        const Row overStripes = rowOf();
        // Translucent: what lies behind tints the card.
        EXPECT_GT(colourDistance(overMagenta[0], overGreen[0]), 10) << what;
        // Blurred: sharp stripes behind come through as an even tone.
        for (size_t x = 1; x < overStripes.size(); ++x)
            EXPECT_LE(colourDistance(overStripes[x], overStripes[x - 1]), 16) << what << " at " << x;
        // Readable: the theme's card lightness over any background.
        for (const Row* row : {&overMagenta, &overGreen, &overStripes}) {
            if (dark)
                EXPECT_LT((*row)[0].lightness(), 120) << what << " " << (*row)[0].name().toStdString();
            else
                EXPECT_GT((*row)[0].lightness(), 190) << what << " " << (*row)[0].name().toStdString();
        }
    }
}

// Qt's own popups: a text field's edit menu and a combo box's list.
TEST_P(PopupTheme, qtMenusAndDropDownListsAreOpaqueAndThemed) {
    const QColor surface = currentTheme().popupSurface();
    auto* field = new QLineEdit(app.get());
    field->setText(QStringLiteral("text"));
    field->show();
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    menu->popup(app->mapToGlobal(QPoint(200, 200)));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    const QImage menuShot = menu->grab().toImage();
    // Beside the entries, away from the border and the texts.
    const QColor besideEntries = menuShot.pixelColor(3, menuShot.height() / 2);
    EXPECT_EQ(besideEntries.alpha(), 255);
    EXPECT_LE(colourDistance(besideEntries, surface), 12)
        << besideEntries.name().toStdString() << " vs " << surface.name().toStdString();
    // The entries' text contrasts with the surface.
    EXPECT_GT(std::abs(menu->palette().color(QPalette::Text).lightness() - surface.lightness()), 120);
    menu->hide();

    bool ran = false;
    SkillInstallDialog* dialog =
        showSkillInstallDialog(screen, false, [&](SkillInstallScope, SkillConflictStrategy) { ran = true; });
    ASSERT_TRUE(dialog);
    QComboBox* combo = dialog->strategyChoice();
    combo->showPopup();
    QWidget* list = combo->view()->window();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    spin(100);
    const QImage listShot = list->grab().toImage();
    const QColor listBackground = listShot.pixelColor(listShot.width() - 6, listShot.height() - 3);
    EXPECT_EQ(listBackground.alpha(), 255);
    EXPECT_LE(colourDistance(listBackground, surface), 8)
        << listBackground.name().toStdString() << " vs " << surface.name().toStdString();
    combo->hidePopup();
    dialog->close();
    EXPECT_FALSE(ran);
}

// The import dialog's choices: the chosen round mark is filled with the primary colour, the other
// is empty, and the drop-down field shows the dialog's surface through its faint fill (not Qt's
// grey button) with its text in the theme's text colour.
TEST_P(PopupTheme, skillImportChoicesFollowTheTheme) {
    const MaterialScheme& s = currentTheme().scheme;
    vivid->hide();
    SkillInstallDialog* dialog = showSkillInstallDialog(screen, true, [](auto, auto) {});
    ASSERT_TRUE(dialog);
    spin(50);
    saveShot(QStringLiteral("skill_install_dialog_") + QString::fromLatin1(GetParam()));
    const QImage shot = dialog->grab().toImage();
    const QColor dialogSurface = shot.pixelColor(dialog->width() / 2, 6);

    for (QRadioButton* radio : {dialog->globalChoice(), dialog->projectChoice()}) {
        ASSERT_TRUE(radio);
        QStyleOptionButton option;
        option.initFrom(radio);
        const QRect mark = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
        const QPoint centre = radio->mapTo(dialog, mark.center());
        const QColor painted = shot.pixelColor(centre);
        if (radio->isChecked())
            EXPECT_LE(colourDistance(painted, s.primary), 16) << painted.name().toStdString();
        else
            EXPECT_LE(colourDistance(painted, dialogSurface), 16) << painted.name().toStdString();
        EXPECT_EQ(radio->palette().color(QPalette::WindowText), s.onSurface);
    }

    QComboBox* combo = dialog->strategyChoice();
    const QColor field = shot.pixelColor(combo->mapTo(dialog, QPoint(4, combo->height() / 2)));
    EXPECT_LE(colourDistance(field, dialogSurface), 12)
        << field.name().toStdString() << " vs " << dialogSurface.name().toStdString();
    EXPECT_EQ(combo->palette().color(QPalette::ButtonText), s.onSurface);
    dialog->close();
}

INSTANTIATE_TEST_SUITE_P(Themes, PopupTheme, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace quenda::test

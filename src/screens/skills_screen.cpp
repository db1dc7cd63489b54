/*
 * Shows the skill provider's skills and broken skills as a grid of cards under a fixed header with
 * back, import and refresh buttons. The constructor builds the widgets and connects the provider's
 * changed signal to refresh. Refresh resizes the card list to the provider's counts, fills each
 * card, chooses between spinner, empty label and scroll area, then calls relayout to place
 * everything. Import runs menu, install dialog, picker, then an asynchronous import guarded by
 * _importing; deletion runs card menu, confirmation, then an asynchronous delete, and both report
 * by toast only while the screen still exists.
 */
#include "screens/skills_screen.h"

#include "controllers/skill_provider.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/morphing_dots_loading.h"
#include "widgets/shared/toast.h"
#include "widgets/skills/skill_card.h"
#include "widgets/skills/skill_install_dialog.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace quenda {

namespace {

// Horizontal inset of the grid on both sides, so the usable width is the body width minus 32.
constexpr int kSideMargin = 16;
// Gap above the first row; heightFor counts it twice, once as the bottom margin.
constexpr int kTopMargin = 12;
// Gap between neighbouring cards across and down; with 3 columns, two gaps are subtracted before
// the width is divided.
constexpr int kSpacing = 10;
// Card width over card height: a 220-pixel-wide card is 100 pixels high.
constexpr double kAspectRatio = 2.2;
// Glyph codes given to IconButton and to the menu item in place of an icons:: constant.
constexpr char16_t kRefreshIcon = 0xe5d5;
constexpr char16_t kFolderZipIcon = 0xeb2c;

// Styles an 8-pixel transparent vertical bar whose handle is the scheme's onSurfaceVariant at 35%
// opacity, with the arrow buttons collapsed to zero height; the theme is read here, and the
// constructor is the only caller.
QString scrollBarStyle() {
    const MaterialScheme& s = currentTheme().scheme;
    return QStringLiteral(
               "QScrollArea { background: transparent; }"
               "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 0; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 28px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(AppTheme::alpha(s.onSurfaceVariant, 0.35).name(QColor::HexArgb));
}

} // namespace

// Bands are tested from the widest down, and the caller passes the whole screen width rather than
// the body minus margins: a 1120-pixel screen gets 3 columns, 1099 gets 2.
int SkillsScreen::columnsFor(int width) {
    if (width >= 1400)
        return 4;
    if (width >= 1100)
        return 3;
    if (width >= 650)
        return 2;
    return 1;
}

// Header widgets are children of the screen and placed by relayout; the cards live in _grid, which
// the scroll area holds.
SkillsScreen::SkillsScreen(SkillProvider& skills, QWidget* parent) : QWidget(parent), _skills(skills) {
    _back = new IconButton(icons::arrowBack, 22, this);
    _back->setToolTip(QStringLiteral("返回"));
    _import = new IconButton(icons::fileDownload, 22, this);
    _import->setToolTip(QStringLiteral("导入技能"));
    _refresh = new IconButton(kRefreshIcon, 22, this);
    _refresh->setToolTip(QStringLiteral("刷新"));

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // _grid keeps the size relayout gives it instead of following the viewport, so relayout's
    // height estimate decides whether the content scrolls.
    _scroll->setWidgetResizable(false);
    _grid = new QWidget;
    _scroll->setWidget(_grid);
    // Lets the background painted in paintEvent show behind the cards.
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(scrollBarStyle());
    _spinner = new MorphingDotsLoading(this);
    _empty = new QLabel(QStringLiteral("暂无技能"), this);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setFont(AppFonts::text(14));

    // With no navigator above the screen, the back button does nothing.
    connect(_back, &IconButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pop();
    });
    connect(_import, &IconButton::clicked, this, &SkillsScreen::openImportMenu);
    // Only asks the provider to reload; the grid changes once the provider emits changed.
    connect(_refresh, &IconButton::clicked, this, [this] { _skills.loadSkills(); });
    connect(&_skills, &SkillProvider::changed, this, &SkillsScreen::refresh);
    // Fills the screen from whatever the provider already holds, so an earlier load shows its
    // cards without waiting for a signal.
    refresh();
}

int SkillsScreen::columns() const {
    return columnsFor(width());
}

bool SkillsScreen::isSpinnerShown() const {
    return !_spinner->isHidden();
}

bool SkillsScreen::isEmptyTextShown() const {
    return !_empty->isHidden();
}

void SkillsScreen::showEvent(QShowEvent*) {
    // After the first frame: load the skills when nobody has yet.
    if (_loadAsked)
        return;
    // Set before posting, so later show events do not post again: loading is asked at most once
    // per screen.
    _loadAsked = true;
    QPointer<SkillsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        // Skips the load when the provider reports it is already loaded.
        if (self && !self->_skills.isLoaded())
            self->_skills.loadSkills();
    });
}

// Cards are reused: only the difference in count is created or deleted, then every card is
// refilled in order, skills first and broken ones after. With 3 skills and 1 broken, cards 0 to 2
// get setSkill and card 3 gets setBroken.
void SkillsScreen::refresh() {
    const QList<SkillMeta> skills = _skills.skills();
    const QList<BrokenSkill> broken = _skills.brokenSkills();
    const qsizetype count = skills.size() + broken.size();
    // Removing from the end keeps the indexes of the remaining cards.
    while (_cards.size() > count)
        delete _cards.takeLast();
    while (_cards.size() < count) {
        auto* card = new SkillCard(_grid);
        // Connections are made once per card and forward by name or card pointer, so they stay
        // valid whatever a reused card shows next.
        connect(card, &SkillCard::toggleRequested, this,
                [this](const QString& name) { _skills.toggleSkill(name); });
        connect(card, &SkillCard::menuRequested, this,
                [this, card](QPoint position) { openCardMenu(card, position); });
        // Children added to a widget that is already visible start hidden, so each new card is
        // shown explicitly.
        card->show();
        _cards.append(card);
    }
    for (qsizetype i = 0; i < skills.size(); ++i)
        _cards[i]->setSkill(skills[i], _skills.isEnabled(skills[i].name));
    for (qsizetype i = 0; i < broken.size(); ++i)
        _cards[skills.size() + i]->setBroken(broken[i]);

    // One body widget at a time: the spinner until loaded, then the empty label for zero cards,
    // otherwise the scroll area.
    const bool loaded = _skills.isLoaded();
    _spinner->setVisible(!loaded);
    _empty->setVisible(loaded && count == 0);
    _scroll->setVisible(loaded && count > 0);
    // The empty label's colour is re-read from the current theme on each refresh.
    QPalette palette = _empty->palette();
    palette.setColor(QPalette::WindowText, currentTheme().scheme.outline);
    _empty->setPalette(palette);
    relayout();
}

// Back sits 8 pixels from the left, refresh 8 from the right and import 4 to its left, all centred
// in the header; the body below goes to the scroll area and empty label, and the spinner is
// centred in it.
void SkillsScreen::relayout() {
    const int bar = kHeaderHeight;
    _back->move(8, (bar - _back->height()) / 2);
    _refresh->move(width() - 8 - _refresh->width(), (bar - _refresh->height()) / 2);
    _import->move(_refresh->x() - 4 - _import->width(), (bar - _import->height()) / 2);
    // Clamped at zero, so a screen shorter than the header gets an empty body rather than a
    // negative height.
    const QRect body(0, bar, width(), std::max(0, height() - bar));
    _scroll->setGeometry(body);
    _empty->setGeometry(body);
    _spinner->move(body.center().x() - _spinner->width() / 2, body.center().y() - _spinner->height() / 2);

    const int cols = columns();
    // Rows rounded up: 5 cards in 2 columns need 3 rows.
    const int rowsGuess = (static_cast<int>(_cards.size()) + cols - 1) / cols;
    // The scroll bar takes its 8 pixels only when the cards do not fit.
    auto heightFor = [&](int available) {
        // With 800 pixels and 2 columns, each card is 395 wide and 179 high, so 3 rows need 24 + 3
        // × 189 = 591; every row adds a spacing, the last one too.
        const double cardWidth = (available - kSpacing * (cols - 1)) / static_cast<double>(cols);
        return kTopMargin * 2 + rowsGuess * (static_cast<int>(cardWidth / kAspectRatio) + kSpacing);
    };
    int available = std::max(0, body.width() - 2 * kSideMargin);
    // The first estimate uses the width without a bar; only when that overflows does the width
    // lose the bar's 8 pixels, which also makes the cards shorter before the grid height is
    // recomputed.
    const bool scrolls = heightFor(available) > body.height();
    if (scrolls)
        available = std::max(0, available - 8);
    const double cardWidth = (available - kSpacing * (cols - 1)) / static_cast<double>(cols);
    const int cardHeight = static_cast<int>(cardWidth / kAspectRatio);
    for (qsizetype i = 0; i < _cards.size(); ++i) {
        const int row = static_cast<int>(i) / cols;
        const int col = static_cast<int>(i) % cols;
        // Each x is rounded only after adding whole fractional widths, so rounding does not pile
        // up: column 1 of 395-pixel cards starts at 16 + 405 = 421.
        _cards[i]->setGeometry(kSideMargin + static_cast<int>(col * (cardWidth + kSpacing)),
                               kTopMargin + row * (cardHeight + kSpacing), static_cast<int>(cardWidth),
                               cardHeight);
    }
    // The grid loses 8 pixels of width only when it scrolls, matching the viewport beside the bar.
    _grid->resize(body.width() - (scrolls ? 8 : 0), heightFor(available));
}

void SkillsScreen::resizeEvent(QResizeEvent*) {
    // A resize may cross a column breakpoint, so the full layout runs every time.
    relayout();
}

// Paints the page background, a one-pixel divider on the header's last row and the centred bold
// title; the child widgets draw over it.
void SkillsScreen::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const MaterialScheme& s = theme.scheme;
    QPainter p(this);
    p.fillRect(rect(), theme.pageBackground);
    p.fillRect(QRect(0, kHeaderHeight - 1, width(), 1), AppTheme::alpha(s.outlineVariant, 0.6));
    p.setFont(AppFonts::text(18, QFont::Bold));
    p.setPen(s.onSurface);
    p.drawText(QRect(0, 0, width(), kHeaderHeight), Qt::AlignCenter, QStringLiteral("Skills 管理"));
}

// No menu while an import runs; it opens in global coordinates just below the import button's
// bottom-left corner.
void SkillsScreen::openImportMenu() {
    if (_importing)
        return;
    std::vector<ContextMenuEntry> entries;
    entries.push_back(ContextMenuItem(
        QStringLiteral("从文件导入（.zip / .skill）"), [this] { importFromPackage(); }, std::nullopt,
        kFolderZipIcon));
    entries.push_back(ContextMenuItem(
        QStringLiteral("从文件夹导入（单个 Skill 文件夹）"), [this] { importFromFolder(); }, std::nullopt,
        icons::folder));
    showContextMenu(this, entries, _import->mapToGlobal(QPoint(0, _import->height())));
}

void SkillsScreen::importFromFolder() {
    startImport(false);
}

void SkillsScreen::importFromPackage() {
    startImport(true);
}

// The dialog learns whether a workspace path is set and returns scope and conflict strategy; the
// path is asked for after that. A picker set for tests replaces the system dialog, and an empty
// path ends the flow without importing.
void SkillsScreen::startImport(bool package) {
    if (_importing)
        return;
    QPointer<SkillsScreen> self(this);
    showSkillInstallDialog(
        this, !_skills.workspacePath().isEmpty(),
        [self, package](SkillInstallScope scope, SkillConflictStrategy strategy) {
            // The dialog's callback can run after the screen is gone; the QPointer is then null.
            if (!self)
                return;
            QString path;
            if (package)
                path = self->_packagePicker
                           ? self->_packagePicker()
                           : QFileDialog::getOpenFileName(
                                 self->window(), QStringLiteral("选择 Skill 压缩包（.zip / .skill）"),
                                 QString(), QStringLiteral("Skill (*.zip *.skill)"));
            else
                path = self->_folderPicker ? self->_folderPicker()
                                           : QFileDialog::getExistingDirectory(
                                                 self->window(), QStringLiteral("选择 Skill 文件夹"));
            // Checked again because the modal file dialog runs its own event loop, during which
            // the screen can be deleted.
            if (self && !path.isEmpty())
                self->runImport(package, path, static_cast<int>(scope), static_cast<int>(strategy));
        });
}

// _importing and the disabled button block a second import until the coroutine clears them, which
// it does only if the screen still exists.
void SkillsScreen::runImport(bool package, const QString& path, int scope, int strategy) {
    _importing = true;
    _import->setEnabled(false);
    // Arguments are taken by value and the screen by QPointer, because the coroutine keeps running
    // after this call returns.
    [](QPointer<SkillsScreen> self, SkillProvider* skills, bool package, QString path,
       SkillInstallScope scope, SkillConflictStrategy strategy) -> QCoro::Task<> {
        QString message;
        try {
            QCoro::Task<QString> task = package ? skills->importSkillFromZip(path, scope, strategy)
                                                : skills->importSkillFromFolder(path, scope, strategy);
            // The import's returned text, or the text of any std::exception it throws, becomes the
            // toast.
            message = co_await std::move(task);
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return; // the page was closed: no notice
        self->_importing = false;
        self->_import->setEnabled(true);
        Toast::show(self, message);
    }(this, &_skills, package, path, static_cast<SkillInstallScope>(scope),
                                                                static_cast<SkillConflictStrategy>(strategy));
}

// The card's data is copied now, so the menu deletes what the card showed when it opened even if a
// refresh refills the card before the click. The broken-skill path is taken only when the card is
// broken and holds its broken data.
void SkillsScreen::openCardMenu(SkillCard* card, QPoint position) {
    const bool broken = card->isBroken();
    const SkillMeta skill = card->skill();
    const std::optional<BrokenSkill> brokenSkill = card->broken();
    std::vector<ContextMenuEntry> entries;
    entries.push_back(ContextMenuItem(
        QStringLiteral("删除"),
        [this, broken, skill, brokenSkill] {
            if (broken && brokenSkill)
                confirmDeleteBroken(*brokenSkill);
            else
                confirmDelete(skill);
        },
        std::nullopt, icons::deleteOutline));
    showContextMenu(this, entries, position);
}

// The text names the skill, whether it is project or global, and its path. The message starts as
// the success text and is replaced by the failure text if deletion throws.
void SkillsScreen::confirmDelete(const SkillMeta& skill) {
    const QString text =
        QStringLiteral("确定删除「") + skill.name + QStringLiteral("」技能吗？\n来源：") +
        (skill.level == SkillLevel::project ? QStringLiteral("项目") : QStringLiteral("全局")) +
        QStringLiteral("\n路径：") + skill.path;
    QPointer<SkillsScreen> self(this);
    confirmAction(this, QStringLiteral("删除 Skill"), text, QStringLiteral("删除"), [self, skill] {
        if (!self)
            return;
        // The provider is reached through a plain pointer after suspension, so it has to outlive
        // the delete.
        [](QPointer<SkillsScreen> self, SkillProvider* skills, SkillMeta skill) -> QCoro::Task<> {
            QString message = QStringLiteral("已删除：") + skill.name;
            try {
                QCoro::Task<> task = skills->deleteSkill(skill);
                co_await std::move(task);
            } catch (const std::exception& error) {
                message = QStringLiteral("删除失败：") + QString::fromUtf8(error.what());
            }
            if (self)
                Toast::show(self, message);
        }(self, &self->_skills, skill);
    });
}

// Same flow as confirmDelete, naming the folder and calling deleteBrokenSkill.
void SkillsScreen::confirmDeleteBroken(const BrokenSkill& broken) {
    const QString text =
        QStringLiteral("确定删除「") + broken.folderName + QStringLiteral("」技能吗？\n来源：") +
        (broken.level == SkillLevel::project ? QStringLiteral("项目") : QStringLiteral("全局")) +
        QStringLiteral("\n路径：") + broken.path;
    QPointer<SkillsScreen> self(this);
    confirmAction(this, QStringLiteral("删除 Skill"), text, QStringLiteral("删除"), [self, broken] {
        if (!self)
            return;
        [](QPointer<SkillsScreen> self, SkillProvider* skills, BrokenSkill broken) -> QCoro::Task<> {
            QString message = QStringLiteral("已删除：") + broken.folderName;
            try {
                QCoro::Task<> task = skills->deleteBrokenSkill(broken);
                co_await std::move(task);
            } catch (const std::exception& error) {
                message = QStringLiteral("删除失败：") + QString::fromUtf8(error.what());
            }
            if (self)
                Toast::show(self, message);
        }(self, &self->_skills, broken);
    });
}

} // namespace quenda

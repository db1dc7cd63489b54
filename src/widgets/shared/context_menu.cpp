/*
 * Draws popup menus as child widgets of the top-level window, one ContextMenuWidget per level of
 * the open submenu chain, all owned by one ContextMenuManager that current() tracks.
 * showContextMenu dismisses any earlier tree, creates and registers a manager, and opens level 1.
 * Hovering an item with a submenu starts a short timer that asks the manager to open the next
 * level, which replaces that level and anything deeper. The manager filters every application
 * event: menu keys drive the innermost menu, while a press outside all cards or a move, resize or
 * state change of the window dismisses the tree. Choosing an item dismisses the tree first and
 * then runs its action; the manager and its widgets are removed with deleteLater.
 */
#include "widgets/shared/context_menu.h"

#include "widgets/shared/backdrop.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>

namespace quenda {

namespace {

// Row and padding sizes shared by layout, hit-testing and scrolling; kShadow is the margin kept
// around the card on every side for the painted elevation, so each widget is its card grown by
// kShadow.
constexpr int kItemHeight = 36;
constexpr int kSeparatorHeight = 9;
constexpr int kVerticalPadding = 6;
constexpr int kShadow = 8;

class ContextMenuWidget;

// One open menu tree: the menus by level and the timer that closes submenus.
class ContextMenuManager : public QObject {
public:
    // The single-shot 200 ms timer closes levels 2 and up, so leaving all menus drops every
    // submenu but keeps the top one; the filter on qApp sees key and mouse events for every object
    // in the application.
    explicit ContextMenuManager(QWidget* window) : _window(window) {
        _closeTimer.setSingleShot(true);
        _closeTimer.setInterval(200);
        connect(&_closeTimer, &QTimer::timeout, this, [this] { closeFrom(2); });
        qApp->installEventFilter(this);
    }
    ~ContextMenuManager() override;

    // The one open tree lives in this function-local QPointer, which turns null once the manager
    // is deleted, so callers never see a dangling manager.
    static QPointer<ContextMenuManager>& current() {
        static QPointer<ContextMenuManager> manager;
        return manager;
    }

    QWidget* window() const { return _window; }
    void showAt(const std::vector<ContextMenuEntry>& entries, int level, QPoint globalPos, int parentLeft);
    void closeFrom(int level);
    void dismissAll();
    void cancelCloseTimer() { _closeTimer.stop(); }
    void startCloseTimer() { _closeTimer.start(); }
    std::vector<QWidget*> menus() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Up/Down move the highlight of the innermost menu, Enter/Space choose, Right/Left open and
    // close a submenu, Escape closes the innermost menu, Tab the whole tree.
    bool handleKey(int key);

    QPointer<QWidget> _window;
    std::vector<QPointer<ContextMenuWidget>> _menus; // index 0: the top menu
    QTimer _closeTimer;
    // Set once by dismissAll; stops repeated teardown and makes the event filter ignore keys while
    // the tree is going away.
    bool _dismissing = false;
};

// One menu level drawn as a rounded card over a blurred backdrop; keeps its own copy of the
// entries, a hover intensity from 0 to 1 per entry, and a vertical scroll offset for when the
// entries are taller than the card.
class ContextMenuWidget : public QWidget {
public:
    ContextMenuWidget(ContextMenuManager* manager, const std::vector<ContextMenuEntry>& entries, int level,
                      int width, QWidget* window)
        : QWidget(window), _manager(manager), _entries(entries), _level(level), _menuWidth(width) {
        // Mouse tracking delivers moves with no button held, which is what drives the hover
        // highlight.
        setMouseTracking(true);
        // When any entry has an icon or picture, every row reserves the icon slot, so all labels
        // start at the same x.
        _anyVisual = std::any_of(entries.begin(), entries.end(),
                                 [](const ContextMenuEntry& e) { return e.hasVisual(); });
        // Both vectors are indexed by entry index, one slot per entry, separators included.
        _hover.resize(entries.size(), 0.0);
        _hoverAnimations.resize(entries.size());
        _submenuTimer.setSingleShot(true);
        // A 180 ms hover delay before a submenu opens; on timeout openSubmenu checks that the same
        // item is still hovered.
        _submenuTimer.setInterval(180);
        connect(&_submenuTimer, &QTimer::timeout, this, [this] { openSubmenu(_hovered); });
    }

    int level() const { return _level; }
    int hovered() const { return _hovered; }
    // The card without its shadow margin, in global coordinates; the manager's press test uses it,
    // so a press on the shadow counts as outside.
    QRect globalCard() const {
        return QRect(mapToGlobal(QPoint(kShadow, kShadow)), size() - QSize(2 * kShadow, 2 * kShadow));
    }

    // Snapshot of the window under the card, blurred, painted behind the translucent tints; showAt
    // calls it after setGeometry so the area is final.
    void captureBackdrop() {
        _backdrop =
            blurredBackdrop(parentWidget(), geometry().adjusted(kShadow, kShadow, -kShadow, -kShadow));
    }

    // Keyboard: moves the highlight to the next (or previous) item, wrapping, skipping separators.
    void moveHover(int step) {
        // Worked example: 5 entries, nothing hovered, step -1 gives index 4; if 4 is a separator,
        // (4 - 1 + 5) % 5 gives 3. The loop tries at most count indices, so a menu of only
        // separators, or an empty one, changes nothing.
        const int count = static_cast<int>(_entries.size());
        int index = _hovered;
        for (int tried = 0; tried < count; ++tried) {
            index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
            if (!_entries[static_cast<size_t>(index)].isSeparator) {
                setHovered(index);
                scrollIntoView(index);
                return;
            }
        }
    }

    // Keyboard: opens the highlighted item's submenu with its first item highlighted; true when
    // there was one.
    bool openHoveredSubmenu() {
        // Stopping the hover timer keeps it from opening the same submenu a second time.
        if (_hovered < 0 || _entries[static_cast<size_t>(_hovered)].submenu.empty())
            return false;
        _submenuTimer.stop();
        openSubmenu(_hovered);
        return true;
    }

    // Keyboard: runs the highlighted item as a click would (a submenu opens instead).
    void activateHovered() {
        // When the item has a submenu it opens and runEntry is skipped, matching what a hover plus
        // click does.
        if (_hovered < 0 || openHoveredSubmenu())
            return;
        runEntry(_hovered);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
        // Four passes (i = 8, 6, 4, 2) stack faint rounded rects that reach further down than up,
        // so the shadow is heavier below the card.
        for (int i = kShadow; i > 0; i -= 2) { // elevation
            QPainterPath s;
            s.addRoundedRect(card.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i / 1.5), 8 + i / 2.0, 8 + i / 2.0);
            p.fillPath(s, QColor(0, 0, 0, theme.dark ? 14 : 7));
        }
        QPainterPath shape;
        shape.addRoundedRect(card, 8, 8);
        // Backdrop, tints and rows are clipped to the rounded card and shifted up by _scroll;
        // restore comes before the dark-theme border so the outline is neither scrolled nor
        // clipped.
        p.save();
        p.setClipPath(shape);
        if (!_backdrop.isNull())
            p.drawPixmap(card.topLeft(), _backdrop);
        else
            p.fillRect(card, theme.scheme.surfaceContainer);
        p.fillRect(card, theme.dark ? AppTheme::alpha(Qt::black, 0.30) : AppTheme::alpha(Qt::white, 0.80));
        if (theme.dark) // keeps the menu readable over a dark page
            p.fillRect(card, AppTheme::alpha(theme.scheme.surfaceContainerHigh, 0.55));
        p.translate(0, -_scroll);
        for (size_t i = 0; i < _entries.size(); ++i)
            paintEntry(p, i);
        p.restore();
        if (theme.dark) {
            p.setPen(QPen(AppTheme::alpha(Qt::white, 0.15), 0.5));
            p.drawPath(shape);
        }
    }

    // Separators and padding give -1, which clears the highlight.
    void mouseMoveEvent(QMouseEvent* event) override { setHovered(entryAt(event->position().toPoint())); }

    // Moving from a menu into its submenu starts the close timer on leave and cancels it here on
    // enter, so the submenu survives the crossing.
    void enterEvent(QEnterEvent*) override { _manager->cancelCloseTimer(); }

    void leaveEvent(QEvent*) override {
        setHovered(-1);
        _manager->startCloseTimer();
    }

    // Only a left release on an item runs it; a press inside a card is not treated as outside by
    // the manager's filter.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const int index = entryAt(event->position().toPoint());
        if (index < 0 || event->button() != Qt::LeftButton)
            return;
        runEntry(index);
    }

    // One wheel notch (angleDelta 120) scrolls 60 px; the range is 0 up to the content height
    // minus the visible card height.
    void wheelEvent(QWheelEvent* event) override {
        const int maxScroll = std::max(0, contentHeight() - (height() - 2 * kShadow));
        _scroll = std::clamp(_scroll - event->angleDelta().y() / 2, 0, maxScroll);
        update();
    }

private:
    // The action is copied and the manager held by QPointer before dismissing, so the action runs
    // from a local copy even though the tree is being torn down.
    void runEntry(int index) {
        const ContextMenuEntry& entry = _entries[static_cast<size_t>(index)];
        if (entry.isSeparator || !entry.onTap)
            return;
        const std::function<void()> action = entry.onTap;
        QPointer<ContextMenuManager> manager = _manager;
        if (manager)
            manager->dismissAll(); // deletes this widget later; the action runs after
        action();
    }

    // Worked example: card 200 px high (widget 216), row spanning 190 to 226 in content
    // coordinates and _scroll 0; its bottom 226 passes viewBottom 208, so _scroll becomes 18; the
    // result is then clamped to the scroll range.
    void scrollIntoView(int index) {
        const QRect r = entryRect(static_cast<size_t>(index));
        const int viewTop = kShadow;
        const int viewBottom = height() - kShadow;
        if (r.top() - _scroll < viewTop)
            _scroll = r.top() - viewTop;
        else if (r.bottom() + 1 - _scroll > viewBottom)
            _scroll = r.bottom() + 1 - viewBottom;
        _scroll = std::clamp(_scroll, 0, std::max(0, contentHeight() - (height() - 2 * kShadow)));
        update();
    }

    // Content height without the shadow margin: padding above and below plus every row.
    int contentHeight() const {
        int h = 2 * kVerticalPadding;
        for (const ContextMenuEntry& e : _entries)
            h += e.isSeparator ? kSeparatorHeight : kItemHeight;
        return h;
    }

    // Rectangle in unscrolled widget coordinates, found by summing the heights of the rows above;
    // callers subtract _scroll where they need on-screen positions.
    QRect entryRect(size_t index) const {
        int y = kShadow + kVerticalPadding;
        for (size_t i = 0; i < index; ++i)
            y += _entries[i].isSeparator ? kSeparatorHeight : kItemHeight;
        const int h = _entries[index].isSeparator ? kSeparatorHeight : kItemHeight;
        return QRect(kShadow, y, _menuWidth, h);
    }

    // Adding _scroll turns a widget point into content coordinates, matching entryRect.
    int entryAt(QPoint pos) const {
        pos.ry() += _scroll;
        for (size_t i = 0; i < _entries.size(); ++i)
            if (!_entries[i].isSeparator && entryRect(i).contains(pos))
                return static_cast<int>(i);
        return -1;
    }

    // Mouse and keyboard highlight both pass through here; hovering an item closes submenus deeper
    // than this level, while hovering nothing (-1) leaves them open so the pointer can travel into
    // them.
    void setHovered(int index) {
        if (index == _hovered)
            return;
        const int previous = _hovered;
        _hovered = index;
        _submenuTimer.stop();
        animateHover(previous, 0.0);
        if (index >= 0) {
            animateHover(index, 1.0);
            _manager->cancelCloseTimer();
            _manager->closeFrom(_level + 1);
            if (!_entries[static_cast<size_t>(index)].submenu.empty())
                _submenuTimer.start();
        }
    }

    void animateHover(int index, double target) {
        if (index < 0)
            return;
        // One animation per item: a highlight still fading in when the next key moves on must not
        // finish after its fade-out and leave two items lit.
        QPointer<QVariantAnimation>& running = _hoverAnimations[static_cast<size_t>(index)];
        if (running)
            running->stop(); // deletes itself when stopped
        auto* animation = new QVariantAnimation(this);
        running = animation;
        animation->setDuration(100);
        // Starting from the current intensity lets a reversed fade continue from where it is
        // instead of jumping.
        animation->setStartValue(_hover[static_cast<size_t>(index)]);
        animation->setEndValue(target);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, index](const QVariant& v) {
            _hover[static_cast<size_t>(index)] = v.toDouble();
            update();
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // The submenu's top-left is the row's top-right pulled 8 px left and 6 px up, so its first row
    // lines up with this row; the card's global left edge is passed on for placement on the other
    // side.
    void openSubmenu(int index) {
        if (index < 0 || index != _hovered)
            return;
        const ContextMenuEntry& entry = _entries[static_cast<size_t>(index)];
        const QRect r = entryRect(static_cast<size_t>(index)).translated(0, -_scroll);
        const QPoint topRightGlobal = mapToGlobal(QPoint(r.right() + 1 - 8, r.top() - 6));
        _manager->showAt(entry.submenu, _level + 1, topRightGlobal, mapToGlobal(QPoint(kShadow, 0)).x());
    }

    void paintEntry(QPainter& p, size_t i) {
        const AppTheme& theme = currentTheme();
        const ContextMenuEntry& e = _entries[i];
        const QRect r = entryRect(i);
        if (e.isSeparator) {
            p.fillRect(QRect(r.left() + 10, r.top() + 4, r.width() - 20, 1), AppTheme::alpha(Qt::gray, 0.30));
            return;
        }
        const QRectF row = QRectF(r).adjusted(6, 0, -6, 0);
        const double h = _hover[i];
        const QColor blue = theme.dark ? QColor(0x3B, 0x82, 0xF6) : QColor(0x00, 0x7A, 0xFF);
        if (h > 0) {
            QPainterPath path;
            path.addRoundedRect(row, 5, 5);
            p.fillPath(path, AppTheme::alpha(blue, h));
        }
        const QColor base = theme.scheme.onSurface;
        // Foreground moves from onSurface towards white as the highlight grows; for h = 0.5 a red
        // channel of 0.2 becomes 0.6.
        const QColor fg =
            QColor::fromRgbF(base.redF() + (1 - base.redF()) * h, base.greenF() + (1 - base.greenF()) * h,
                             base.blueF() + (1 - base.blueF()) * h);
        double x = row.left() + 10;
        if (_anyVisual) {
            const QRectF slot(x, row.center().y() - 9, 18, 18);
            if (!e.leading.isNull())
                p.drawPixmap(slot.toRect(), e.leading);
            else if (e.icon)
                drawIcon(p, slot, *e.icon, fg, 18);
            x += 28;
        }
        // The chevron, then the check mark, each take 20 px off the right edge of the label area,
        // which never goes below zero width.
        double right = row.right() - 10;
        if (!e.submenu.empty()) {
            drawIcon(p, QRectF(right - 16, row.center().y() - 8, 16, 16), icons::chevronRight, fg, 16);
            right -= 20;
        }
        if (e.isChecked.value_or(false)) {
            drawIcon(p, QRectF(right - 16, row.center().y() - 8, 16, 16), icons::check, fg, 16);
            right -= 20;
        }
        p.setFont(AppFonts::text(14));
        p.setPen(fg);
        const QFontMetrics fm(p.font());
        const QRectF textRect(x, row.top(), std::max(0.0, right - x), row.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(e.label, Qt::ElideRight, static_cast<int>(textRect.width())));
    }

    // A QPointer because the manager can be deleted while this widget waits for its own deferred
    // deletion.
    QPointer<ContextMenuManager> _manager;
    std::vector<ContextMenuEntry> _entries;
    int _level;
    int _menuWidth;
    bool _anyVisual = false;
    // -1 means no item is highlighted.
    int _hovered = -1;
    std::vector<double> _hover;
    std::vector<QPointer<QVariantAnimation>> _hoverAnimations;
    QTimer _submenuTimer;
    QPixmap _backdrop;
    // How far, in pixels, the content is shifted up inside the card.
    int _scroll = 0;
};

// qApp may already be gone at application exit; every menu still tracked is deleted later.
ContextMenuManager::~ContextMenuManager() {
    if (qApp)
        qApp->removeEventFilter(this);
    for (auto& menu : _menus)
        if (menu)
            menu->deleteLater();
}

void ContextMenuManager::showAt(const std::vector<ContextMenuEntry>& entries, int level, QPoint globalPos,
                                int parentLeft) {
    // Closing this level and everything deeper first means a new submenu replaces the one already
    // at that level.
    closeFrom(level);
    if (!_window || entries.empty())
        return;
    const int width = context_menu::menuWidth(entries);
    int height = context_menu::estimatedHeight(entries);
    const QSize windowSize = _window->size();
    // Height is capped to the window minus 10 but kept at least one row; a 20-item menu (732 px)
    // in a 300 px window gets 290 px and scrolls.
    height = std::min(height, std::max(kItemHeight, windowSize.height() - 10));
    const QPoint local = _window->mapFromGlobal(globalPos);
    const int parentLeftLocal = _window->mapFromGlobal(QPoint(parentLeft, 0)).x();
    const QPoint at =
        context_menu::placeMenu(local, QSize(width, height), windowSize, level > 1, parentLeftLocal);
    auto* menu = new ContextMenuWidget(this, entries, level, width, _window);
    // The widget is the card grown by kShadow on every side, so the card's top-left lands exactly
    // at the placed point.
    menu->setGeometry(at.x() - kShadow, at.y() - kShadow, width + 2 * kShadow, height + 2 * kShadow);
    menu->captureBackdrop();
    menu->show();
    menu->raise();
    // After closeFrom the vector holds at most level - 1 menus; resizing then pushing puts this
    // menu at index level - 1.
    _menus.resize(static_cast<size_t>(level - 1));
    _menus.push_back(menu);
}

void ContextMenuManager::closeFrom(int level) {
    // Pops from the deepest level while the count is at least `level`: closeFrom(1) empties the
    // tree, closeFrom(2) keeps only the top menu; already-deleted menus are popped too.
    while (static_cast<int>(_menus.size()) >= level && !_menus.empty()) {
        if (_menus.back()) {
            // Hiding now matters because the deletion itself is deferred.
            _menus.back()->hide();
            _menus.back()->deleteLater();
        }
        _menus.pop_back();
    }
}

void ContextMenuManager::dismissAll() {
    // A second call does nothing, so dismissing from inside an action or the filter is harmless.
    if (_dismissing)
        return;
    _dismissing = true;
    closeFrom(1);
    deleteLater();
    // current() is cleared only when it still points here, so a newer tree opened meanwhile stays
    // registered.
    if (current() == this)
        current() = nullptr;
}

std::vector<QWidget*> ContextMenuManager::menus() const {
    std::vector<QWidget*> out;
    for (const auto& m : _menus)
        if (m)
            out.push_back(m);
    return out;
}

// The innermost menu is the last live one in _menus.
bool ContextMenuManager::handleKey(int key) {
    ContextMenuWidget* menu = nullptr;
    for (const auto& m : _menus)
        if (m)
            menu = m;
    if (!menu)
        return false;
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        menu->moveHover(key == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Right:
        // The first item of the new submenu is highlighted only when a new menu really appeared at
        // the end.
        if (menu->openHoveredSubmenu() && !_menus.empty() && _menus.back() && _menus.back() != menu)
            _menus.back()->moveHover(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        const QPointer<ContextMenuWidget> before = menu;
        menu->activateHovered();
        // _dismissing is checked because running an item tears the tree down; a different last
        // menu means a submenu opened.
        if (!_dismissing && !_menus.empty() && _menus.back() && _menus.back() != before)
            _menus.back()->moveHover(1); // a submenu opened: start on its first item
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Escape:
        // Left and Escape close a submenu and return to its parent; on the top menu Escape
        // dismisses the tree, while Left is consumed and does nothing.
        if (menu->level() > 1)
            closeFrom(menu->level());
        else if (key == Qt::Key_Escape)
            dismissAll();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        dismissAll();
        return true;
    default:
        return false;
    }
}

bool ContextMenuManager::eventFilter(QObject* watched, QEvent* event) {
    // Keys are handled only while menus are open and not being dismissed.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && !_dismissing &&
        !_menus.empty()) {
        auto* key = static_cast<QKeyEvent*>(event);
        static const QList<int> keys = {Qt::Key_Down,   Qt::Key_Up,     Qt::Key_Right, Qt::Key_Left,
                                        Qt::Key_Return, Qt::Key_Enter,  Qt::Key_Space, Qt::Key_Escape,
                                        Qt::Key_Tab,    Qt::Key_Backtab};
        if (!keys.contains(key->key()))
            return false;
        // Accepting the ShortcutOverride keeps window shortcuts from taking the key, so the
        // following KeyPress reaches handleKey.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // the menu's key: no window shortcut (Escape stops a reply) takes it
            return true;
        }
        return handleKey(key->key());
    }
    // Presses on any object are checked against every card; the filter still returns false so the
    // press also reaches its target.
    if (event->type() == QEvent::MouseButtonPress) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        bool inside = false;
        for (const auto& m : _menus)
            inside = inside || (m && m->globalCard().contains(global));
        if (!inside)
            dismissAll(); // the press goes on to whatever is under the pointer
    } else if (watched == _window && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                                      event->type() == QEvent::WindowStateChange)) {
        // Menus are placed in window coordinates, so any move, resize or state change of the
        // window closes them.
        dismissAll();
    }
    return false;
}

} // namespace

namespace context_menu {

// Worked example: a 100 px label in a menu with icons (68), check marks (28) and a submenu chevron
// (20) needs 216; the widest item wins, clamped to 140 to 360, and longer labels are elided when
// painted.
int menuWidth(const std::vector<ContextMenuEntry>& entries) {
    const QFontMetricsF fm(AppFonts::text(14));
    const bool anyVisual =
        std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.hasVisual(); });
    const bool anyCheckable =
        std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.isChecked.has_value(); });
    double widest = 0;
    for (const ContextMenuEntry& e : entries) {
        if (e.isSeparator)
            continue;
        double w = fm.horizontalAdvance(e.label) + (anyVisual ? 68 : 40);
        if (anyCheckable)
            w += 28;
        if (!e.submenu.empty())
            w += 20;
        widest = std::max(widest, w);
    }
    return std::clamp(static_cast<int>(std::ceil(widest)), 140, 360);
}

// Card height before capping: 12 for padding, 36 per item and 10 per separator; three items and a
// separator give 130.
int estimatedHeight(const std::vector<ContextMenuEntry>& entries) {
    int h = 12;
    for (const ContextMenuEntry& e : entries)
        h += e.isSeparator ? 10 : 36;
    return h;
}

// Worked example: window 800 x 600, submenu 200 x 300 asked at (700, 100) with parentLeft 500; it
// would pass 800, so x becomes 300. A top-level menu is only clamped, to x 595. Both axes stay 5
// px inside the window, falling to 5 when the menu is larger than the window.
QPoint placeMenu(QPoint wanted, QSize size, QSize window, bool isSubmenu, int parentLeft) {
    int x = wanted.x();
    int y = wanted.y();
    if (x + size.width() > window.width() && isSubmenu)
        x = parentLeft - size.width();
    x = std::max(5, std::min(x, window.width() - size.width() - 5));
    if (y + size.height() > window.height())
        y = window.height() - size.height() - 5;
    y = std::max(5, std::min(y, window.height() - size.height() - 5));
    return {x, y};
}

} // namespace context_menu

void showContextMenu(QWidget* context, const std::vector<ContextMenuEntry>& entries, QPoint position) {
    if (!context || !context->isVisible() || entries.empty())
        return;
    dismissContextMenu();
    // The top-level window hosts the menus, so they can use the whole window area whatever widget
    // asked.
    auto* manager = new ContextMenuManager(context->window());
    ContextMenuManager::current() = manager;
    // Level 1 is not a submenu, so placeMenu never uses the parentLeft passed here.
    manager->showAt(entries, 1, position, position.x());
}

void dismissContextMenu() {
    if (ContextMenuManager::current())
        ContextMenuManager::current()->dismissAll();
}

// Empty when no tree is open.
std::vector<QWidget*> openContextMenus() {
    if (!ContextMenuManager::current())
        return {};
    return ContextMenuManager::current()->menus();
}

} // namespace quenda

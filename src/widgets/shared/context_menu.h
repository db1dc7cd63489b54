#pragma once

// Popup menus with submenus, drawn inside the window. Any press outside the menus, a change of
// the window's size, or choosing an item closes the whole tree.

#include <QPixmap>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace quenda {

struct ContextMenuEntry {
    bool isSeparator = false;
    QString label;
    std::optional<char16_t> icon;  // a glyph of the icon font
    QPixmap leading;               // a small picture drawn instead of the icon
    std::function<void()> onTap;   // none: the item does nothing when tapped
    std::optional<bool> isChecked; // none: not checkable
    std::vector<ContextMenuEntry> submenu;

    bool hasVisual() const { return icon.has_value() || !leading.isNull(); }
};

struct ContextMenuItem : ContextMenuEntry {
    explicit ContextMenuItem(QString text, std::function<void()> tap = {},
                             std::optional<bool> checked = std::nullopt,
                             std::optional<char16_t> glyph = std::nullopt) {
        label = std::move(text);
        onTap = std::move(tap);
        isChecked = checked;
        icon = glyph;
    }
};

struct ContextMenuSeparator : ContextMenuEntry {
    ContextMenuSeparator() { isSeparator = true; }
};

// Opens a menu tree with its top-left corner near `position` (global coordinates).
void showContextMenu(QWidget* context, const std::vector<ContextMenuEntry>& entries, QPoint position);
// Closes the open menu tree, if any.
void dismissContextMenu();
// The open menus, top menu first (for tests).
std::vector<QWidget*> openContextMenus();

namespace context_menu {
// The width of a menu for its entries (label at size 14, plus room for icon, check and chevron).
int menuWidth(const std::vector<ContextMenuEntry>& entries);
int estimatedHeight(const std::vector<ContextMenuEntry>& entries);
// Top-left of a menu of `size` asked at `wanted` inside a window of `window` size. A submenu that
// would pass the right edge ends at `parentLeft` instead.
QPoint placeMenu(QPoint wanted, QSize size, QSize window, bool isSubmenu, int parentLeft);
} // namespace context_menu

} // namespace quenda

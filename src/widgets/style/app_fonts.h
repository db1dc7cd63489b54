#pragma once

// Fonts of the application: the bundled icon font registered as "Iconfont", the text font with
// the system's CJK font behind it, and helpers for text and icon fonts at a pixel size.

#include <QFont>
#include <QString>

class QPainter;
class QRectF;
class QColor;

namespace quenda {

class AppFonts {
public:
    // Loads the bundled resources and fonts and sets the application font. Safe to call again.
    static void ensureLoaded();
    static bool iconFontLoaded();

    static QFont text(int pixelSize, int weight = QFont::Normal);
    static QFont monospace(int pixelSize);
    static QFont icon(int pixelSize);
};

// Code points of the icons in the "Iconfont" family.
namespace icons {
constexpr char16_t remove = 0xe15b;
constexpr char16_t cropSquare = 0xe3c6;
constexpr char16_t moreVert = 0xe5d4;
constexpr char16_t arrowBack = 0xe5c4;
constexpr char16_t fileUpload = 0xe2c6;
constexpr char16_t key = 0xe73c;
constexpr char16_t visibility = 0xe8f4;
constexpr char16_t visibilityOff = 0xe8f5;
constexpr char16_t bookmarks = 0xe98b;
constexpr char16_t filterNone = 0xe3e0;
constexpr char16_t close = 0xe5cd;
constexpr char16_t apps = 0xe5c3;
constexpr char16_t person = 0xe7fd;
constexpr char16_t autoAwesome = 0xe65f;
constexpr char16_t chatBubble = 0xe0cb;
constexpr char16_t questionAnswer = 0xe8af;
constexpr char16_t menu = 0xe5d2;
constexpr char16_t addComment = 0xe266;
constexpr char16_t folderOpen = 0xe2c8;
constexpr char16_t folder = 0xe2c7;
constexpr char16_t createNewFolder = 0xe2cc;
constexpr char16_t settings = 0xe8b8;
constexpr char16_t smartToy = 0xf06c;
constexpr char16_t travelExplore = 0xe2db;
constexpr char16_t language = 0xe894;
constexpr char16_t unfoldMore = 0xe5d7;
constexpr char16_t chevronRight = 0xe5cc;
constexpr char16_t chevronLeft = 0xe5cb;
constexpr char16_t expandMore = 0xe5cf;
constexpr char16_t addPhoto = 0xe43e;
constexpr char16_t brokenImage = 0xe3ad;
constexpr char16_t arrowUpward = 0xe5d8;
constexpr char16_t stop = 0xe047;
constexpr char16_t stopCircle = 0xef71;
constexpr char16_t wifiOff = 0xe648;
constexpr char16_t cloudOff = 0xe2c1;
constexpr char16_t warning = 0xf083;
constexpr char16_t errorOutline = 0xe001;
constexpr char16_t contentCopy = 0xe14d;
constexpr char16_t token = 0xea25;
constexpr char16_t check = 0xe5ca;
constexpr char16_t zoomIn = 0xe8ff;
constexpr char16_t dragIndicator = 0xe945;
constexpr char16_t viewSidebar = 0xf114;
constexpr char16_t menuOpen = 0xe9bd;
constexpr char16_t hub = 0xe9f4;
constexpr char16_t extension = 0xe87b;
constexpr char16_t dns = 0xe875;
constexpr char16_t editNote = 0xe745;
constexpr char16_t history = 0xe889;
constexpr char16_t deleteOutline = 0xe92e;
constexpr char16_t edit = 0xe3c9;
constexpr char16_t add = 0xe145;
constexpr char16_t lightMode = 0xe518;
constexpr char16_t darkMode = 0xe51c;
constexpr char16_t brightnessAuto = 0xe1ab;
constexpr char16_t update = 0xe923;
constexpr char16_t fileDownload = 0xe2c4;
constexpr char16_t iosShare = 0xe6b8;
constexpr char16_t refresh = 0xe5d5;
constexpr char16_t subject = 0xe8d2;
} // namespace icons

// Draws one icon glyph centred in `rect`.
void drawIcon(QPainter& painter, const QRectF& rect, char16_t icon, const QColor& color, int pixelSize);

} // namespace quenda

// Icons of the Markdown views, drawn from the Material icon font ("Iconfont" when the
// application registered it, else the system's "Material Icons").
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quenda::markdown::icons {

constexpr char16_t copy = 0xe14d;
constexpr char16_t check = 0xe5ca;
constexpr char16_t expandMore = 0xe5cf;
constexpr char16_t expandLess = 0xe5ce;
constexpr char16_t code = 0xe86f;
constexpr char16_t image = 0xe3f4;
constexpr char16_t chart = 0xe24b;
constexpr char16_t functions = 0xe24a;
constexpr char16_t brokenImage = 0xe3ad;
constexpr char16_t warning = 0xe002;

void draw(QPainter& painter, const QRectF& rect, char16_t icon, const QColor& color, int pixelSize);

} // namespace quenda::markdown::icons

// Precompiled header for targets on Qt Gui (and Widgets).
#pragma once
#ifdef __cplusplus
#include "pch_core.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#endif

#pragma once

// The laid-out boxes of test formulas, and lookups in them.

#include "formula/render/math_formula.h"

#include <gtest/gtest.h>

#include <vector>

namespace quenda::formula::test {

// The boxes of a formula that must have been built without an error.
inline std::vector<BoxItem> validItems(const MathFormula& formula, const QString& source) {
    EXPECT_TRUE(formula.isValid()) << source.toStdString() << ": " << formula.errorMessage().toStdString();
    return formula.describe();
}

// The `occurrence`-th glyph run showing `text`, or null.
inline const BoxItem* glyphs(const std::vector<BoxItem>& list, const QString& text, int occurrence = 0) {
    for (const BoxItem& item : list) {
        if (item.kind == BoxItem::Kind::glyphs && item.text == text && occurrence-- == 0)
            return &item;
    }
    return nullptr;
}

// The `occurrence`-th item drawn by the painter `name` (a rule, a root sign...), or null.
inline const BoxItem* painter(const std::vector<BoxItem>& list, const QString& name, int occurrence = 0) {
    for (const BoxItem& item : list) {
        if (item.kind == BoxItem::Kind::painter && item.painter == name && occurrence-- == 0)
            return &item;
    }
    return nullptr;
}

// The text of every glyph run, in drawing order.
inline QString allText(const std::vector<BoxItem>& list) {
    QString text;
    for (const BoxItem& item : list) {
        if (item.kind == BoxItem::Kind::glyphs)
            text += item.text;
    }
    return text;
}

} // namespace quenda::formula::test

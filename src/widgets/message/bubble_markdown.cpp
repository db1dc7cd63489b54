/*
 * Builds the Markdown theme and configuration for assistant reply bubbles and keeps each message's
 * fold state. bubbleMarkdownTheme starts from the library's dark or light theme and overrides its
 * styles with the application's scheme. It then scales the text by the current TextScale;
 * scaleMarkdownText can also be called on its own. bubbleMarkdownConfig connects link taps and
 * diagram saving to an owner widget, and codeBlockStatesFor hands out a map held in one static
 * table for the whole process.
 */
#include "widgets/message/bubble_markdown.h"

#include "widgets/message/link_policy.h"
#include "widgets/message/text_scale.h"
#include "widgets/shared/toast.h"
#include "widgets/theme/app_theme.h"

#include <QDateTime>
#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>

namespace quenda {

using markdown::MarkdownTheme;
using markdown::MdTextStyle;

MarkdownTheme bubbleMarkdownTheme(const AppTheme& app) {
    const MaterialScheme& s = app.scheme;
    const bool dark = app.dark;
    return (dark ? MarkdownTheme::dark() : MarkdownTheme::light()).copyWith([&](MarkdownTheme& t) {
        // Every text style built here shares the scheme's onSurface colour; only size, line height
        // and weight differ.
        auto text = [&](qreal size, qreal height, int weight) {
            MdTextStyle style;
            style.color = s.onSurface;
            style.fontSize = size;
            style.lineHeight = height;
            style.fontWeight = weight;
            return style;
        };
        t.textStyle = text(15, 1.6, 400);
        t.h1Style = text(24, 1.4, 700);
        t.h2Style = text(21, 1.4, 700);
        t.h3Style = text(18, 1.4, 700);
        t.h4Style = text(16, 1.4, 700);
        t.h5Style = text(15, 1.4, 700);
        t.h6Style = text(14, 1.4, 700);
        // Bold and italic start from an empty style, so they set no font size of their own and
        // scaleMarkdownText skips them.
        t.boldStyle = MdTextStyle{};
        t.boldStyle.color = s.onSurface;
        t.boldStyle.fontWeight = 700;
        t.italicStyle = MdTextStyle{};
        t.italicStyle.color = s.onSurface;
        t.italicStyle.italic = true;
        t.linkStyle = MdTextStyle{};
        t.linkStyle.color = s.primary;
        t.linkStyle.underline = true;
        t.codeBlockBackground = dark ? QColor(0x1E1E1E) : QColor(0xF6F8FA);
        t.codeBlockRadius = 10;
        t.codeBlockPadding = QMarginsF(14, 14, 14, 14);
        t.blockquoteBackground = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.05f);
        t.blockquoteBorderColor = dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.12f);
        t.blockquotePadding = QMarginsF(10, 10, 10, 0);
        t.blockquoteRadius = 1;
        t.tableBorderColor = s.outlineVariant;
        t.tableHeaderBackground = dark ? s.surfaceContainerHigh : AppTheme::alpha(s.primaryContainer, 0.4);
        t.tableHeaderStyle = text(14, 1.6, 600);
        t.tableCellPadding = QMarginsF(12, 9, 12, 9);
        t.tableOddRowBackground = dark ? s.surfaceContainerLow : s.surfaceContainerLowest;
        t.tableEvenRowBackground = dark ? s.surfaceContainer : s.surfaceContainerLow;
        const QColor marker = dark ? QColor::fromRgbF(1, 1, 1, 0.70f) : QColor::fromRgbF(0, 0, 0, 0.54f);
        t.unorderedListMarkerColor = marker;
        t.orderedListMarkerColor = marker;
        t.checkboxActiveColor = marker;
        t.dividerColor = s.outlineVariant;
        t.inlineCodeBackground = s.surfaceContainerHighest;
        t.paragraphSpacing = 12;
        t.headingSpacing = 16;
        // Scaling comes last so it multiplies the sizes set above; body text of 15 at a scale of
        // 1.2 becomes 18.
        scaleMarkdownText(t, TextScale::instance().scale());
    });
}

void scaleMarkdownText(MarkdownTheme& t, double factor) {
    // At 1.0 nothing would change, so the loop is skipped.
    if (factor == 1.0)
        return;
    for (MdTextStyle* style :
         {&t.textStyle, &t.h1Style, &t.h2Style, &t.h3Style, &t.h4Style, &t.h5Style, &t.h6Style, &t.boldStyle,
          &t.italicStyle, &t.strikethroughStyle, &t.linkStyle, &t.inlineCodeStyle, &t.codeBlockStyle})
        if (style->fontSize)
            style->fontSize = *style->fontSize * factor;
    // The table header style is optional and is scaled only when it is present and has a size.
    if (t.tableHeaderStyle && t.tableHeaderStyle->fontSize)
        t.tableHeaderStyle->fontSize = *t.tableHeaderStyle->fontSize * factor;
    t.paragraphSpacing *= factor;
    t.headingSpacing *= factor;
}

markdown::MarkdownConfig bubbleMarkdownConfig(QWidget* owner) {
    markdown::MarkdownConfig config;
    config.foldCodeBlocks = true;
    config.foldThresholdLines = 15;
    config.onLinkTap = [](const QString& url) { openLink(url); };
    // The save callback may run after the owner is destroyed. The QPointer is null then, so the
    // dialog gets no parent and no toast is shown.
    QPointer<QWidget> guard(owner);
    config.onSaveDiagramImage = [guard](const QByteArray& png) {
        // The suggested name carries the current time in milliseconds, so saves in a row propose
        // different names.
        const QString name = QStringLiteral("mermaid_%1.png").arg(QDateTime::currentMSecsSinceEpoch());
        const QString path = QFileDialog::getSaveFileName(guard ? guard->window() : nullptr,
                                                          QStringLiteral("保存 Mermaid 图片"), name,
                                                          QStringLiteral("PNG (*.png)"));
        // An empty path means the dialog was cancelled; nothing is written and nothing is shown.
        if (path.isEmpty())
            return;
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
        // write or a failed commit leaves any existing file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
            if (guard)
                Toast::show(guard, QStringLiteral("导出失败: ") + file.errorString());
            return;
        }
        if (guard)
            Toast::show(guard, QStringLiteral("图片已保存"));
    };
    return config;
}

QHash<int, bool>& codeBlockStatesFor(const QString& messageId) {
    // Function-local static: operator[] creates an empty entry for an unseen id, and nothing here
    // ever removes an entry.
    static QHash<QString, QHash<int, bool>> states;
    return states[messageId];
}

} // namespace quenda

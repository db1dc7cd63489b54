/*
 * Shows the model's thinking as a header that folds and unfolds a muted Markdown preview, with a
 * copy button and a guide line beside the body. setReasoning takes each update from the bubble,
 * and apply sets the open state, fills the preview only when it is open and its text is stale, and
 * positions the children through place. A hash in this file, keyed by message id, holds the user's
 * own open or closed choice, so the section follows the thinking state only until the user toggles
 * it. Height comes from heightForWidth: the header and bottom gap when folded, plus the preview's
 * wrapped height when open.
 */
#include "widgets/message/reasoning_section.h"

#include "markdown/markdown_preview.h"
#include "widgets/message/bubble_markdown.h"
#include "widgets/message/text_scale.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/pressable.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quenda {

namespace {

// The header row's fixed height; heightForWidth, place and paintEvent all measure the body from
// it.
constexpr int kHeaderHeight = 28;
constexpr int kIndent = 14;   // the body starts right of the guide line
constexpr int kBodyGap = 4;   // between the header and the body
constexpr int kBottomGap = 8; // between the thinking and the reply
// The side of the square copy button. place puts it 4 pixels right of the header, and sizeHint
// reserves that width only while the section is open.
constexpr int kCopySize = 26;

// The user's open or closed choice by message id: a rebuilt bubble shows it as it was.
QHash<QString, bool>& userChoices() {
    // A function-local static, so one table serves all sections; this file only adds or overwrites
    // entries.
    static QHash<QString, bool> choices;
    return choices;
}

} // namespace

// The clickable header line: a sparkle, the title and a chevron.
class ReasoningHeader : public Pressable {
public:
    explicit ReasoningHeader(QWidget* parent) : Pressable(parent) { setFixedHeight(kHeaderHeight); }

    // apply calls this on every update, so an unchanged title and state skip the relayout and
    // repaint.
    void set(const QString& text, bool expanded) {
        if (text == _text && expanded == _expanded)
            return;
        _text = text;
        _expanded = expanded;
        updateGeometry();
        update();
    }
    QString text() const { return _text; }

    QSize sizeHint() const override {
        const QFontMetrics fm(AppFonts::text(13, QFont::Medium));
        // 8 padding, a 16 icon, a 6 gap, the title, a 6 gap, a 16 chevron and 8 padding; a
        // 60-pixel title gives a width of 120.
        return {8 + 16 + 6 + fm.horizontalAdvance(_text) + 6 + 16 + 8, kHeaderHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const MaterialScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The background is filled only under the pointer, and it is stronger while pressed.
        if (hovered()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, AppTheme::alpha(s.onSurface, pressed() ? 0.10 : 0.06));
        }
        const QColor muted = AppTheme::alpha(s.onSurfaceVariant, 0.9);
        drawIcon(p, QRectF(8, (height() - 16) / 2.0, 16, 16), icons::autoAwesome, s.primary, 15);
        const QFont font = AppFonts::text(13, QFont::Medium);
        p.setFont(font);
        p.setPen(muted);
        const int textLeft = 8 + 16 + 6;
        const int textWidth = QFontMetrics(font).horizontalAdvance(_text);
        p.drawText(QRect(textLeft, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
        // The chevron is placed from the same measured title width, so it always follows the title
        // directly.
        drawIcon(p, QRectF(textLeft + textWidth + 6, (height() - 16) / 2.0, 16, 16),
                 _expanded ? icons::expandMore : icons::chevronRight, muted, 16);
    }

private:
    QString _text;
    bool _expanded = false;
};

markdown::MarkdownTheme reasoningMarkdownTheme(const AppTheme& theme) {
    const QColor muted = theme.scheme.onSurfaceVariant;
    // Starts from the reply's Markdown theme and sets the colour and size of body text and of
    // every heading level. The text scale is applied last, so it multiplies these smaller sizes.
    return bubbleMarkdownTheme(theme).copyWith([&](markdown::MarkdownTheme& t) {
        auto quiet = [&](markdown::MdTextStyle& style, qreal size) {
            style.color = muted;
            style.fontSize = size;
        };
        quiet(t.textStyle, 13.5);
        t.textStyle.lineHeight = 1.55;
        quiet(t.h1Style, 17);
        quiet(t.h2Style, 16);
        quiet(t.h3Style, 15);
        quiet(t.h4Style, 14);
        quiet(t.h5Style, 13.5);
        quiet(t.h6Style, 13);
        t.boldStyle.color = muted;
        t.italicStyle.color = muted;
        t.paragraphSpacing = 8;
        t.headingSpacing = 10;
        scaleMarkdownText(t, TextScale::instance().scale());
    });
}

ReasoningSection::ReasoningSection(const QString& messageId, QWidget* parent)
    : QWidget(parent), _messageId(messageId) {
    _header = new ReasoningHeader(this);
    connect(_header, &Pressable::clicked, this, &ReasoningSection::toggle);
    _copy = new IconButton(icons::contentCopy, 14, this);
    _copy->setFixedSize(kCopySize, kCopySize);
    _copy->setToolTip(QStringLiteral("复制思考过程"));
    connect(_copy, &IconButton::clicked, this, &ReasoningSection::copy);
    _preview = new markdown::MarkdownPreview(this);
    _preview->setTheme(reasoningMarkdownTheme(currentTheme()));
    _preview->setConfig(bubbleMarkdownConfig(this));
    // The preview is the context object, so these connections end when the preview is destroyed.
    connect(&ThemeController::instance(), &ThemeController::changed, _preview,
            [this] { _preview->setTheme(reasoningMarkdownTheme(currentTheme())); });
    connect(&TextScale::instance(), &TextScale::changed, _preview,
            [this] { _preview->setTheme(reasoningMarkdownTheme(currentTheme())); });
    // A Maximum width policy lets the section shrink below its hint but not grow past it, and
    // height-for-width makes the layout ask heightForWidth.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Starts folded with an empty preview, so nothing is laid out until the section is first
    // opened.
    apply(false);
}

QString ReasoningSection::headerText() const {
    if (_thinking || !_ms)
        return QStringLiteral("思考过程");
    // Rounds to the nearest second, never below 1: 1499 ms gives 1999 / 1000 = 1, 2500 ms gives 3,
    // and 200 ms gives 1.
    return QStringLiteral("已思考 %1 秒").arg(std::max(1, (*_ms + 500) / 1000));
}

void ReasoningSection::setReasoning(const QString& text, bool thinking, std::optional<int> ms) {
    // Only a change of text marks the preview stale; an update of the status or the time alone
    // keeps it.
    if (text != _text)
        _previewCurrent = false;
    _text = text;
    _thinking = thinking;
    _ms = ms;
    // Open while the model thinks, folded once it answers; a choice of the user's holds.
    const auto choice = userChoices().constFind(_messageId);
    // A stored choice wins; otherwise the section is open exactly while the model thinks, so it
    // folds once thinking ends.
    apply(choice != userChoices().constEnd() ? *choice : thinking);
}

void ReasoningSection::setExpanded(bool expanded) {
    // With an empty id the choice cannot be found again after a rebuild, so it is applied but not
    // stored.
    if (!_messageId.isEmpty())
        userChoices().insert(_messageId, expanded);
    apply(expanded);
}

void ReasoningSection::apply(bool expanded) {
    _expanded = expanded;
    // Folded thinking is not laid out: a long one streams in without cost while closed.
    if (_expanded && !_previewCurrent) {
        _preview->setText(_text);
        _previewCurrent = true;
    }
    _preview->setVisible(_expanded);
    // The copy button shows only when the section is open and there is text to copy.
    _copy->setVisible(_expanded && !_text.isEmpty());
    _header->set(headerText(), _expanded);
    place();
    updateGeometry();
    update();
}

QWidget* ReasoningSection::header() const {
    return _header;
}

void ReasoningSection::copy() {
    QApplication::clipboard()->setText(_text);
    Toast::show(this, QStringLiteral("已复制到剪贴板"));
}

void ReasoningSection::setMaxWidth(int width) {
    if (width == _maxWidth)
        return;
    _maxWidth = width;
    setMaximumWidth(width);
    updateGeometry();
}

int ReasoningSection::heightForWidth(int width) const {
    if (!_expanded)
        return kHeaderHeight + kBottomGap;
    // The offered width is capped at _maxWidth, less the indent, and kept at least 1: width 800
    // with a maximum of 720 gives a body of 706.
    const int bodyWidth = std::max(1, std::min(width, _maxWidth) - kIndent);
    return kHeaderHeight + kBodyGap + _preview->heightForWidth(bodyWidth) + kBottomGap;
}

QSize ReasoningSection::sizeHint() const {
    // The header's width, plus the copy button while open; then widened to the preview's natural
    // width when open, and finally capped at _maxWidth.
    int w = _header->sizeHint().width() + (_expanded ? kCopySize + 4 : 0);
    if (_expanded)
        w = std::max(w, _preview->naturalWidth(_maxWidth - kIndent) + kIndent);
    w = std::min(w, _maxWidth);
    return {w, heightForWidth(w)};
}

QSize ReasoningSection::minimumSizeHint() const {
    return {std::min(_maxWidth, _header->sizeHint().width()), kHeaderHeight + kBottomGap};
}

void ReasoningSection::resizeEvent(QResizeEvent*) {
    place();
}

void ReasoningSection::place() {
    // The header keeps its natural width unless the section is too narrow to fit the copy button
    // and its gap; then it shrinks, down to 1 pixel.
    const int headerWidth = std::min(_header->sizeHint().width(), std::max(1, width() - kCopySize - 4));
    _header->setGeometry(0, 0, headerWidth, kHeaderHeight);
    _copy->move(headerWidth + 4, (kHeaderHeight - kCopySize) / 2);
    // The preview is positioned only while open; a folded preview keeps its old geometry and stays
    // hidden.
    if (_expanded)
        _preview->setGeometry(kIndent, kHeaderHeight + kBodyGap, std::max(1, width() - kIndent),
                              std::max(1, height() - kHeaderHeight - kBodyGap - kBottomGap));
}

void ReasoningSection::paintEvent(QPaintEvent*) {
    if (!_expanded)
        return;
    // A guide line down the left of the thinking, as a quote has.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath line;
    // A 2-pixel bar at x 3 that spans the same height as the preview, from under the header gap
    // down to the bottom gap.
    line.addRoundedRect(
        QRectF(3, kHeaderHeight + kBodyGap, 2, height() - kHeaderHeight - kBodyGap - kBottomGap), 1, 1);
    p.fillPath(line, currentTheme().scheme.outlineVariant);
}

} // namespace quenda

/*
 * Builds the two cards of calls shown under a message. CallSummaryCard keeps its open/closed
 * choice in a shared ToolCallCardState, and on every change it deletes and recreates all its child
 * widgets: a CardHeader, and when expanded a divider, one CallRow per call and a read-only result
 * box under the open row. Clicks on the header and rows lead back to toggle() and clickRow(),
 * which change the state and rebuild. A 50 ms timer repaints the header and rows so their spinners
 * turn while a call runs. ToolCallCards sorts the calls by toolCallKind into the skill and tool
 * cards, drops hidden ones, and can give both cards a state kept per message id.
 */
#include "widgets/message/tool_call_cards.h"

#include "widgets/message/tool_call_texts.h"
#include "widgets/shared/pressable.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quenda {

namespace {

const QColor skillAccent(0x7C, 0x4D, 0xFF);
const QColor successGreen(0x4C, 0xAF, 0x50);

constexpr char16_t iconBuild = 0xe869;
constexpr char16_t iconWand = 0xe8b1; // auto fix
constexpr char16_t iconPuzzle = 0xe87b;
constexpr char16_t iconCheckCircle = 0xe86c;
constexpr char16_t iconError = 0xe000;
constexpr char16_t iconExpandLess = 0xe5ce;
constexpr char16_t iconExpandMore = 0xe5cf;
constexpr char16_t iconChevron = 0xe5cc;

// Maps a tool name to its glyph; any name missing from the table gets the generic build glyph.
char16_t toolIcon(const QString& name) {
    static const QHash<QString, char16_t> icons = {
        {"read_file", 0xe873},     {"write_file", 0xe3c9},  {"edit_file", 0xe254},
        {"create_file", 0xe89c},   {"delete_file", 0xe872}, {"list_directory", 0xe2c7},
        {"search_files", 0xe8b6},  {"grep_search", 0xe8b6}, {"create_directory", 0xe2cc},
        {"get_file_info", 0xe88e}, {"run_command", 0xeb8e}, {"web_search", 0xe894},
    };
    return icons.value(name, iconBuild);
}

// A small turning arc while something runs.
void drawSpinner(QPainter& p, const QRectF& rect, const QColor& color) {
    // The arc's angle comes from the wall clock, one degree every 4 ms, so a full turn takes 1.44
    // s and all spinners painted together show the same angle; the arc only moves when something
    // repaints, which the card's timer does.
    const int phase = static_cast<int>((QDateTime::currentMSecsSinceEpoch() / 4) % 360);
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree; the negated phase makes it turn clockwise, and
    // the 270-degree span leaves a quarter-turn gap.
    p.drawArc(rect.adjusted(2, 2, -2, -2), -phase * 16, 270 * 16);
}

// The card's clickable top line: the kind glyph, the header text, a spinner or done mark, and an
// open/closed arrow.
class CardHeader : public Pressable {
public:
    CardHeader(bool skill, QWidget* parent) : Pressable(parent), _skill(skill) { setFixedHeight(36); }
    // The card calls this once, right after creating the header in rebuild().
    void set(const QString& text, bool done, bool open) {
        _text = text;
        _done = done;
        _open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const MaterialScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered())
            p.fillRect(rect(), AppTheme::alpha(s.onSurface, 0.04));
        const QColor accent = _skill ? skillAccent : s.onSurfaceVariant;
        drawIcon(p, QRectF(10, 9, 18, 18), _skill ? iconWand : iconBuild, accent, 16);
        // The header text is split at its first " · ": the part before it is drawn in the medium
        // font, and the rest (the time suffix, e.g. " · 1.2s") is drawn right after it in a
        // smaller, muted font.
        const qsizetype dot = _text.indexOf(QStringLiteral(" · "));
        const QString main = dot >= 0 ? _text.left(dot) : _text;
        p.setFont(AppFonts::text(13, QFont::Medium));
        p.setPen(s.onSurface);
        // Text starts at 34 px, after the 10 px inset and the 18 px icon; the width keeps 56 px on
        // the right free for the status mark and arrow.
        const QRectF textRect(34, 0, width() - 90, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, main);
        if (dot >= 0) {
            // Measured with the same font as the main part, so the suffix starts exactly where
            // that part ends.
            const qreal x = 34 + QFontMetricsF(AppFonts::text(13, QFont::Medium)).horizontalAdvance(main);
            p.setFont(AppFonts::text(11));
            p.setPen(s.onSurfaceVariant);
            p.drawText(QRectF(x, 0, width() - x - 56, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       _text.mid(dot));
        }
        const QRectF status(width() - 56, 10, 16, 16);
        // A spinner shows until every call is done; after that only the skill card draws a check,
        // and the tool card leaves the spot empty.
        if (!_done)
            drawSpinner(p, status, _skill ? skillAccent : s.primary);
        else if (_skill)
            drawIcon(p, status, iconCheckCircle, successGreen, 16);
        drawIcon(p, QRectF(width() - 32, 8, 20, 20), _open ? iconExpandLess : iconExpandMore,
                 s.onSurfaceVariant, 20);
    }

private:
    bool _skill;
    QString _text;
    bool _done = false;
    bool _open = false;
};

// One call's row: glyph, label, a monospace summary elided to fit, a status mark, and a chevron
// when the row can be opened (a finished, failed call).
class CallRow : public Pressable {
public:
    CallRow(bool skill, const ToolCall& call, bool open, QWidget* parent)
        : Pressable(parent), _skill(skill), _call(call), _open(open) {
        setFixedHeight(32);
        // Rows that cannot be opened get the plain arrow cursor instead of Pressable's.
        if (!isRowExpandable(call))
            setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const MaterialScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered() && isRowExpandable(_call))
            p.fillRect(rect(), AppTheme::alpha(s.onSurface, 0.04));
        drawIcon(p, QRectF(12, 8, 16, 16), _skill ? iconPuzzle : toolIcon(_call.name),
                 _skill ? skillAccent : s.onSurfaceVariant, 15);
        const QString label = _skill ? skillCallLabel(_call.name) : toolCallLabel(_call.name);
        p.setFont(AppFonts::text(12, QFont::Medium));
        p.setPen(s.onSurface);
        const qreal labelWidth = QFontMetricsF(p.font()).horizontalAdvance(label);
        p.drawText(QRectF(34, 0, labelWidth + 2, height()), Qt::AlignVCenter, label);
        const QString summary = _skill ? skillCallSubtitle(_call) : toolCallSummary(_call);
        const qreal x = 34 + labelWidth + 10;
        // The summary's right edge leaves 56 px for the status mark and chevron on expandable
        // rows, otherwise 34 px; if the label fills the row, no summary is drawn. E.g. width 300,
        // a 100 px label, expandable: x = 144, right = 244, so 100 px of summary.
        const qreal right = width() - (isRowExpandable(_call) ? 56 : 34);
        if (!summary.isEmpty() && right > x) {
            const QFont mono = AppFonts::monospace(11);
            p.setFont(mono);
            p.setPen(s.onSurfaceVariant);
            p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter,
                       QFontMetricsF(mono).elidedText(summary.simplified(), Qt::ElideRight, right - x));
        }
        const QRectF status(width() - (isRowExpandable(_call) ? 52 : 30), 8, 16, 16);
        // The spinner shows while the call runs or has no result yet; after that, a check or error
        // glyph by isSuccess.
        if (_call.isExecuting || !_call.result)
            drawSpinner(p, status, _skill ? skillAccent : s.primary);
        else if (_call.isSuccess)
            drawIcon(p, status, iconCheckCircle, successGreen, 16);
        else
            drawIcon(p, status, iconError, s.error, 16);
        if (isRowExpandable(_call)) {
            p.save();
            // The chevron is turned about its own centre, 22 px from the right edge at mid height,
            // so it points down while the row is open.
            p.translate(width() - 22, 16);
            p.rotate(_open ? 90 : 0);
            drawIcon(p, QRectF(-9, -9, 18, 18), iconChevron, s.onSurfaceVariant, 18);
            p.restore();
        }
    }

private:
    bool _skill;
    // The row keeps its own copy of the call; rebuild() creates new rows whenever the calls
    // change.
    ToolCall _call;
    bool _open;
};

} // namespace

// The card starts hidden, and rebuild() shows it only when it has calls. The object name lets the
// style sheet target this card alone, and WA_StyledBackground makes a plain QWidget paint that
// background.
CallSummaryCard::CallSummaryCard(bool skill, QWidget* parent) : QWidget(parent), _skill(skill) {
    setObjectName(QStringLiteral("callCard"));
    setAttribute(Qt::WA_StyledBackground);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(1, 1, 1, 1);
    _column->setSpacing(0);
    // Turns the spinners while a call runs; stopped once every call is done.
    _spin = new QTimer(this);
    _spin->setInterval(50);
    // Each tick repaints every Pressable in the card (header and rows) so spinners driven by the
    // clock move; a hidden card skips the work.
    connect(_spin, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        for (QWidget* child : findChildren<Pressable*>())
            child->update();
    });
    // The card's colours are set when it is built: build it again in the new theme.
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        if (!_calls.isEmpty())
            rebuild();
    });
    hide();
}

bool CallSummaryCard::setCalls(const QList<ToolCall>& calls) {
    auto same = [](const ToolCall& a, const ToolCall& b) {
        return a.id == b.id && a.name == b.name && a.result == b.result && a.isExecuting == b.isExecuting &&
               a.isSuccess == b.isSuccess && a.startedAt == b.startedAt && a.finishedAt == b.finishedAt &&
               a.arguments == b.arguments;
    };
    // Changed when the count differs or any call at the same position differs in a field that is
    // drawn; an identical list returns false without a rebuild.
    bool changed = calls.size() != _calls.size();
    for (qsizetype i = 0; !changed && i < calls.size(); ++i)
        changed = !same(calls[i], _calls[i]);
    if (!changed)
        return false;
    // The open state is decided once per state object, on its first non-empty list; later lists,
    // empty ones included, keep the user's choice.
    if (!_state->known && !calls.isEmpty()) {
        // A card first shown while the turn runs stays open; one read from disk starts closed.
        _state->known = true;
        _state->expanded =
            std::any_of(calls.begin(), calls.end(), [](const ToolCall& c) { return c.isExecuting; });
    }
    _calls = calls;
    // An open row index past the end of the new list is dropped, so rebuild() never refers to a
    // missing row; an index still in range stays open.
    if (_state->openRow && *_state->openRow >= _calls.size())
        _state->openRow.reset();
    rebuild();
    return true;
}

void CallSummaryCard::setState(std::shared_ptr<ToolCallCardState> state) {
    // A null state gives the card a new one of its own; with calls already present it rebuilds at
    // once to show the state's choice.
    _state = state ? std::move(state) : std::make_shared<ToolCallCardState>();
    if (!_calls.isEmpty())
        rebuild();
}

void CallSummaryCard::toggle() {
    _state->expanded = !_state->expanded;
    rebuild();
}

void CallSummaryCard::clickRow(int index) {
    // Indices out of range and rows without a failed result are ignored. Clicking the open row
    // closes it, and clicking another row moves the opening there, so at most one row is open.
    if (index < 0 || index >= _calls.size() || !isRowExpandable(_calls[index]))
        return;
    _state->openRow = (_state->openRow == index) ? std::nullopt : std::optional<int>(index);
    rebuild();
}

QString CallSummaryCard::headerText() const {
    return _skill ? skillCardHeader(_calls) : toolCardHeader(_calls);
}

int CallSummaryCard::rowCount() const {
    // Rows count only while expanded; a closed card reports zero even when it has calls.
    return _state->expanded ? static_cast<int>(_calls.size()) : 0;
}

void CallSummaryCard::rebuild() {
    // All child widgets are removed and deleted, deleteLater because the clicked row's handler may
    // still be running. Hiding and unparenting each one first makes it disappear at once.
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    setVisible(!_calls.isEmpty());
    // The timer stops when nothing spins (no calls, or all done) and starts on the first running
    // call; the isActive check keeps a running timer from being restarted.
    if (allCallsDone(_calls) || _calls.isEmpty())
        _spin->stop();
    else if (!_spin->isActive())
        _spin->start();
    if (_calls.isEmpty())
        return;
    const MaterialScheme& s = currentTheme().scheme;
    // The colours are fixed in the style sheet at build time, which is why a theme change calls
    // rebuild(). The skill border is a translucent accent, so it needs HexArgb to keep its alpha.
    setStyleSheet(
        QStringLiteral("QWidget#callCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(s.surfaceContainerLow.name(), _skill
                                                   ? AppTheme::alpha(skillAccent, 0.35).name(QColor::HexArgb)
                                                   : s.outlineVariant.name()));
    auto* header = new CardHeader(_skill, this);
    header->set(headerText(), allCallsDone(_calls), _state->expanded);
    connect(header, &Pressable::clicked, this, [this] { toggle(); });
    _column->addWidget(header);
    // A closed card shows only its header; updateGeometry() lets the parent layout shrink to it.
    if (!_state->expanded) {
        updateGeometry();
        return;
    }
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(s.outlineVariant.name()));
    _column->addWidget(divider);
    for (int i = 0; i < _calls.size(); ++i) {
        const ToolCall& call = _calls[i];
        auto* row = new CallRow(_skill, call, _state->openRow == i, this);
        // i is captured by value, so each row reports its own index.
        connect(row, &Pressable::clicked, this, [this, i] { clickRow(i); });
        _column->addWidget(row);
        // Only the open row that has a result gets a box, and clickRow() opens only rows with a
        // failed result.
        if (_state->openRow == i && call.result) {
            auto* box = new QPlainTextEdit(this);
            box->setReadOnly(true);
            box->setPlainText(callResultText(*call.result));
            box->setFont(AppFonts::monospace(11));
            const QColor border = call.isSuccess ? (_skill ? skillAccent : successGreen) : s.error;
            box->setStyleSheet(
                QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                               " border-radius: 6px; margin: 2px 10px 8px 10px; }")
                    .arg(s.surface.name(), (call.isSuccess ? s.onSurface : s.error).name(),
                         AppTheme::alpha(border, 0.5).name(QColor::HexArgb)));
            // The height is the line count (newlines + 1) times the line spacing plus 22 px,
            // capped at 180 px, past which the box scrolls. E.g. 3 lines at 15 px spacing give 3 ×
            // 15 + 22 = 67 px.
            const int lines = static_cast<int>(box->toPlainText().count(QLatin1Char('\n'))) + 1;
            box->setFixedHeight(std::min(180, lines * QFontMetrics(box->font()).lineSpacing() + 22));
            _column->addWidget(box);
        }
    }
    updateGeometry();
}

// The skills card sits above the tools card; the whole widget stays hidden until setCalls finds a
// call to show.
ToolCallCards::ToolCallCards(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 6);
    column->setSpacing(6);
    _skills = new CallSummaryCard(true, this);
    _tools = new CallSummaryCard(false, this);
    column->addWidget(_skills);
    column->addWidget(_tools);
    hide();
}

// The static map ties both cards' states to a message id, so a rebuilt bubble for the same message
// gets the same objects back and opens as before; an empty id leaves the cards with their own
// states.
void ToolCallCards::keepStateFor(const QString& messageId) {
    // Per message, for the life of the application: a few bytes per message with calls.
    static QHash<QString, std::pair<std::shared_ptr<ToolCallCardState>, std::shared_ptr<ToolCallCardState>>>
        states;
    if (messageId.isEmpty())
        return;
    auto& kept = states[messageId];
    // The first time an id is seen, both states are created together; later calls reuse them.
    if (!kept.first) {
        kept.first = std::make_shared<ToolCallCardState>();
        kept.second = std::make_shared<ToolCallCardState>();
    }
    _skills->setState(kept.first);
    _tools->setState(kept.second);
}

QSize ToolCallCards::sizeHint() const {
    // As wide as the room allows, up to a comfortable reading width: the rows draw their texts
    // elided into whatever width they get.
    QSize hint = QWidget::sizeHint();
    // The width is capped at 560 px, or at the maximum width if that is smaller; the height comes
    // from the layout.
    hint.setWidth(std::min(maximumWidth(), 560));
    return hint;
}

bool ToolCallCards::setCalls(const QList<ToolCall>& calls) {
    QList<ToolCall> skills;
    QList<ToolCall> tools;
    for (const ToolCall& call : calls) {
        // Each call goes to exactly one card or to none; hidden calls appear nowhere and do not
        // count toward showing the widget.
        switch (toolCallKind(call)) {
        case ToolCallKind::skill:
            skills << call;
            break;
        case ToolCallKind::tool:
            tools << call;
            break;
        case ToolCallKind::hidden:
            break;
        }
    }
    // Both results are taken before they are combined, so short-circuit evaluation never skips one
    // card's update.
    const bool changedSkills = _skills->setCalls(skills);
    const bool changedTools = _tools->setCalls(tools);
    // Shown when at least one card has calls.
    setVisible(!skills.isEmpty() || !tools.isEmpty());
    return changedSkills || changedTools;
}

} // namespace quenda

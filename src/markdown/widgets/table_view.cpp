/*
 * Shows a Markdown table as one canvas inside a scroll area that scrolls only sideways. Each cell
 * is a TextFlow built from the table's rows. layoutAt measures the flows and derives column
 * widths, row heights, each cell's rect and the table size, all separated by 1-pixel grid lines.
 * It caches the result by width. The canvas is resized to that size, paints backgrounds, grid and
 * cells, and feeds mouse and key input to one selection spanning every cell. updateTable lets a
 * streamed reply grow the table while keeping the unchanged leading rows' flows.
 */
#include "markdown/widgets/table_view.h"

#include "markdown/widgets/flow_builder.h"
#include "markdown/widgets/markdown_builder.h"
#include "markdown/widgets/scroll_style.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace quenda::markdown {

// Paints the whole table and drives the selection across its cells.
class TableCanvas : public QWidget {
public:
    // Mouse tracking lets plain moves switch the cursor over links. Click focus lets the copy and
    // select-all keys reach the canvas after a click.
    explicit TableCanvas(TableWidget* owner) : _owner(owner) {
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::IBeamCursor);
    }
    // Holds every cell flow in row-major order, set by resetSelection; its points are canvas
    // coordinates.
    FlowSelection selection;

protected:
    void paintEvent(QPaintEvent*) override {
        const TableWidget& t = *_owner;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel outline on pixel centres so it draws crisp.
        const QRectF all =
            QRectF(0, 0, t._tableSize.width(), t._tableSize.height()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(all, 8, 8);
        p.setClipPath(clip);
        // Fills start below the 1-pixel top border, and each row advances by its height plus one
        // grid line. The fill is full width; the rounded clip trims the corners.
        qreal y = 1;
        const int rows = int(t._cells.size());
        for (int r = 0; r < rows; ++r) {
            if (const auto bg = t.rowBackground(r))
                p.fillRect(QRectF(0, y, all.width() + 1, t._rowHeights[r]), *bg);
            y += t._rowHeights[r] + 1;
        }
        // Grid lines.
        p.setPen(QPen(t._theme.tableBorderColor, 1));
        // Interior lines sit half a pixel into each 1-pixel gap. For row heights 20 and 30, the
        // first line is at 0.5 + 21 = 21.5. The outer border is the clip path, stroked at the end.
        y = 0.5;
        for (int r = 0; r < rows - 1; ++r) {
            y += t._rowHeights[r] + 1;
            p.drawLine(QPointF(0, y), QPointF(all.right(), y));
        }
        qreal x = 0.5;
        for (int c = 0; c + 1 < t._columns; ++c) {
            x += t._colWidths[c] + 1;
            p.drawLine(QPointF(x, 0), QPointF(x, all.bottom()));
        }
        // Each cell paints only its own slice of the shared selection, as a character range local
        // to that cell.
        const QColor sel = selectionColor(this);
        for (const auto& row : t._cells)
            for (const auto& cell : row) {
                const auto [from, to] = selection.rangeOf(cell.get());
                cell->paint(p, cell->rect.topLeft(), from, to, sel);
            }
        // Clipping is turned off first so the whole width of the rounded outline's stroke is
        // visible.
        p.setClipping(false);
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        // The link under the press is remembered; it is followed only if the release lands on the
        // same link.
        _pressLink = linkAt(e->position());
        selection.press(e->position());
        update();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) {
            selection.extendTo(e->position());
            update();
        } else {
            setCursor(linkAt(e->position()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A link opens only for a left click that made no selection, pressed and released on the
        // same followable link, when a handler is configured.
        if (e->button() == Qt::LeftButton && !_pressLink.isEmpty() && !selection.hasSelection() &&
            linkAt(e->position()) == _pressLink && isFollowableLink(_pressLink) && _owner->_config.onLinkTap)
            _owner->_config.onLinkTap(_pressLink);
        _pressLink.clear();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        selection.selectWordAt(e->position());
        update();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Copy with nothing selected is consumed and leaves the clipboard alone.
        if (e->matches(QKeySequence::Copy)) {
            if (selection.hasSelection())
                QApplication::clipboard()->setText(selection.selectedText());
            return;
        }
        if (e->matches(QKeySequence::SelectAll)) {
            selection.selectAll();
            update();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        showCopyMenu(
            this, e->globalPos(), selection.hasSelection(),
            [this] { QApplication::clipboard()->setText(selection.selectedText()); },
            [this] {
                selection.selectAll();
                update();
            });
    }

private:
    // Converts the canvas point into the flow's own coordinates by subtracting the cell's
    // top-left.
    QString linkAt(QPointF at) const {
        TextFlow* flow = selection.flowAt(at);
        return flow ? flow->linkAt(at - flow->rect.topLeft()) : QString();
    }
    TableWidget* _owner;
    QString _pressLink;
};

// The first row fixes the column count. buildRow gives short rows empty cells and ignores cells
// beyond that count. The vertical bar stays off because heightForWidth sizes the widget to the
// whole table. The canvas is not resizable so it keeps the table size that resizeEvent gives it.
TableWidget::TableWidget(std::shared_ptr<const MdTable> table, const MarkdownTheme& theme,
                         const MarkdownConfig& config, QWidget* parent)
    : MdBlockWidget(parent), _table(std::move(table)), _theme(theme), _config(config) {
    _columns = _table->rows.empty() ? 0 : int(_table->rows.front().cells.size());
    for (const MdTableRow& row : _table->rows)
        _cells.push_back(buildRow(row));
    _scroll = new QScrollArea(this);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setWidgetResizable(false);
    _canvas = new TableCanvas(this);
    _scroll->setWidget(_canvas);
    styleReplyScrollArea(_scroll, _theme);
    // resetSelection fills the canvas's selection, so it must run after the canvas exists.
    resetSelection();
    // Fixed height that follows the width, through heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::vector<std::unique_ptr<TextFlow>> TableWidget::buildRow(const MdTableRow& row) const {
    FlowBuilder builder(_theme);
    std::vector<std::unique_ptr<TextFlow>> cells;
    // Header rows use the theme's header style merged over the text style, or the text style at
    // weight 700 when the theme has none.
    MdTextStyle style = _theme.textStyle;
    if (row.isHeader)
        style = _theme.tableHeaderStyle ? _theme.textStyle.merged(*_theme.tableHeaderStyle)
                                        : _theme.textStyle.withWeight(700);
    for (int c = 0; c < _columns; ++c) {
        FlowOptions options;
        options.tableCell = true;
        // Columns without an alignment default to left.
        const MdTableAlign align =
            c < int(_table->alignments.size()) ? _table->alignments[c] : MdTableAlign::left;
        options.alignment = align == MdTableAlign::center  ? Qt::AlignHCenter
                            : align == MdTableAlign::right ? Qt::AlignRight
                                                           : Qt::AlignLeft;
        // Shared empty content for the cells a short row lacks.
        static const MdInlineList empty;
        const MdInlineList& content = c < int(row.cells.size()) ? row.cells[c].content : empty;
        cells.push_back(builder.build(content, style, options));
    }
    return cells;
}

// Rebuilds the selection's items row by row, so a drag runs through the cells in reading order and
// any previous selection is dropped.
void TableWidget::resetSelection() {
    std::vector<Selectable> items;
    for (const auto& row : _cells)
        for (const auto& cell : row)
            items.push_back({cell.get(), nullptr});
    _canvas->selection.setItems(std::move(items));
}

// Refuses the update when either table is empty, the alignments or column count differ, or the
// first row changed. Otherwise it counts the matching leading rows. For example, old rows 0–4 and
// new rows 0–5 with row 3 changed give keep = 3, and rows 3–5 are rebuilt.
bool TableWidget::updateTable(std::shared_ptr<const MdTable> table) {
    if (!table || table->rows.empty() || _table->rows.empty() || table->alignments != _table->alignments)
        return false;
    const int columns = int(table->rows.front().cells.size());
    if (columns != _columns)
        return false;
    const MdTableRow& header = table->rows.front();
    const MdTableRow& oldHeader = _table->rows.front();
    if (header.isHeader != oldHeader.isHeader || !sameTableRow(header, oldHeader))
        return false;
    size_t keep = 1;
    while (keep < table->rows.size() && keep < _table->rows.size() &&
           table->rows[keep].isHeader == _table->rows[keep].isHeader &&
           sameTableRow(table->rows[keep], _table->rows[keep]))
        ++keep;
    _table = std::move(table);
    // Drops every flow from the first differing row on, including rows the new table no longer
    // has.
    _cells.resize(keep);
    for (size_t r = keep; r < _table->rows.size(); ++r)
        _cells.push_back(buildRow(_table->rows[r]));
    _keptRows = int(keep);
    // Forces layoutAt to recompute. The kept flows still reuse their own per-width layouts.
    _laidOutFor = -1;
    resetSelection();
    updateGeometry();
    // Called directly so the canvas takes its new size now, not at the next resize.
    resizeEvent(nullptr);
    _canvas->update();
    return true;
}

TableWidget::~TableWidget() = default;

// Row 0 always gets the header colour. Then odd rows (1, 3, …) and even rows get their stripe
// colours, any of which may be none.
std::optional<QColor> TableWidget::rowBackground(int row) const {
    if (row == 0)
        return _theme.tableHeaderBackground;
    return row % 2 == 1 ? _theme.tableOddRowBackground : _theme.tableEvenRowBackground;
}

// Out-of-range rows or columns give null.
TextFlow* TableWidget::cell(int row, int column) const {
    if (row < 0 || row >= int(_cells.size()) || column < 0 || column >= _columns)
        return nullptr;
    return _cells[row][column].get();
}

// Recomputes only when the width or basis changes; the basis is the larger of the width and the
// last offered width. The column cap is 0.6 of the basis, held within 160..480. A basis of 600
// gives 360, 1000 gives 480, and 200 gives 160.
void TableWidget::layoutAt(int width) const {
    const int basis = std::max(width, _offeredWidth);
    if (_laidOutFor == width && _laidOutBasis == basis)
        return;
    _laidOutFor = width;
    _laidOutBasis = basis;
    const QMarginsF pad = _theme.tableCellPadding;
    const qreal padW = pad.left() + pad.right();
    // Columns take their natural widths; a column wider than this wraps instead.
    const qreal maxColumn = std::max<qreal>(160, std::min<qreal>(480, basis * 0.6));
    // Each column is at least 24 pixels, and otherwise as wide as its widest cell plus padding, up
    // to the cap.
    _colWidths.assign(_columns, 24);
    for (const auto& row : _cells)
        for (int c = 0; c < _columns; ++c)
            _colWidths[c] =
                std::max(_colWidths[c], std::min(maxColumn, row[c]->naturalWidth(maxColumn) + padW + 1));
    // One grid line per column plus one: three columns of 100 give 304.
    qreal total = _columns + 1;
    for (qreal w : _colWidths)
        total += w;
    _rowHeights.assign(_cells.size(), 0);
    qreal y = 1;
    for (size_t r = 0; r < _cells.size(); ++r) {
        qreal h = 0;
        for (int c = 0; c < _columns; ++c)
            h = std::max(h, _cells[r][c]->layout(_colWidths[c] - padW));
        // Row heights are whole pixels so grid lines and cell rects stay aligned.
        _rowHeights[r] = std::ceil(h + pad.top() + pad.bottom());
        qreal x = 1;
        for (int c = 0; c < _columns; ++c) {
            // Each cell rect is its column's slot, inset by the padding; x starts after the left
            // border and steps over each grid line.
            _cells[r][c]->rect = QRectF(x + pad.left(), y + pad.top(), _colWidths[c] - padW,
                                        _rowHeights[r] - pad.top() - pad.bottom());
            x += _colWidths[c] + 1;
        }
        y += _rowHeights[r] + 1;
    }
    // y ends past the last row's bottom line, so the height covers both outer borders.
    _tableSize = QSize(int(std::ceil(total)), int(std::ceil(y)));
}

int TableWidget::heightForWidth(int width) const {
    layoutAt(width);
    int h = _tableSize.height();
    // A table wider than the space gets the horizontal scroll bar below it, so the bar's height is
    // added.
    if (_tableSize.width() > width)
        h += _scroll->horizontalScrollBar()->sizeHint().height();
    return h;
}

QSize TableWidget::sizeHint() const {
    // At least 100 pixels, so a widget not yet sized still gets a sensible layout.
    layoutAt(std::max(width(), 100));
    return _tableSize;
}

int TableWidget::naturalWidth(int cap) const {
    // Records the cap as the basis for later layouts. Laying out again at exactly the returned
    // width then keeps the same column cap and the same measurements.
    _offeredWidth = cap;
    layoutAt(cap);
    return std::min(cap, _tableSize.width());
}

// The canvas takes the full table size and the scroll area fills the widget, so a wider canvas
// scrolls.
void TableWidget::resizeEvent(QResizeEvent*) {
    layoutAt(width());
    _canvas->resize(_tableSize);
    _scroll->setGeometry(rect());
}

// Cells are joined with tabs and rows with newlines; inline objects contribute their copy text.
QString TableWidget::copyText() const {
    QStringList lines;
    for (const auto& row : _cells) {
        QStringList cells;
        for (const auto& cell : row)
            cells << cell->plainText();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace quenda::markdown

// A Markdown table: bordered, rounded, header row shaded, body rows striped by the theme, cells
// aligned per column, scrolling sideways when wider than the space.
#pragma once

#include "markdown/markdown_config.h"
#include "markdown/markdown_theme.h"
#include "markdown/parser/ast.h"
#include "markdown/widgets/block_view.h"
#include "markdown/widgets/flow_selection.h"

class QScrollArea;

namespace quenda::markdown {

class TableCanvas;

class TableWidget : public MdBlockWidget {
    Q_OBJECT
public:
    TableWidget(std::shared_ptr<const MdTable> table, const MarkdownTheme& theme,
                const MarkdownConfig& config, QWidget* parent = nullptr);
    ~TableWidget() override;

    const MdTable& table() const { return *_table; }
    // Takes the table as a streamed reply grows it: when the header and alignments are the same,
    // the rows before the first changed one keep their cells and only the rest are built.
    // Returns false (and changes nothing) when the table must be built anew.
    bool updateTable(std::shared_ptr<const MdTable> table);
    // How many rows the last update kept (tests).
    int keptRows() const { return _keptRows; }
    // The background of row `row` (0 is the header), or none.
    std::optional<QColor> rowBackground(int row) const;
    // The cell's text flow (tests).
    TextFlow* cell(int row, int column) const;
    QString copyText() const override;
    int naturalWidth(int cap) const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    friend class TableCanvas;
    void layoutAt(int width) const;
    std::vector<std::unique_ptr<TextFlow>> buildRow(const MdTableRow& row) const;
    void resetSelection();

    std::shared_ptr<const MdTable> _table;
    MarkdownTheme _theme;
    MarkdownConfig _config;
    int _columns = 0;
    int _keptRows = 0;
    std::vector<std::vector<std::unique_ptr<TextFlow>>> _cells;
    mutable std::vector<qreal> _colWidths;
    mutable std::vector<qreal> _rowHeights;
    mutable int _laidOutFor = -1;
    mutable int _laidOutBasis = -1;
    // The width last offered to the table (the reply's width): columns are capped by it, not by the
    // table's own width, so a table given exactly its natural width lays out as it was measured.
    mutable int _offeredWidth = 0;
    mutable QSize _tableSize;
    QScrollArea* _scroll;
    TableCanvas* _canvas;
};

} // namespace quenda::markdown

#pragma once

// The keyboard shortcuts of the settings dialog's "快捷键" section: two columns of rows (one when
// two would cut the descriptions short), each a description on the left and its keys as small key
// caps on the right.

#include <QList>
#include <QPair>
#include <QWidget>

namespace quenda {

class ShortcutList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 25;

    // (keys as shown, e.g. "Ctrl+K"; what they do)
    using Entry = QPair<QString, QString>;
    explicit ShortcutList(QWidget* parent = nullptr);

    void setEntries(const QList<Entry>& entries);
    const QList<Entry>& entries() const { return _entries; }
    // The key caps of one entry: "Ctrl+Shift+C" gives Ctrl, Shift, C; "Ctrl++" gives Ctrl, +.
    static QStringList keyCaps(const QString& keys);

    QSize sizeHint() const override;
    int columnCount() const { return _columns; }
    // The description of entry `index` as drawn at the present width (elided when it cannot fit).
    QString shownLabel(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int rowsPerColumn() const {
        return static_cast<int>((_entries.size() + _columns - 1) / std::max(1, _columns));
    }
    // The room one column needs to show every entry whole.
    qreal widestEntry() const;
    qreal columnWidth() const;
    qreal capsWidth(int index) const;
    QRectF entryBox(int index) const;
    void updateColumns();

    QList<Entry> _entries;
    int _columns = 2;
};

} // namespace quenda

#pragma once

// The keyboard shortcuts of the settings dialog's "快捷键" section: two columns of rows, each a
// description on the left and its keys as small key caps on the right.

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

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int rowsPerColumn() const { return static_cast<int>((_entries.size() + 1) / 2); }

    QList<Entry> _entries;
};

} // namespace quenda

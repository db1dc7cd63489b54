#pragma once

// Pieces of the model editor: a labelled text field on a rounded box, and one of the selectable
// API options.

#include "widgets/shared/pressable.h"

#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QLabel;

namespace quenda {

class IconButton;

// A rounded box around a one-line text box, with an optional leading glyph and trailing widget.
class FieldBox : public QWidget {
    Q_OBJECT
public:
    explicit FieldBox(QWidget* parent = nullptr);

    QLineEdit* edit() const { return _edit; }
    void setLeadingIcon(char16_t icon);
    void setTrailing(QWidget* widget);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* _edit;
    std::optional<char16_t> _leading;
};

// A caption above a FieldBox, and an optional help text below it.
class EditorField : public QWidget {
    Q_OBJECT
public:
    EditorField(const QString& caption, const QString& hint, QWidget* parent = nullptr);

    QLineEdit* edit() const { return _box->edit(); }
    FieldBox* box() const { return _box; }
    QString caption() const { return _caption; }
    void setHelp(const QString& help);

private:
    QString _caption;
    FieldBox* _box;
    QLabel* _help = nullptr;
};

// One API option: an icon (a glyph or a logo), a label, selected or not.
class ProviderOption : public Pressable {
    Q_OBJECT
public:
    ProviderOption(const QString& label, QWidget* parent = nullptr);

    QString label() const { return _label; }
    void setGlyph(char16_t glyph);
    void setLogoText(const QString& text); // the logo of this model id or base URL
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override; // Space or Enter chooses the option
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QString _label;
    std::optional<char16_t> _glyph;
    QString _logoText;
    bool _selected = false;
};

} // namespace quenda

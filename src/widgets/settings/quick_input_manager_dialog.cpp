/*
 * Builds two dialog cards for quick inputs: an editor that adds or changes one entry, and a
 * manager that lists every stored entry with edit and delete buttons. Neither dialog keeps its own
 * copy of the list. Every write goes to SettingsProvider, and its changed signal makes the manager
 * rebuild all its rows from scratch. The manager opens the editor and the delete confirmation over
 * itself. Button callbacks hold a QPointer to their dialog, so a click that arrives after the
 * dialog is gone does nothing, and a failed write shows a toast while the dialog stays open.
 */
#include "widgets/settings/quick_input_manager_dialog.h"

#include "controllers/settings_provider.h"
#include "utils/unique_id.h"
#include "widgets/dialogs/form_style.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/shared/text_button.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace quenda {

namespace {

// Leading white space (Unicode, as QChar sees it) removed; the end stays as typed.
QString trimStart(const QString& text) {
    // Counts the leading characters for which QChar::isSpace holds. For example, "  \n hi " yields
    // "hi ", and an all-space string yields an empty string, which save() then rejects.
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// Builds the caption shown above a form field, styled by the shared form style.
QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    styleSectionLabel(label);
    return label;
}

// One quick input: name, content on one line, edit and delete buttons; a thin divider below.
class QuickInputRow : public QWidget {
public:
    using QWidget::QWidget;
    // Set by rebuild() on the final row so the list does not end with a divider.
    bool last = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (last)
            return;
        QPainter p(this);
        // Draws a one-pixel line along the bottom edge in the outline colour at 60% alpha. The
        // colour is read from the current theme at each paint, so it follows theme changes.
        p.fillRect(QRect(0, height() - 1, width(), 1),
                   AppTheme::alpha(currentTheme().scheme.outlineVariant, 0.6));
    }
};

} // namespace

// ---------------------------------------------------------------- edit dialog

QuickInputEditDialog::QuickInputEditDialog(SettingsProvider& settings, std::optional<QuickInput> editing,
                                           QWidget* parent)
    : DialogCard(editing ? QStringLiteral("编辑快捷输入") : QStringLiteral("添加快捷输入"), false, parent),
      _settings(settings), _editing(std::move(editing)) {
    setObjectName(QStringLiteral("quickInputEditDialog"));
    setFixedWidth(400);
    body()->addWidget(fieldLabel(QStringLiteral("名称"), this));
    _name = new QLineEdit(this);
    _name->setPlaceholderText(QStringLiteral("例如：翻译、总结"));
    styleTextField(_name);
    body()->addWidget(_name);
    body()->addWidget(fieldLabel(QStringLiteral("内容"), this));
    _content = new QPlainTextEdit(this);
    _content->setPlaceholderText(QStringLiteral("快捷输入的模板内容"));
    _content->setTabChangesFocus(true);
    styleTextField(_content);
    applyOverlayScrollBars(_content);
    // Three to six lines: grows with the text, then scrolls.
    const int line = QFontMetrics(_content->font()).lineSpacing();
    // Padding added to the text lines. With an 18 px line spacing the box is 3*18+16 = 70 px when
    // short and at most 6*18+16 = 124 px.
    const int frame = 16;
    _content->setMinimumHeight(3 * line + frame);
    _content->setMaximumHeight(6 * line + frame);
    _content->setFixedHeight(3 * line + frame);
    // QPlainTextEdit's document layout reports its height in lines, so the count is clamped to
    // 3..6 and the card is re-sized to follow. A ten-line text stays at six lines and scrolls.
    connect(_content->document(), &QTextDocument::contentsChanged, this, [this, line, frame] {
        const int lines = std::clamp(static_cast<int>(_content->document()->size().height()), 3, 6);
        _content->setFixedHeight(lines * line + frame);
        adjustSize();
    });
    body()->addWidget(_content);
    // Filling the fields after the connect also fires contentsChanged, so an edited entry opens at
    // the height its text needs.
    if (_editing) {
        _name->setText(_editing->name);
        _content->setPlainText(_editing->content);
    }
    // The button callbacks check this guarded pointer, so one that fires after the dialog is
    // deleted does nothing.
    QPointer<QuickInputEditDialog> self(this);
    addButton(QStringLiteral("取消"), false, [self] {
        if (self)
            self->close();
    });
    _save = addButton(_editing ? QStringLiteral("保存") : QStringLiteral("添加"), true, [self] {
        if (self)
            self->save();
    });
    _name->setFocus();
}

bool QuickInputEditDialog::save() {
    // The name is trimmed at both ends and the content only at its start, so trailing lines typed
    // in the template are kept.
    const QString name = _name->text().trimmed();
    const QString content = trimStart(_content->toPlainText());
    // Nothing is stored, the dialog stays open, and the caller sees false.
    if (name.isEmpty() || content.isEmpty())
        return false;
    try {
        if (_editing) {
            // Copying the edited entry keeps its id and any other fields; only the name and
            // content change.
            QuickInput changed = *_editing;
            changed.name = name;
            changed.content = content;
            _settings.updateQuickInput(changed.id, changed);
        } else {
            QuickInput added;
            // Each added entry gets a fresh id.
            added.id = generateUniqueId();
            added.name = name;
            added.content = content;
            _settings.addQuickInput(added);
        }
    } catch (const std::exception& e) {
        // A failed write shows its message as a toast over this dialog and keeps the dialog open,
        // so the typed text is not lost.
        Toast::show(this, QString::fromUtf8(e.what()));
        return false;
    }
    // Closes only after a successful write. The manager redraws through the settings' changed
    // signal, not from here.
    close();
    return true;
}

// ---------------------------------------------------------------- manager

QuickInputManagerDialog::QuickInputManagerDialog(SettingsProvider& settings, QWidget* parent)
    : DialogCard(QStringLiteral("管理快捷输入"), true, parent), _settings(settings) {
    setObjectName(QStringLiteral("quickInputManager"));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list and the empty label share one fixed 460 x 400 size and only one of them is shown.
    // The card therefore keeps its size when the last entry is deleted or the first is added.
    _scroll->setFixedSize(460, 400);
    _scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    applyOverlayScrollBars(_scroll);
    body()->addWidget(_scroll);
    _empty = new QLabel(QStringLiteral("暂无快捷输入"), this);
    _empty->setFixedSize(460, 400);
    static_cast<QLabel*>(_empty)->setAlignment(Qt::AlignCenter);
    _empty->setFont(AppFonts::text(14));
    body()->addWidget(_empty);
    _add = DialogCard::addButton(QStringLiteral("添加"), true, [this] { openEditor(std::nullopt); });
    _add->setIcon(icons::add);
    // Any settings change, not only a change to quick inputs, rebuilds the whole list.
    connect(&_settings, &SettingsProvider::changed, this, &QuickInputManagerDialog::rebuild);
    rebuild();
}

// Creates the manager and presents it over context. The returned pointer lets callers reach its
// widgets.
QuickInputManagerDialog* QuickInputManagerDialog::open(QWidget* context, SettingsProvider& settings) {
    auto* dialog = new QuickInputManagerDialog(settings);
    present(context, dialog);
    return dialog;
}

bool QuickInputManagerDialog::showsEmptyText() const {
    // Uses isHidden rather than isVisible, so the answer does not depend on whether the dialog
    // itself is shown yet.
    return !_empty->isHidden();
}

void QuickInputManagerDialog::rebuild() {
    const AppTheme& theme = currentTheme();
    const QList<QuickInput> inputs = _settings.quickInputs();
    // The row pointers are dropped first. The widgets they named are deleted when setWidget below
    // replaces the old list widget.
    _rows.clear();
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(0);
    QPointer<QuickInputManagerDialog> self(this);
    for (int i = 0; i < inputs.size(); ++i) {
        // Copied by value because the button lambdas capture it and must outlive this loop.
        const QuickInput input = inputs[i];
        auto* row = new QuickInputRow(list);
        row->last = i == inputs.size() - 1;
        row->setFixedHeight(60);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 8, 0, 8);
        line->setSpacing(4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(input.name, row);
        name->setTextFormat(Qt::PlainText);
        name->setFont(AppFonts::text(14, QFont::Medium));
        QPalette namePalette = name->palette();
        namePalette.setColor(QPalette::WindowText, theme.scheme.onSurface);
        name->setPalette(namePalette);
        auto* content = new QLabel(row);
        content->setTextFormat(Qt::PlainText);
        content->setFont(AppFonts::text(12));
        QString flat = input.content;
        // Newlines become spaces and the text is cut with an ellipsis at 360 px, so each entry
        // stays on one line. The full text goes in the tooltip.
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        content->setText(QFontMetrics(content->font()).elidedText(flat, Qt::ElideRight, 360));
        content->setToolTip(input.content);
        QPalette grey = content->palette();
        grey.setColor(QPalette::WindowText, theme.scheme.onSurfaceVariant);
        content->setPalette(grey);
        texts->addWidget(name);
        texts->addWidget(content);
        line->addLayout(texts, 1);
        auto* edit = new IconButton(icons::edit, 18, row);
        edit->setToolTip(QStringLiteral("编辑"));
        // Each button holds its own copy of the entry as it was at this rebuild.
        connect(edit, &IconButton::clicked, this, [self, input] {
            if (self)
                self->openEditor(input);
        });
        auto* remove = new IconButton(icons::deleteOutline, 18, row);
        remove->setToolTip(QStringLiteral("删除"));
        remove->setColors(theme.scheme.error, AppTheme::alpha(theme.scheme.error, 0.1));
        connect(remove, &IconButton::clicked, this, [self, input] {
            if (self)
                self->confirmDelete(input);
        });
        line->addWidget(edit);
        line->addWidget(remove);
        column->addWidget(row);
        // RowWidgets lets callers find an entry's widgets by its id.
        _rows.append(RowWidgets{input.id, row, edit, remove});
    }
    // The stretch keeps a short list at the top instead of spreading the rows over the 400 px.
    column->addStretch(1);
    _scroll->setWidget(list);
    // Exactly one of the list and the empty label is shown.
    _scroll->setVisible(!inputs.isEmpty());
    _empty->setVisible(inputs.isEmpty());
    QPalette palette = _empty->palette();
    palette.setColor(QPalette::WindowText, theme.scheme.onSurfaceVariant);
    _empty->setPalette(palette);
}

QuickInputEditDialog* QuickInputManagerDialog::openEditor(std::optional<QuickInput> editing) {
    auto* editor = new QuickInputEditDialog(_settings, std::move(editing));
    // The editor is presented over the manager. Once it saves, the settings change rebuilds this
    // list.
    present(this, editor);
    return editor;
}

void QuickInputManagerDialog::confirmDelete(const QuickInput& input) {
    QPointer<QuickInputManagerDialog> self(this);
    // Only the id is copied into the callback, since input may refer to a copy held by a row
    // button that a later rebuild deletes.
    const QString id = input.id;
    confirmAction(this, QStringLiteral("确认删除"),
                  QStringLiteral("确定要删除快捷输入「") + input.name + QStringLiteral("」吗？"),
                  QStringLiteral("删除"), [self, id] {
                      if (!self)
                          return;
                      try {
                          // On success, the settings' changed signal rebuilds the list without
                          // this row. On failure the list stays as it was and the error is shown
                          // as a toast.
                          self->_settings.deleteQuickInput(id);
                      } catch (const std::exception& e) {
                          Toast::show(self, QString::fromUtf8(e.what()));
                      }
                  });
}

} // namespace quenda

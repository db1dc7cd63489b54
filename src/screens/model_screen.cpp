/*
 * Shows the configured models as a grid of cards inside a scroll area, or a centred empty state
 * with an add button while there are none. refresh reads the models from the settings store and
 * grows or trims the card list to their count. It gives each card its model by index, switches
 * between grid and empty state, and then calls relayout to place the top-bar buttons and cards.
 * Edits, duplicates, deletes, enable switches, imports and exports all go through the store, and
 * its changed signal calls refresh again. Exceptions thrown by add, update and delete are shown as
 * toasts.
 */
#include "screens/model_screen.h"

#include "controllers/settings_provider.h"
#include "utils/unique_id.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/models/model_card.h"
#include "widgets/models/model_editor_sheet.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/app_button.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace quenda {

namespace {

constexpr int kSideMargin = 20;
constexpr int kTopMargin = 16;
constexpr int kSpacing = 10;
// Card width over height: a card 400 wide is 100 tall.
constexpr double kAspectRatio = 4.0;

// The centred column shown while no model is configured.
class EmptyModels : public QWidget {
public:
    EmptyModels(QWidget* parent) : QWidget(parent) {
        button = new AppButton(QStringLiteral("添加模型"), AppButton::Style::filled, this);
        button->setIcon(icons::add);
        button->setFixedSize(button->sizeHint());
    }
    AppButton* button;

protected:
    void resizeEvent(QResizeEvent*) override {
        // The button sits below the tile (80), gap (20), title (28), gap (8), subtitle (22) and a
        // 24 gap, the same offsets paintEvent steps through.
        button->move((width() - button->width()) / 2, static_cast<int>(top() + 80 + 20 + 28 + 8 + 22 + 24));
    }
    void paintEvent(QPaintEvent*) override {
        const MaterialScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double y = top();
        const QRectF tile(width() / 2.0 - 40, y, 80, 80);
        QPainterPath path;
        path.addRoundedRect(tile, 24, 24);
        p.fillPath(path, AppTheme::alpha(s.primaryContainer, 0.9));
        drawIcon(p, tile, icons::smartToy, s.primary, 40);
        y += 80 + 20;
        p.setFont(AppFonts::text(20, QFont::DemiBold));
        p.setPen(s.onSurface);
        p.drawText(QRectF(0, y, width(), 28), Qt::AlignCenter, QStringLiteral("尚未配置模型"));
        y += 28 + 8;
        p.setFont(AppFonts::text(14));
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRectF(0, y, width(), 22), Qt::AlignCenter, QStringLiteral("添加一个模型以开始使用"));
    }

private:
    // Centres the whole block vertically: 182 pixels of tile, text and gaps plus 40 for the
    // button, 222 in all. A height of 600 gives a top of 189.
    double top() const { return (height() - (80 + 20 + 28 + 8 + 22 + 24 + 40)) / 2.0; }
};

} // namespace

// Examples: 700 gives 1; 800 / 433 = 1 is raised to 2; 1000 gives 2; 1800 gives 4; 2200 / 433 = 5
// is clamped to 4.
int ModelScreen::columnsFor(int windowWidth) {
    if (windowWidth <= 700)
        return 1;
    return std::clamp(windowWidth / 433, 2, 4);
}

ModelScreen::ModelScreen(SettingsProvider& settings, QWidget* parent) : QWidget(parent), _settings(settings) {
    _back = new IconButton(icons::arrowBack, 22, this);
    _back->setToolTip(QStringLiteral("返回"));
    _add = new IconButton(icons::add, 22, this);
    _add->setToolTip(QStringLiteral("添加模型"));
    _import = new IconButton(icons::fileDownload, 22, this);
    _import->setToolTip(QStringLiteral("导入模型配置"));
    _export = new IconButton(icons::fileUpload, 22, this);
    _export->setToolTip(QStringLiteral("导出模型配置"));

    // The grid is not resized by the scroll area; relayout sets its size so that rows reaching
    // past the bottom scroll vertically.
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(false);
    _grid = new QWidget;
    _grid->setAutoFillBackground(false);
    _scroll->setWidget(_grid);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    applyOverlayScrollBars(_scroll);
    // The empty state is a child of the screen, not of the scroll area, and takes the same body
    // rectangle in relayout.
    auto* empty = new EmptyModels(this);
    _empty = empty;
    _emptyAdd = empty->button;

    connect(_back, &IconButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pop();
    });
    connect(_add, &IconButton::clicked, this, &ModelScreen::addModel);
    connect(_emptyAdd, &AppButton::clicked, this, &ModelScreen::addModel);
    connect(_import, &IconButton::clicked, this, &ModelScreen::importModels);
    connect(_export, &IconButton::clicked, this, &ModelScreen::exportModels);
    // Every store change rebuilds the cards; the direct call shows the current models right away.
    connect(&_settings, &SettingsProvider::changed, this, &ModelScreen::refresh);
    refresh();
}

bool ModelScreen::isEmptyStateShown() const {
    return !_empty->isHidden();
}

void ModelScreen::refresh() {
    const QList<ModelConfig> models = _settings.models();
    // Cards are reused by position. With 3 cards and 5 models, 2 cards are created and wired, then
    // all 5 get models[i]; with 5 cards and 3 models, the last 2 are deleted.
    while (_cards.size() > models.size())
        delete _cards.takeLast();
    while (_cards.size() < models.size()) {
        auto* card = new ModelCard(_grid);
        connect(card, &ModelCard::editRequested, this, &ModelScreen::editModel);
        connect(card, &ModelCard::duplicateRequested, this, &ModelScreen::duplicateModel);
        connect(card, &ModelCard::deleteRequested, this, &ModelScreen::confirmDelete);
        connect(card, &ModelCard::enabledToggled, this, &ModelScreen::setModelEnabled);
        // A child added to a widget that is already visible has to be shown explicitly.
        card->show();
        _cards.append(card);
    }
    for (qsizetype i = 0; i < models.size(); ++i)
        _cards[i]->setModel(models[i]);
    const bool empty = models.isEmpty();
    _empty->setVisible(empty);
    _scroll->setVisible(!empty);
    relayout();
}

void ModelScreen::relayout() {
    const int bar = kTopBarHeight;
    _back->move(10, (bar - _back->height()) / 2);
    // The buttons are placed right to left, starting 12 px from the edge and 4 px apart: export on
    // the far right, then import, then add.
    int x = width() - 12;
    for (IconButton* button : {_export, _import, _add}) {
        x -= button->width();
        button->move(x, (bar - button->height()) / 2);
        x -= 4;
    }
    const QRect body(0, bar, width(), std::max(0, height() - bar));
    _scroll->setGeometry(body);
    _empty->setGeometry(body);

    const int cols = columnsFor(width());
    // The scroll bar's width is reserved only while it is visible.
    const int scrollBar =
        _scroll->verticalScrollBar()->isVisible() ? _scroll->verticalScrollBar()->width() : 0;
    const int available = std::max(0, body.width() - 2 * kSideMargin - scrollBar);
    // For example, at 1000 wide with no scroll bar there are 2 columns. available is 960, card
    // width (960 - 10) / 2 = 475 and height 475 / 4 = 118.75, truncated to 118.
    const double cardWidth = (available - kSpacing * (cols - 1)) / static_cast<double>(cols);
    const int cardHeight = static_cast<int>(cardWidth / kAspectRatio);
    for (qsizetype i = 0; i < _cards.size(); ++i) {
        const int row = static_cast<int>(i) / cols;
        const int col = static_cast<int>(i) % cols;
        _cards[i]->setGeometry(kSideMargin + static_cast<int>(col * (cardWidth + kSpacing)),
                               kTopMargin + row * (cardHeight + kSpacing), static_cast<int>(cardWidth),
                               cardHeight);
    }
    // Rows round up: 5 cards in 2 columns need 3 rows. The grid is then 16 + 3 × (118 + 10) + 16 =
    // 416 tall.
    const int rows = (static_cast<int>(_cards.size()) + cols - 1) / cols;
    _grid->resize(body.width() - scrollBar, kTopMargin + rows * (cardHeight + kSpacing) + kTopMargin);
}

void ModelScreen::resizeEvent(QResizeEvent*) {
    relayout();
}

void ModelScreen::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const MaterialScheme& s = theme.scheme;
    QPainter p(this);
    p.fillRect(rect(), theme.pageBackground);
    p.fillRect(QRect(0, 0, width(), kTopBarHeight), s.surface);
    // A 1-pixel line along the bottom edge of the top bar.
    p.fillRect(QRect(0, kTopBarHeight - 1, width(), 1), AppTheme::alpha(s.outlineVariant, 0.6));
    p.setFont(AppFonts::text(18, QFont::DemiBold));
    p.setPen(s.onSurface);
    // The title starts 10 px right of the back button.
    p.drawText(QRect(_back->geometry().right() + 10, 0, width() / 2, kTopBarHeight),
               Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("模型管理"));
}

void ModelScreen::addModel() {
    // With no model given, the editor is opened for a new one.
    showModelEditor(this, _settings, std::nullopt);
}

void ModelScreen::editModel(const QString& id) {
    // The model is looked up by id; an unknown id does nothing.
    for (const ModelConfig& m : _settings.models())
        if (m.id == id) {
            showModelEditor(this, _settings, m);
            return;
        }
}

void ModelScreen::duplicateModel(const QString& id) {
    for (const ModelConfig& m : _settings.models())
        if (m.id == id) {
            // The copy gets a fresh id and a suffixed name; if addModel throws, its message is
            // shown as a toast.
            ModelConfig copy = m;
            copy.id = generateUniqueId();
            copy.name = m.name + QStringLiteral(" (副本)");
            try {
                _settings.addModel(copy);
            } catch (const std::exception& e) {
                Toast::show(this, QString::fromUtf8(e.what()));
            }
            return;
        }
}

void ModelScreen::confirmDelete(const QString& id) {
    QString name;
    // An unknown id leaves the name empty, and the dialog still opens; with several matches the
    // last one's name is used.
    for (const ModelConfig& m : _settings.models())
        if (m.id == id)
            name = m.name;
    // The model is deleted only in the confirm callback, which holds its own copy of the id.
    confirmAction(this, QStringLiteral("删除模型"),
                  QStringLiteral("确定删除「") + name + QStringLiteral("」吗？"), QStringLiteral("删除"),
                  [this, id] {
                      try {
                          _settings.deleteModel(id);
                      } catch (const std::exception& e) {
                          Toast::show(this, QString::fromUtf8(e.what()));
                      }
                  });
}

void ModelScreen::setModelEnabled(const QString& id, bool enabled) {
    for (const ModelConfig& m : _settings.models())
        if (m.id == id) {
            // The stored model is copied with only its enabled flag changed.
            ModelConfig changed = m;
            changed.enabled = enabled;
            try {
                _settings.updateModel(id, changed);
            } catch (const std::exception& e) {
                Toast::show(this, QString::fromUtf8(e.what()));
                refresh(); // the switch goes back to the stored state
            }
            return;
        }
}

void ModelScreen::importModels() {
    // The chosen path, empty when cancelled, is passed on as it is; the toast text is built from
    // the import result.
    const QString path =
        _importPicker ? _importPicker()
                      : QFileDialog::getOpenFileName(window(), QString::fromUtf8(kImportModelsDialogTitle),
                                                     QDir::homePath(), QStringLiteral("JSON (*.json)"));
    const ModelImportResult result = _settings.importModels(path);
    Toast::show(this, modelImportMessage(result));
}

void ModelScreen::exportModels() {
    bool written = false;
    // With no models, no dialog opens, written stays false and the failure toast is shown.
    if (!_settings.models().isEmpty()) {
        const QString proposed = suggestedModelExportFileName(QDateTime::currentDateTime());
        const QString path =
            _exportPicker
                ? _exportPicker(proposed)
                : QFileDialog::getSaveFileName(window(), QString::fromUtf8(kExportModelsDialogTitle),
                                               QDir(QDir::homePath()).filePath(proposed),
                                               QStringLiteral("JSON (*.json)"));
        // The store's result alone decides the toast, so a cancelled dialog gets the same message
        // as a failed write.
        written = _settings.exportModels(path);
    }
    Toast::show(this, written ? QStringLiteral("导出成功") : QStringLiteral("导出失败或已取消"));
}

} // namespace quenda

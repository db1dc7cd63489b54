#pragma once

// The model screen: the configured models as a grid of cards in store order, with add, import
// and export in the top bar, and an empty state while there are none. Every change goes through
// the settings store; the screen redraws when the store notifies.

#include <QWidget>

#include <functional>

class QScrollArea;

namespace quenda {

class AppButton;
class IconButton;
class ModelCard;
class SettingsProvider;

class ModelScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopBarHeight = 56;

    explicit ModelScreen(SettingsProvider& settings, QWidget* parent = nullptr);

    // 1 column up to 700 wide, otherwise width / 433 clamped to 2..4.
    static int columnsFor(int windowWidth);
    int columns() const { return columnsFor(width()); }

    QList<ModelCard*> cards() const { return _cards; }
    bool isEmptyStateShown() const;
    IconButton* backButton() const { return _back; }
    IconButton* addButton() const { return _add; }
    IconButton* importButton() const { return _import; }
    IconButton* exportButton() const { return _export; }
    AppButton* emptyAddButton() const { return _emptyAdd; }

    void addModel();
    void editModel(const QString& id);
    void duplicateModel(const QString& id);
    void confirmDelete(const QString& id);
    void importModels();
    void exportModels();

    // The file dialogs (replaceable for tests): the file to import, "" when cancelled; the file
    // to export to given the proposed name, "" when cancelled.
    void setImportPicker(std::function<QString()> picker) { _importPicker = std::move(picker); }
    void setExportPicker(std::function<QString(const QString&)> picker) { _exportPicker = std::move(picker); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void relayout();
    void setModelEnabled(const QString& id, bool enabled);

    SettingsProvider& _settings;
    IconButton* _back;
    IconButton* _add;
    IconButton* _import;
    IconButton* _export;
    QScrollArea* _scroll;
    QWidget* _grid;
    QWidget* _empty;
    AppButton* _emptyAdd;
    QList<ModelCard*> _cards;
    std::function<QString()> _importPicker;
    std::function<QString(const QString&)> _exportPicker;
};

} // namespace quenda

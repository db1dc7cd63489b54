#pragma once

// The skills screen: the installed skills of the personal and the workspace's skills folders as a
// grid of cards with their switches, importing from a folder or a ".zip" / ".skill" package after
// the install options, and deleting with a confirmation. Redraws whenever the skill controller
// notifies.

#include "models/skill.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace quenda {

class IconButton;
class MorphingDotsLoading;
class SkillCard;
class SkillProvider;

class SkillsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 40;

    explicit SkillsScreen(SkillProvider& skills, QWidget* parent = nullptr);

    // 4 columns from 1400 pixels, 3 from 1100, 2 from 650, otherwise 1.
    static int columnsFor(int width);
    int columns() const;

    QList<SkillCard*> cards() const { return _cards; }
    bool isSpinnerShown() const;
    bool isEmptyTextShown() const;
    IconButton* backButton() const { return _back; }
    IconButton* importButton() const { return _import; }
    IconButton* refreshButton() const { return _refresh; }
    bool isImporting() const { return _importing; }

    void openImportMenu();
    // Ask for the install options, then for the folder or the package, then import.
    void importFromFolder();
    void importFromPackage();
    void confirmDelete(const SkillMeta& skill);
    void confirmDeleteBroken(const BrokenSkill& broken);

    // The system pickers (replaceable for tests): the chosen path, "" when cancelled.
    void setFolderPicker(std::function<QString()> picker) { _folderPicker = std::move(picker); }
    void setPackagePicker(std::function<QString()> picker) { _packagePicker = std::move(picker); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void refresh();
    void relayout();
    void startImport(bool package);
    void runImport(bool package, const QString& path, int scope, int strategy);
    void openCardMenu(SkillCard* card, QPoint position);

    SkillProvider& _skills;
    IconButton* _back;
    IconButton* _import;
    IconButton* _refresh;
    QScrollArea* _scroll;
    QWidget* _grid;
    MorphingDotsLoading* _spinner;
    QLabel* _empty;
    QList<SkillCard*> _cards;
    bool _loadAsked = false;
    bool _importing = false;
    std::function<QString()> _folderPicker;
    std::function<QString()> _packagePicker;
};

} // namespace quenda

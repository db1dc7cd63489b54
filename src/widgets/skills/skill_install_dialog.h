#pragma once

// Asked before a skill is imported: where to install it (the personal skills folder, or the
// workspace's when one is chosen) and what to do when a skill of the same name exists.

#include "services/skill_service.h"
#include "widgets/dialogs/dialog_card.h"

#include <functional>

class QComboBox;
class QRadioButton;

namespace quenda {

class SkillInstallDialog : public DialogCard {
    Q_OBJECT
public:
    using Continue = std::function<void(SkillInstallScope, SkillConflictStrategy)>;

    // The project choice is offered only with `projectAvailable`.
    SkillInstallDialog(bool projectAvailable, Continue onContinue, QWidget* parent = nullptr);

    QRadioButton* globalChoice() const { return _global; }
    QRadioButton* projectChoice() const { return _project; } // null without a workspace
    QComboBox* strategyChoice() const { return _strategy; }
    SkillInstallScope scope() const;
    SkillConflictStrategy strategy() const;
    // "继续": closes the dialog and goes on with the choices.
    void accept();

private:
    QRadioButton* _global;
    QRadioButton* _project = nullptr;
    QComboBox* _strategy;
    Continue _onContinue;
};

SkillInstallDialog* showSkillInstallDialog(QWidget* context, bool projectAvailable,
                                           SkillInstallDialog::Continue onContinue);

} // namespace quenda

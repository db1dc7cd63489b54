/*
 * Builds the dialog asked before a skill import: a radio group for the install scope and a combo
 * box for the conflict strategy. The project choice appears only when a workspace is offered. On
 * "继续", accept() reads both choices, closes the card and only then runs the caller's callback.
 * showSkillInstallDialog creates and presents the dialog in one call.
 */
#include "widgets/skills/skill_install_dialog.h"

#include "widgets/dialogs/combo_field.h"
#include "widgets/dialogs/form_style.h"
#include "widgets/shared/text_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quenda {

namespace {

// Bold 14 px heading placed above each group of choices.
QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(AppFonts::text(14, QFont::DemiBold));
    return label;
}

} // namespace

SkillInstallDialog::SkillInstallDialog(bool projectAvailable, Continue onContinue, QWidget* parent)
    : DialogCard(QStringLiteral("导入/安装 Skill"), false, parent), _onContinue(std::move(onContinue)) {
    setObjectName(QStringLiteral("skillInstallDialog"));
    setFixedWidth(400);
    const MaterialScheme& s = currentTheme().scheme;
    body()->setSpacing(8);
    body()->addWidget(sectionLabel(QStringLiteral("安装范围："), this));
    // The group makes the radio buttons exclusive; with no project choice, the global button stays
    // the only one and is checked from the start.
    auto* scopes = new QButtonGroup(this);
    _global = new QRadioButton(QStringLiteral("全局（推荐）"), this);
    styleRadioButton(_global);
    _global->setChecked(true);
    scopes->addButton(_global);
    body()->addWidget(_global);
    if (projectAvailable) {
        _project = new QRadioButton(QStringLiteral("项目（仅当前 workspace）"), this);
        styleRadioButton(_project);
        scopes->addButton(_project);
        body()->addWidget(_project);
    }
    auto* hint = new QLabel(QStringLiteral("同名技能时：项目版本优先于全局版本。"), this);
    hint->setFont(AppFonts::text(12));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
    body()->addWidget(hint);
    body()->addSpacing(6);
    body()->addWidget(sectionLabel(QStringLiteral("同名冲突处理："), this));
    // Each entry carries its enum value as item data, which strategy() casts back, so the entries
    // can be reordered without touching strategy(); index 0, cancel, is the default.
    _strategy = new ComboField(this);
    _strategy->addItem(QStringLiteral("取消导入"), static_cast<int>(SkillConflictStrategy::cancel));
    _strategy->addItem(QStringLiteral("覆盖安装"), static_cast<int>(SkillConflictStrategy::overwrite));
    _strategy->addItem(QStringLiteral("自动重命名"), static_cast<int>(SkillConflictStrategy::rename));
    _strategy->setCurrentIndex(0);
    body()->addWidget(_strategy);

    // The button callbacks hold a QPointer, so a click that arrives after the dialog is destroyed
    // does nothing.
    QPointer<SkillInstallDialog> guard(this);
    addButton(QStringLiteral("取消"), false, [guard] {
        if (guard)
            guard->close();
    });
    addButton(QStringLiteral("继续"), true, [guard] {
        if (guard)
            guard->accept();
    });
}

SkillInstallScope SkillInstallDialog::scope() const {
    // _project is null without a workspace, and then the result is always global.
    return _project && _project->isChecked() ? SkillInstallScope::project : SkillInstallScope::global;
}

SkillConflictStrategy SkillInstallDialog::strategy() const {
    return static_cast<SkillConflictStrategy>(_strategy->currentData().toInt());
}

void SkillInstallDialog::accept() {
    const SkillInstallScope chosenScope = scope();
    const SkillConflictStrategy chosenStrategy = strategy();
    // The choices and the callback are taken before close(), so nothing of the dialog is read
    // after it closes.
    Continue next = std::move(_onContinue);
    close();
    if (next)
        next(chosenScope, chosenStrategy);
}

SkillInstallDialog* showSkillInstallDialog(QWidget* context, bool projectAvailable,
                                           SkillInstallDialog::Continue onContinue) {
    // Created without a parent and handed to DialogCard::present together with `context`.
    auto* dialog = new SkillInstallDialog(projectAvailable, std::move(onContinue));
    DialogCard::present(context, dialog);
    return dialog;
}

} // namespace quenda

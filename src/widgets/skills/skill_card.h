#pragma once

// One installed skill on the skills screen: an icon tile, the name, an on/off switch and a menu
// button over the description. A disabled skill is drawn faded; a folder whose manual cannot be
// used shows the reason instead of a description and has no switch.

#include "models/skill.h"
#include "widgets/shared/pressable.h"

#include <QVariantAnimation>

namespace quenda {

class IconButton;
class ToggleSwitch;

class SkillCard : public Pressable {
    Q_OBJECT
public:
    static constexpr double kDisabledOpacity = 0.55;

    explicit SkillCard(QWidget* parent = nullptr);

    void setSkill(const SkillMeta& skill, bool enabled);
    void setBroken(const BrokenSkill& broken);

    bool isBroken() const { return _broken.has_value(); }
    SkillMeta skill() const { return _skill; }
    std::optional<BrokenSkill> broken() const { return _broken; }
    bool isSkillEnabled() const { return _enabled; }
    // The opacity the card is drawn at.
    double cardOpacity() const { return !_broken && !_enabled ? kDisabledOpacity : 1.0; }
    ToggleSwitch* toggle() const { return _switch; }
    IconButton* menuButton() const { return _menu; }
    // The description as painted: at most 6 lines.
    QStringList descriptionLines() const;

signals:
    void toggleRequested(const QString& name);
    // The three-dot button, with the point to open the menu at (global coordinates).
    void menuRequested(QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();
    QString bodyText() const;
    QRectF bodyRect() const;

    SkillMeta _skill;
    std::optional<BrokenSkill> _broken;
    bool _enabled = true;
    ToggleSwitch* _switch;
    IconButton* _menu;
    QVariantAnimation _hover;
    double _hoverT = 0;
};

} // namespace quenda

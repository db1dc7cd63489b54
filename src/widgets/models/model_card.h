#pragma once

// One model on the model screen: its logo on a rounded tile, the name, the model id, the switch
// that enables or disables it and the "more" button with 编辑 / 复制 / 删除. A disabled model's
// card is drawn at half opacity. A click on the card opens the editor as 编辑 does.

#include "models/model_config.h"
#include "widgets/shared/pressable.h"

namespace quenda {

class IconButton;
class ToggleSwitch;

class ModelCard : public Pressable {
    Q_OBJECT
public:
    explicit ModelCard(QWidget* parent = nullptr);

    void setModel(const ModelConfig& model);
    const ModelConfig& model() const { return _model; }
    ToggleSwitch* enableSwitch() const { return _switch; }
    IconButton* moreButton() const { return _more; }
    // Where the "more" menu opens: 8 in from the right edge, 40 down (global coordinates).
    QPoint menuPosition() const;
    void showMenu();

signals:
    void editRequested(const QString& id);
    void duplicateRequested(const QString& id);
    void deleteRequested(const QString& id);
    void enabledToggled(const QString& id, bool enabled);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    ModelConfig _model;
    ToggleSwitch* _switch;
    IconButton* _more;
};

} // namespace quenda

#pragma once

#include "widgets/shared/pressable.h"

namespace quenda {

// One choice of a row of chips: a rounded label, highlighted (primary border and text on a light
// primary background) when selected.
class ProviderChip : public Pressable {
    Q_OBJECT
public:
    explicit ProviderChip(const QString& label, QWidget* parent = nullptr);

    QString label() const { return _label; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _label;
    bool _selected = false;
};

} // namespace quenda

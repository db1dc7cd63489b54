#pragma once

// A drop-down choice in the look of the text fields (rounded outline, primary colour on focus),
// with a chevron and an opaque list in the current theme.

#include <QComboBox>

namespace quenda {

class ComboField : public QComboBox {
    Q_OBJECT
public:
    explicit ComboField(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quenda

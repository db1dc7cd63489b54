#pragma once

// The box under a failed or stopped reply: an icon and title for the kind of error, a hint line,
// and for real errors a "查看详情" link that unfolds the raw error text.

#include "models/message.h"

#include <QWidget>

namespace quenda {

class SelectableText;

struct ErrorPresentation {
    char16_t icon;
    QString title;
    QString hint; // "" for none
};

ErrorPresentation errorPresentation(ErrorType type);

class ErrorDetailsWidget : public QWidget {
    Q_OBJECT
public:
    explicit ErrorDetailsWidget(const QString& message, QWidget* parent = nullptr);
    bool isExpanded() const { return _expanded; }
    void toggle();
    void setMessage(const QString& message);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRect linkRect() const;
    void relayout();

    bool _expanded = false;
    SelectableText* _text = nullptr;
};

class ErrorBox : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBox(QWidget* parent = nullptr);
    void setError(ErrorType type, const QString& message);
    ErrorType type() const { return _type; }
    ErrorDetailsWidget* details() const { return _details; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ErrorType _type = ErrorType::unknown;
    QWidget* _header = nullptr;
    ErrorDetailsWidget* _details = nullptr;
};

} // namespace quenda

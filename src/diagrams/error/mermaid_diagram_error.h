#pragma once

#include <QString>
#include <stdexcept>

namespace quenda::diagrams {

// The stage that failed; the Markdown side picks its message by this order.
enum class MermaidDiagramErrorType {
    parseFailed,
    unsupportedDiagram,
    layoutFailed,
    renderFailed,
};

struct MermaidDiagramError {
    MermaidDiagramErrorType type = MermaidDiagramErrorType::renderFailed;
    QString message;

    bool operator==(const MermaidDiagramError&) const = default;
};

// Thrown by the diagram parsers when the source lacks what a diagram needs; the text names what is
// missing.
class DiagramFormatError : public std::runtime_error {
public:
    explicit DiagramFormatError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}

    const QString& message() const { return _message; }

private:
    QString _message;
};

} // namespace quenda::diagrams

// Rendering options of the Markdown view.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quenda::markdown {

struct MarkdownConfig {
    bool foldCodeBlocks = true;
    int foldThresholdLines = 15;
    // Called with the URL of a tapped link (web and mail links only); none: links do nothing.
    std::function<void(const QString& url)> onLinkTap;
    // Receives the PNG bytes of a diagram when its export is used.
    std::function<void(const QByteArray& png)> onSaveDiagramImage;
};

} // namespace quenda::markdown

// The chat panel's images and menus.

#include "controllers/chat_provider.h"
#include "controllers/settings_provider.h"
#include "widgets/chat/chat_panel.h"
#include "widgets/chat/input_card.h"
#include "widgets/chat/toolbar_widgets.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/model_icon.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

namespace quenda {

namespace {

// The extensions accepted by drop and by mimeTypeForImageFile; they are compared in lower case.
const QStringList& imageExtensions() {
    static const QStringList extensions = {"jpg", "jpeg", "png", "gif", "webp", "bmp"};
    return extensions;
}

// Only the text after the last dot of the file name counts, so a dot in a folder name is ignored:
// "shots.v2/photo.JPG" gives "jpg", while "README" and "archive." both give an empty string.
QString extensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

} // namespace

QString ChatPanel::mimeTypeForImageFile(const QString& path) {
    const QString ext = extensionOf(path);
    // An empty extension is not in the list, so a file without one gets "".
    if (!imageExtensions().contains(ext))
        return {};
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    return QStringLiteral("image/") + ext;
}

ImageAttachment ChatPanel::readImageFile(const QString& path, const QString& mimeType) {
    ImageAttachment image;
    image.path = path;
    image.mimeType = mimeType;
    QFile file(path);
    // At most kMaxImageBytes + 1 bytes are read, so an oversize file gives bytes one over the
    // limit rather than the whole file; when opening fails, bytes is left untouched.
    if (file.open(QIODevice::ReadOnly))
        image.bytes = file.read(kMaxImageBytes + 1);
    // Only the header is decoded to learn the size; both stay unknown when that fails.
    QByteArray data = image.bytes.value_or(QByteArray());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid()) {
        image.width = size.width();
        image.height = size.height();
    }
    return image;
}

void ChatPanel::onAddImageTapped() {
    // No image can be added while a reply is being produced.
    if (_chat.isProcessing())
        return;
    // The limit is checked before the picker opens, so with 5 pending images no dialog is shown.
    if (_chat.pendingImages().size() >= kMaxPendingImages) {
        Toast::show(this, QStringLiteral("最多只能添加 5 张图片"));
        return;
    }
    // An empty path means the pick was cancelled, with the dialog or with a replacement picker.
    const QString path =
        _imagePicker
            ? _imagePicker()
            : QFileDialog::getOpenFileName(window(), QString(), QString(),
                                           QStringLiteral("Images (*.jpg *.jpeg *.png *.gif *.webp *.bmp)"));
    if (path.isEmpty())
        return;
    // A file of exactly 50 MiB (52,428,800 bytes) still passes; one byte more is refused.
    if (QFileInfo(path).size() > kMaxImageBytes) {
        Toast::show(this, QStringLiteral("图片过大，无法添加"));
        return;
    }
    // Unlike a drop, the picked file's type comes from the MIME database; anything not "image/..."
    // falls back to "image/png".
    QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    if (!mime.startsWith(QLatin1String("image/")))
        mime = QStringLiteral("image/png");
    _chat.addPendingImage(readImageFile(path, mime));
    // The flush makes the new attachment show at once instead of on the next refresh pass.
    flush();
}

void ChatPanel::addDroppedFiles(const QStringList& paths) {
    QStringList accepted;
    for (const QString& path : paths)
        if (!mimeTypeForImageFile(path).isEmpty())
            accepted.append(path);
    if (accepted.isEmpty())
        return;
    // All or none: with 3 images pending and 3 image files dropped, 6 > 5, so nothing is added.
    // Non-image files were already dropped silently and do not count.
    if (_chat.pendingImages().size() + accepted.size() > kMaxPendingImages) {
        Toast::show(this, QStringLiteral("最多只能添加 5 张图片"));
        return;
    }
    for (const QString& path : accepted) {
        // Oversize files are skipped one by one, each with its own toast, while the others are
        // still added.
        if (QFileInfo(path).size() > kMaxImageBytes) {
            Toast::show(this, QStringLiteral("图片过大，无法添加"));
            continue;
        }
        _chat.addPendingImage(readImageFile(path, mimeTypeForImageFile(path)));
    }
    flush();
}

void ChatPanel::showModelMenu() {
    const QList<ModelConfig> models = _settings.enabledModels();
    if (models.isEmpty()) {
        Toast::show(this, QStringLiteral("无可用模型，请在模型管理页面进行设置。"));
        emit manageModelsRequested();
        return;
    }
    // The mode is read when the menu is built, so the choice is stored for that mode even if the
    // mode changes before the user picks.
    const bool agent = _chat.mode() == ConversationMode::agent;
    const std::optional<ModelConfig> chosen = currentModel();
    std::vector<ContextMenuEntry> entries;
    for (const ModelConfig& m : models) {
        const QString id = m.id;
        ContextMenuItem item(
            m.name.isEmpty() ? m.model : m.name,
            [this, id, agent] {
                // A failing settings setter becomes a toast with its message instead of escaping
                // the menu callback.
                try {
                    if (agent)
                        _settings.setAgentModel(id);
                    else
                        _settings.setAskModel(id);
                } catch (const std::exception& e) {
                    Toast::show(this, QString::fromUtf8(e.what()));
                }
            },
            chosen && chosen->id == id);
        // The model's logo, or the robot glyph when none is known.
        item.leading =
            buildModelIcon(m.model, 18, currentTheme().scheme.onSurfaceVariant, devicePixelRatioF());
        entries.push_back(item);
    }
    // About 34 px per row plus 14, capped at 300: 3 models give 116. The menu's top goes height −
    // 7 above the chip's top, so its bottom lands 7 px below it.
    const int height = std::min(34 * static_cast<int>(models.size()) + 14, 300);
    const QWidget* chip = _card->modelChip();
    const QPoint topLeft = chip->mapToGlobal(QPoint(0, 0));
    showContextMenu(this, entries, QPoint(topLeft.x(), topLeft.y() - (height - 7)));
}

void ChatPanel::showModeMenu() {
    const bool agent = _chat.mode() == ConversationMode::agent;
    std::vector<ContextMenuEntry> entries;
    entries.push_back(ContextMenuItem(
        QStringLiteral("Ask"), [this] { _chat.switchMode(ConversationMode::ask); }, !agent,
        icons::questionAnswer));
    entries.push_back(ContextMenuItem(
        QStringLiteral("Agent"), [this] { _chat.switchMode(ConversationMode::agent); }, agent,
        icons::autoAwesome));
    const QPoint topLeft = _card->modeChip()->mapToGlobal(QPoint(0, 0));
    // Two fixed rows, so a fixed 79 px lift above the mode chip.
    showContextMenu(this, entries, QPoint(topLeft.x(), topLeft.y() - 79));
}

} // namespace quenda

/*
 * Keeps the lists of names the search tools leave out and the walk that visits files below a root.
 * The predicates compare names whole and case-sensitively against fixed lists, except extensions,
 * which are lower-cased first. relativePathSkipped applies isSkippedSegment to each part of a path
 * split on either slash. walkFiles refuses a root whose workspace-relative path is skipped, then
 * lists folders depth-first on an explicit stack. It checks the cancel flag before each entry and
 * stops as soon as visit returns false.
 */
#include "services/tool_walk.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <vector>

namespace quenda {

namespace {

// Matched whole and case-sensitively, so "Build" and "build2" are not skipped.
constexpr std::array<QLatin1StringView, 17> kSkippedFolders = {
    QLatin1StringView(".git"),        QLatin1StringView(".svn"),
    QLatin1StringView(".hg"),         QLatin1StringView("node_modules"),
    QLatin1StringView(".dart_tool"),  QLatin1StringView("build"),
    QLatin1StringView(".build"),      QLatin1StringView(".idea"),
    QLatin1StringView(".vscode"),     QLatin1StringView(".flutter-plugins-dependencies"),
    QLatin1StringView("__pycache__"), QLatin1StringView(".cache"),
    QLatin1StringView("dist"),        QLatin1StringView(".next"),
    QLatin1StringView(".symlinks"),   QLatin1StringView("ephemeral"),
    QLatin1StringView(".pub-cache")};

constexpr std::array<QLatin1StringView, 4> kSkippedFiles = {
    QLatin1StringView(".DS_Store"), QLatin1StringView("Thumbs.db"), QLatin1StringView("desktop.ini"),
    QLatin1StringView(".thumbs")};

// Compared after lower-casing in hasSkippedExtension, so every entry must be lower-case and
// include its leading dot.
constexpr std::array<QLatin1StringView, 38> kSkippedExtensions = {
    QLatin1StringView(".png"),  QLatin1StringView(".jpg"),   QLatin1StringView(".jpeg"),
    QLatin1StringView(".gif"),  QLatin1StringView(".bmp"),   QLatin1StringView(".ico"),
    QLatin1StringView(".webp"), QLatin1StringView(".mp3"),   QLatin1StringView(".mp4"),
    QLatin1StringView(".wav"),  QLatin1StringView(".avi"),   QLatin1StringView(".mov"),
    QLatin1StringView(".flv"),  QLatin1StringView(".zip"),   QLatin1StringView(".tar"),
    QLatin1StringView(".gz"),   QLatin1StringView(".bz2"),   QLatin1StringView(".7z"),
    QLatin1StringView(".rar"),  QLatin1StringView(".pdf"),   QLatin1StringView(".doc"),
    QLatin1StringView(".docx"), QLatin1StringView(".xls"),   QLatin1StringView(".xlsx"),
    QLatin1StringView(".ppt"),  QLatin1StringView(".exe"),   QLatin1StringView(".dll"),
    QLatin1StringView(".so"),   QLatin1StringView(".dylib"), QLatin1StringView(".o"),
    QLatin1StringView(".a"),    QLatin1StringView(".class"), QLatin1StringView(".jar"),
    QLatin1StringView(".pyc"),  QLatin1StringView(".woff"),  QLatin1StringView(".woff2"),
    QLatin1StringView(".ttf"),  QLatin1StringView(".eot")};

template <std::size_t N> bool listed(const std::array<QLatin1StringView, N>& names, QStringView name) {
    return std::any_of(names.begin(), names.end(), [&](QLatin1StringView n) { return name == n; });
}

QChar separator() {
    return QDir::separator();
}

} // namespace

bool isSkippedFolderName(QStringView name) {
    return listed(kSkippedFolders, name);
}

// Any leading dot counts, so hidden names such as ".env" are skipped without being listed. "."
// itself also matches, which is why relativePathSkipped passes over "." parts.
bool isSkippedSegment(QStringView name) {
    return name.startsWith(QLatin1Char('.')) || isSkippedFolderName(name);
}

bool isSkippedFileName(QStringView name) {
    return listed(kSkippedFiles, name);
}

// The case is kept as written. "a.tar.gz" gives ".gz", and ".bashrc" gives the whole name because
// its only dot is at index 0.
QString fileExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

bool hasSkippedExtension(QStringView fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // Only the text after the last dot counts: "photo.PNG" gives ".png" and is skipped, while
    // "notes.png.txt" gives ".txt" and is kept.
    const QString extension = fileName.mid(dot).toString().toLower();
    return listed(kSkippedExtensions, extension);
}

bool relativePathSkipped(QStringView relativePath) {
    // Splits on both separators so native and forward-slash paths behave alike. Empty parts from
    // doubled or trailing separators are ignored, so "./src/" is not skipped while "src/.git/x"
    // is.
    for (QStringView segment : relativePath.split(QLatin1Char('/'))) {
        for (QStringView part : segment.split(QLatin1Char('\\'))) {
            if (part.isEmpty() || part == QLatin1Char('.'))
                continue;
            if (isSkippedSegment(part))
                return true;
        }
    }
    return false;
}

void walkFiles(const WorkspacePaths& paths, const QString& root,
               const std::function<bool(const WalkedFile&)>& visit, const std::atomic_bool* cancel) {
    // For the workspace itself this is ".", which is passed over below and gives an empty prefix.
    const QString rootRelative = paths.relativeToWorkspace(root);
    if (relativePathSkipped(rootRelative))
        return;
    // Relative paths are built as prefix plus name; for example, root "src" gives "src" +
    // separator + "main.cpp".
    const QString prefix = rootRelative == QLatin1String(".") ? QString() : rootRelative + separator();

    // Depth-first, each folder's entries in name order: a stack of folders still to list, and for
    // the folder being listed its remaining entries.
    struct Level {
        QFileInfoList entries;
        qsizetype next = 0;
        QString relativePrefix;
    };
    std::vector<Level> stack;
    const auto enter = [&](const QString& folder, const QString& relativePrefix) {
        QDir dir(folder);
        Level level;
        // Hidden and System bring in every entry, and the name checks below then filter them;
        // NoDotAndDotDot keeps "." and ".." out. A folder that cannot be read gives an empty list
        // and is popped on the next pass.
        level.entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        level.relativePrefix = relativePrefix;
        stack.push_back(std::move(level));
    };
    enter(root, prefix);
    while (!stack.empty()) {
        // Checked between entries, so a cancel takes effect before the next entry is handled.
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        // A reference into the vector; it is not used after enter pushes a new level, which may
        // reallocate.
        Level& level = stack.back();
        if (level.next >= level.entries.size()) {
            stack.pop_back();
            continue;
        }
        const QFileInfo info = level.entries[level.next++];
        const QString name = info.fileName();
        // Applies to folders and files alike, so hidden files are never visited. isSkippedFileName
        // and the extension list are not applied here.
        if (isSkippedSegment(name))
            continue;
        const QString relative = level.relativePrefix + name;
        if (info.isDir()) {
            // Linked folders are passed over. A link to a file falls through and is visited,
            // because isFile follows links.
            if (!info.isSymLink() && !info.isJunction())
                enter(info.filePath(), relative + separator());
            continue;
        }
        if (!info.isFile())
            continue; // sockets, devices, broken links
        if (!visit(WalkedFile{info.filePath(), relative, info}))
            return;
    }
}

} // namespace quenda

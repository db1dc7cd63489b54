// Fuzzes the path rules of the agent's file tools against a real folder tree holding symbolic
// links that stay inside the workspace, lead out of it, dangle (inside and outside), loop and
// chain. A path the rules accept must, resolved by the operating system's own realpath (dangling
// links followed by hand), lie inside the workspace or the personal skills folder. Each input byte
// picks one path piece, so the search runs over link names, "..", "." and separators.
#include "services/workspace_paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace quenda;

namespace {

void require(bool condition, const std::string& what) {
    if (!condition) {
        std::fprintf(stderr, "path rule broken: %s\n", what.c_str());
        std::abort();
    }
}

struct Tree {
    QTemporaryDir root;
    std::string workspace; // real path
    std::string skills;    // real path

    Tree() {
        const std::string r = root.path().toStdString();
        const auto dir = [&](const std::string& p) { QDir().mkpath(QString::fromStdString(r + "/" + p)); };
        const auto link = [&](const std::string& target, const std::string& p) {
            if (::symlink(target.c_str(), (r + "/" + p).c_str()) != 0)
                std::abort();
        };
        dir("ws/sub/deeper");
        dir("outside/sub");
        dir("home/.quenda/skills/s1");
        QFile file(QString::fromStdString(r + "/ws/sub/x"));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        link("sub", "ws/in");                    // inside, relative
        link(r + "/ws/sub/deeper", "ws/inabs");  // inside, absolute
        link("../outside", "ws/out");            // outside, relative
        link(r + "/outside/sub", "ws/outabs");   // outside, absolute
        link("../outside/new", "ws/dangle_out"); // dangling, outside
        link("sub/new", "ws/dangle_in");         // dangling, inside
        link("dangle_out", "ws/chain_out");      // chain to a dangling outside link
        link("in", "ws/chain_in");               // chain to an inside link
        link("loop2", "ws/loop1");               // a loop
        link("loop1", "ws/loop2");
        link("../../ws", "home/.quenda/skills/back");        // skills to workspace
        link("../../../outside", "home/.quenda/skills/esc"); // skills to outside
        link("..", "ws/sub/up");                             // up to the workspace
        link("../..", "ws/sub/upup");                        // up and out
        ::setenv("HOME", (r + "/home").c_str(), 1);
        char buffer[PATH_MAX];
        workspace = ::realpath((r + "/ws").c_str(), buffer);
        skills = ::realpath((r + "/home/.quenda/skills").c_str(), buffer);
    }
};

bool inside(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

std::string lexicallyClean(const std::string& path) {
    return QDir::cleanPath(QString::fromStdString(path)).toStdString();
}

// What the operating system would open for `path` (absolute, clean): the deepest existing
// ancestor resolved by realpath(3), dangling links followed. Empty when it can never be opened.
std::string osResolve(std::string path) {
    for (int hop = 0; hop < 64; ++hop) {
        std::string existing = path;
        std::string rest;
        struct stat st;
        while (::lstat(existing.c_str(), &st) != 0) {
            const size_t slash = existing.rfind('/');
            if (slash == std::string::npos || existing == "/")
                return path;
            rest = existing.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
            existing = slash == 0 ? "/" : existing.substr(0, slash);
        }
        char buffer[PATH_MAX];
        if (::realpath(existing.c_str(), buffer))
            return lexicallyClean(std::string(buffer) + (rest.empty() ? "" : "/" + rest));
        if (!S_ISLNK(st.st_mode))
            return {};
        const ssize_t n = ::readlink(existing.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0)
            return {};
        std::string target(buffer, static_cast<size_t>(n));
        if (target[0] != '/')
            target = existing.substr(0, existing.rfind('/')) + "/" + target;
        path = lexicallyClean(target + (rest.empty() ? "" : "/" + rest));
    }
    return {}; // a loop: cannot be opened
}

const char* const kPieces[] = {"in",        "inabs",    "out",   "outabs", "dangle_out", "dangle_in",
                               "chain_out", "chain_in", "loop1", "sub",    "..",         ".",
                               "/",         "x",        "new",   "up",     "upup",       "deeper",
                               "back",      "esc",      "s1",    "\\",     "//",         "~"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static Tree tree;
    if (size == 0)
        return 0;
    std::string path;
    switch (bytes[0] % 4) {
    case 0:
        break; // relative to the workspace
    case 1:
        path = tree.root.path().toStdString() + "/ws/";
        break;
    case 2:
        path = tree.root.path().toStdString() + "/home/.quenda/skills/";
        break;
    default:
        path = tree.root.path().toStdString() + "/";
    }
    for (size_t i = 1; i < size && i < 40; ++i) {
        const char* piece = kPieces[bytes[i] % (sizeof kPieces / sizeof *kPieces)];
        if (!path.empty() && path.back() != '/' && piece[0] != '/')
            path += '/';
        path += piece;
    }
    static const WorkspacePaths rules(tree.root.path() + QStringLiteral("/ws"));
    for (const auto last : {WorkspacePaths::LastLink::follow, WorkspacePaths::LastLink::keep}) {
        QString accepted;
        try {
            accepted = rules.safePath(QString::fromStdString(path), last);
        } catch (const std::exception&) {
            continue; // refused
        }
        std::string opened = accepted.toStdString();
        const std::string root = tree.root.path().toStdString();
        if (opened == root + "/ws" || opened == root + "/home/.quenda/skills")
            continue; // one of the two folders itself, as written
        if (last == WorkspacePaths::LastLink::keep) {
            // The link itself is what is touched: its folder must resolve inside.
            const size_t slash = opened.rfind('/');
            opened = slash == 0 ? "/" : opened.substr(0, slash);
        }
        const std::string real = osResolve(opened);
        if (real.empty())
            continue; // can never be opened
        require(inside(real, tree.workspace) || inside(real, tree.skills),
                path + " -> " + accepted.toStdString() + " -> " + real);
    }
    return 0;
}

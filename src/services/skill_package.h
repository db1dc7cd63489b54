#pragma once

// Skill packages: ZIP archives (".zip" or ".skill") holding one skill folder. An archive is read
// with every entry checked before anything is written, and extracted into a private temporary
// folder that goes away with its owner, whatever happens.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace quenda {

struct SkillPackageLimits {
    qint64 maxTotalBytes = 200LL * 1024 * 1024; // extracted size of all entries together
    qint64 maxEntries = 10'000;
};

// The first four bytes are "PK", then 3, 5 or 7, then 4, 6 or 8. A file that cannot be read is
// not a container; the name's extension does not matter.
bool isZipContainer(const QString& file);

// Extracts the archive into a new folder "zo_dozad_skill_import_…" in the system's temporary
// folder and returns it (removed when the returned object goes). Throws SkillError, leaving
// nothing behind, for an archive that cannot be read, an entry whose path is absolute or would
// leave the folder, a symbolic link or special file, duplicate entries, an encrypted entry, or
// one that goes beyond the limits.
std::unique_ptr<QTemporaryDir> unzipSkillPackage(const QString& file, const SkillPackageLimits& limits = {});

// The relative path an entry name stands for ("/"-separated, "." segments and empty ones
// dropped; backslashes read as separators). Throws SkillError "压缩包包含非法路径" for an absolute
// name, a drive or stream colon, a ".." segment, a segment of dots and spaces only, or a control
// character. "" for the archive's root.
QString skillPackageEntryPath(const QString& name);

} // namespace quenda

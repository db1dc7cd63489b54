#pragma once

// Reads the name and description that a skill's SKILL.md declares: YAML front matter between two
// "---" lines, or "name:" and "description:" lines within the first 30 lines. Parsing never
// throws; a manual that cannot be used gives no manifest (and, through inspectFile, the reason).

#include "models/skill.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace quenda {

// The manual is not valid UTF-8, too large or cannot be read.
class SkillManualError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SkillManifestParser {
public:
    // Manuals beyond this size are not read.
    static constexpr qint64 maxManualBytes = 1024 * 1024;

    // What became of one manual: a manifest, or the reason there is none.
    struct Inspection {
        std::optional<SkillManifest> manifest;
        QString reason; // set exactly when there is no manifest
    };

    static SkillManifestParser& instance();

    // `folder` + "/SKILL.md"; nothing when it does not exist or yields no manifest.
    std::optional<SkillManifest> parseFromSkillDir(const QString& folder) const;
    std::optional<SkillManifest> parseFromFile(const QString& file) const;
    Inspection inspectFile(const QString& file) const;
    // The manifest declared by the text of a manual (already decoded).
    std::optional<SkillManifest> parseText(const QString& text) const;

    // The file's text: strict UTF-8, a leading byte-order mark dropped, CR LF and CR made LF.
    // Throws SkillManualError ("SKILL.md must be UTF-8 encoded", too large, unreadable).
    static QString _readFileUtf8(const QString& file);

    // The manual's text with the declared name replaced by `newName` (the header's form, the
    // description and the rest of the text kept). Throws SkillManualError when the text declares
    // no name or the name cannot be replaced so that the manual reads back as `newName`.
    QString withName(const QString& text, const QString& newName) const;
};

} // namespace quenda

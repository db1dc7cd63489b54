#pragma once

// One release as the update service describes it, and the outcomes of a check.

#include "utils/json_text.h"

#include <QString>

namespace quenda {

enum class UpdateMode { inApp, browser };
enum class UpdateCheckResult { available, upToDate, ignored, error };

struct UpdateInfo {
    QString version;
    QString releaseDate;
    QString releaseNotes;
    UpdateMode mode = UpdateMode::inApp;
    bool force = false;
    QString windowsDownloadUrl; // "download"."windows"
    // "download"."windows_sha256": hex SHA-256 of the installer; the installer is not run without it.
    QString windowsSha256;
    QString browserUrl;

    // Missing or mistyped members keep their defaults; never throws for an object.
    static UpdateInfo fromJson(const Json& map);
    bool operator==(const UpdateInfo&) const = default;
};

} // namespace quenda

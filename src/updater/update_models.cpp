/*
 * Builds an UpdateInfo from the service's JSON answer, reading each member only when it has the
 * expected type.
 */
#include "updater/update_models.h"

namespace quenda {

namespace {

QString textOf(const Json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? toQ(it->get<std::string>()) : QString();
}

} // namespace

UpdateInfo UpdateInfo::fromJson(const Json& map) {
    UpdateInfo info;
    if (!map.is_object())
        return info;
    info.version = textOf(map, "version").trimmed();
    info.releaseDate = textOf(map, "release_date");
    info.releaseNotes = textOf(map, "release_notes");
    const auto mode = map.find("update_mode");
    // Browser mode only for the number 1 (1.0 too); any other value or type keeps in-app.
    info.mode = mode != map.end() && mode->is_number() && mode->get<double>() == 1 ? UpdateMode::browser
                                                                                   : UpdateMode::inApp;
    const auto force = map.find("force");
    // Only a JSON true forces the update; 1 or "true" do not.
    info.force = force != map.end() && force->is_boolean() && force->get<bool>();
    const auto download = map.find("download");
    if (download != map.end() && download->is_object()) {
        info.windowsDownloadUrl = textOf(*download, "windows").trimmed();
        // Lower-cased so that it matches the lower-case hex the download check compares it with.
        info.windowsSha256 = textOf(*download, "windows_sha256").trimmed().toLower();
    }
    info.browserUrl = textOf(map, "browser_url").trimmed();
    return info;
}

} // namespace quenda

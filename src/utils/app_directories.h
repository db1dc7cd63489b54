#pragma once

#include <QString>

namespace quenda {

// Where the application keeps its files.
class AppDirectories {
public:
    // The application folder: the parent of the platform's per-user application-support folder
    // for this application, joined with "Quenda" (~/.local/share/Quenda on Linux,
    // %APPDATA%\Quenda on Windows). The environment variable QUENDA_APP_DIR, when set and not
    // empty, replaces it. The folder is created with its missing parents on the first call and
    // remembered; later calls with the same QUENDA_APP_DIR return it without touching the disk.
    // Throws std::runtime_error when the folder cannot be determined or created.
    static QString getAppSupportDirectory();
};

} // namespace quenda

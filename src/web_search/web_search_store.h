#pragma once

// "web_search_config.json" in the application folder. API keys are stored encrypted with the
// installation's configuration crypto; plain keys written by hand are still read.

#include "utils/config_crypto.h"
#include "web_search/web_search_config.h"

#include <QString>

#include <stdexcept>

namespace quenda {

// The file is not a JSON object: "FormatException: Invalid web search config format."
class WebSearchConfigFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WebSearchStore {
public:
    WebSearchStore(QString folder, const ConfigCrypto& crypto);

    QString filePath() const;
    // Defaults when the file does not exist. A file that cannot be read or is not a JSON object is
    // moved aside (so that the next save cannot destroy it) and the error is thrown.
    WebSearchConfig load() const;
    // Creates the folder if needed and writes the file atomically; throws std::runtime_error.
    void save(const WebSearchConfig& config) const;

    // The file's JSON text for a configuration, and the configuration of a JSON text (throws
    // WebSearchConfigFormatError when the top level is not an object).
    std::string toFileText(const WebSearchConfig& config) const;
    WebSearchConfig fromFileText(const std::string& text) const;

private:
    QString _folder;
    ConfigCrypto _crypto;
};

} // namespace quenda

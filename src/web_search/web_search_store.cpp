/*
 * Converts a web search configuration to and from the JSON text of a single file in the store's
 * folder, and reads or writes that file. toFileText writes every provider in kWebSearchProviders
 * with its API key encrypted through the crypto. fromFileText starts from a default-constructed
 * configuration and takes over only members of the expected JSON type, so a partial or oddly typed
 * file still yields a usable configuration. load falls back to the defaults when the file is
 * absent, and save produces the whole text before an owner-only atomic write.
 */
#include "web_search/web_search_store.h"

#include "utils/atomic_file.h"
#include "utils/json_text.h"

#include <QFileInfo>

#include <limits>

namespace quenda {

namespace {

// The only message used here; only a malformed or non-object top level is reported, while bad
// members deeper down are silently skipped.
const char* const kFormatError = "FormatException: Invalid web search config format.";

// An absent key and a member that is not a JSON string (number, null, object) both give an empty
// string, so callers treat every such case as "not set".
QString textMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return QString();
    return toQ(found->get<std::string>());
}

} // namespace

WebSearchStore::WebSearchStore(QString folder, const ConfigCrypto& crypto)
    : _folder(std::move(folder)), _crypto(crypto) {}

QString WebSearchStore::filePath() const {
    return _folder + QStringLiteral("/web_search_config.json");
}

std::string WebSearchStore::toFileText(const WebSearchConfig& config) const {
    Json root = Json::object();
    root["enabled"] = config.enabled;
    root["activeProvider"] = toStd(webSearchProviderName(config.activeProvider));
    root["resultLimit"] = config.resultLimit;
    Json providers = Json::object();
    for (WebSearchProvider provider : kWebSearchProviders) {
        const ProviderConfig& entry = config.configOf(provider);
        Json item = Json::object();
        // An empty key is written as an empty string rather than encrypted, so fromFileText sees
        // it empty and never tries to decrypt it.
        item["apiKey"] = entry.apiKey.isEmpty() ? std::string() : toStd(_crypto.encrypt(entry.apiKey));
        item["baseUrl"] = toStd(entry.baseUrl);
        providers[toStd(webSearchProviderName(provider))] = std::move(item);
    }
    root["providers"] = std::move(providers);
    return root.dump(2);
}

WebSearchConfig WebSearchStore::fromFileText(const std::string& text) const {
    // With exceptions off the parser returns a discarded value instead of throwing, so malformed
    // text and a valid non-object such as an array end in the same format error.
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw WebSearchConfigFormatError(kFormatError);
    WebSearchConfig config;
    if (const auto enabled = root.find("enabled"); enabled != root.end() && enabled->is_boolean())
        config.enabled = enabled->get<bool>();
    // Passed even when the member is missing or not a string (empty name); the name lookup alone
    // decides the provider for that case.
    config.activeProvider = webSearchProviderFromName(textMember(root, "activeProvider"));
    if (const auto limit = root.find("resultLimit"); limit != root.end() && limit->is_number_integer()) {
        // Whole numbers beyond the int range cannot be a result count; keep the default.
        if (limit->is_number_unsigned()) {
            const auto value = limit->get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                config.resultLimit = static_cast<int>(value);
        } else {
            const auto value = limit->get<std::int64_t>();
            if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                config.resultLimit = static_cast<int>(value);
        }
    }
    const auto providers = root.find("providers");
    if (providers != root.end() && providers->is_object()) {
        // Only known provider names are read; other entries are ignored, and a missing or
        // non-object entry leaves that provider at its default.
        for (WebSearchProvider provider : kWebSearchProviders) {
            const auto entry = providers->find(toStd(webSearchProviderName(provider)));
            if (entry == providers->end() || !entry->is_object())
                continue;
            ProviderConfig read;
            QString key = textMember(*entry, "apiKey");
            if (!key.isEmpty()) {
                try {
                    // When decryption throws, key keeps the raw text from the file and is used as
                    // the plain key.
                    key = _crypto.decrypt(key);
                } catch (const std::exception&) {
                    // Not written by us: a key typed into the file by hand.
                }
            }
            read.apiKey = key;
            read.baseUrl = textMember(*entry, "baseUrl");
            // updateProviderConfig returns a new configuration, so reassigning keeps each
            // provider's change; both the key and the address are replaced, an absent address
            // becoming empty.
            config = config.updateProviderConfig(provider, read);
        }
    }
    return config;
}

WebSearchConfig WebSearchStore::load() const {
    const QString path = filePath();
    if (!QFileInfo::exists(path))
        return WebSearchConfig::defaults();
    try {
        // Both the read and the parse are inside the try, so either failure moves the file aside;
        // the bare rethrow keeps the original exception type, so callers still get
        // WebSearchConfigFormatError.
        const QByteArray data = readWholeFile(path);
        return fromFileText(data.toStdString());
    } catch (const std::exception&) {
        keepUnreadableFileAside(path);
        throw;
    }
}

void WebSearchStore::save(const WebSearchConfig& config) const {
    // The text, encryption included, is built before the file is touched, so a failure there
    // leaves the existing file as it was.
    const std::string text = toFileText(config);
    writeOwnerOnlyFileAtomically(filePath(), QByteArray::fromStdString(text));
}

} // namespace quenda

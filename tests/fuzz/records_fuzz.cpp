// Fuzzes the stored records a hostile or damaged file can hold: a conversation file, a model
// list entry, a quick input, and an encrypted settings text. Reading may refuse with an
// exception (the stores catch it and keep the file aside), but must never crash; a record that
// was read is written back and read again without change, so a save never loses what was read.
#include "models/message.h"
#include "models/model_config.h"
#include "models/quick_input.h"
#include "utils/config_crypto.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quenda;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

template <typename Record> void checkRoundTrip(const Json& json) {
    Json written;
    try {
        written = Record::fromJson(json).toJson();
    } catch (const std::exception&) {
        return; // refused: the store keeps the file aside
    }
    Json again;
    try {
        again = Record::fromJson(written).toJson();
    } catch (const std::exception&) {
        std::abort(); // what we wrote ourselves must read back
    }
    require(again == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_discarded()) {
        checkRoundTrip<Conversation>(json);
        checkRoundTrip<ModelConfig>(json);
        checkRoundTrip<QuickInput>(json);
    }
    static const ConfigCrypto crypto(QByteArray("quenda-fuzz-key-0123456789abcdef"));
    try {
        const QString plain =
            crypto.decrypt(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        require(crypto.decrypt(crypto.encrypt(plain)) == plain);
    } catch (const ConfigCryptoError&) {
    }
    return 0;
}

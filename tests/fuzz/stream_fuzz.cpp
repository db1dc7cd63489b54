// Fuzzes what a chat-completions server sends: the bytes are cut into network reads (the first
// byte picks the read size), split into event blocks, and each block goes through the event
// parser. No crash, hang or sanitizer report; every event is well-formed. Each block's data is
// also checked against a full JSON parser: the fast chunk reader must agree on what is
// well-formed and on every member it reads itself.
#include "llm/providers/proxy_chunk_reader.h"
#include "llm/providers/proxy_provider.h"
#include "llm/sse.h"
#include "utils/json_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace quenda;

namespace {

#define require(condition) requireAt(condition, __LINE__)

void requireAt(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringAt(const Json* value) {
    return value && value->is_string() ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
}

// The full parser's reading, or none where the two readers may differ by design: the full one
// refuses numbers beyond the range of a double, the fast one only checks their grammar.
std::optional<Json> fullReading(const std::string& data) {
    try {
        return Json::parse(data);
    } catch (const std::exception& error) {
        if (std::strstr(error.what(), "number overflow"))
            return std::nullopt;
        return Json(Json::value_t::discarded);
    }
}

void checkChunkReader(const std::string& data) {
    const ProxyChunkSummary summary = readProxyChunk(data);
    const std::optional<Json> reading = fullReading(data);
    if (!reading)
        return;
    const Json& parsed = *reading;
    const bool accepted = !parsed.is_discarded() && parsed.is_object();
    if (data.find('\0') != std::string::npos) {
        // JSON has no place for a NUL byte (the full parser takes one as the end of the text);
        // only nesting too deep to judge here is left to the full parser.
        require(!summary.wellFormed || !summary.simple);
        return;
    }
    if (!summary.simple)
        return; // left to the full parser (also where nesting is too deep to judge here)
    require(summary.wellFormed == accepted);
    if (!accepted)
        return;
    if (const Json* usage = member(parsed, "usage"); usage && usage->is_object()) {
        const Json* prompt = member(*usage, "prompt_tokens");
        require(summary.promptTokens.has_value() == (prompt && prompt->is_number_integer()));
        if (summary.promptTokens)
            require(*summary.promptTokens == prompt->get<long long>());
    }
    const Json* choices = member(parsed, "choices");
    const Json* first = choices && choices->is_array() && !choices->empty() ? &(*choices)[0] : nullptr;
    const Json* delta = first ? member(*first, "delta") : nullptr;
    require(summary.hasDelta == (delta && delta->is_object()));
    if (summary.hasDelta) {
        require(summary.content == stringAt(member(*delta, "content")));
        require(summary.finishReason == stringAt(member(*first, "finish_reason")));
    }
}

void checkTopLevelMembers(const std::string& data) {
    std::optional<Json> members;
    try {
        members = readTopLevelMembers(data, {"id", "messages"});
    } catch (const std::exception& error) {
        require(std::strstr(error.what(), "number overflow") != nullptr); // a wanted member out of range
        return;
    }
    const std::optional<Json> reading = fullReading(data);
    if (!reading)
        return;
    const Json& parsed = *reading;
    const bool accepted = !parsed.is_discarded() && parsed.is_object();
    if (!members)
        return; // refusing is allowed where nesting goes beyond the scanner's limit
    require(accepted && data.find('\0') == std::string::npos);
    for (const char* key : {"id", "messages"}) {
        const Json* mine = member(*members, key);
        const Json* theirs = member(parsed, key);
        require((mine == nullptr) == (theirs == nullptr));
        if (mine)
            require(*mine == *theirs);
    }
}

// The document reader builds exactly what the full parser builds, key order included. It may refuse
// what the full parser takes only for nesting beyond its limit, a number too small for a double
// (which the full parser reads as zero) or a NUL byte (which ends the full parser's text).
void checkDocument(const std::string& data) {
    const std::optional<Json> mine = readJsonDocument(data);
    const std::optional<Json> reading = fullReading(data);
    if (mine) {
        require(reading && !reading->is_discarded());
        require(*mine == *reading && mine->dump() == reading->dump());
        return;
    }
    if (!reading || reading->is_discarded())
        return;
    const auto openings =
        std::count(data.begin(), data.end(), '[') + std::count(data.begin(), data.end(), '{');
    require(openings >= JsonScanner::kMaxDepth || data.find_first_of("eE") != std::string::npos ||
            data.find('\0') != std::string::npos);
}

void checkEvent(const StreamEvent& event) {
    switch (event.type) {
    case StreamEventType::text:
        require(!event.text.isEmpty());
        break;
    case StreamEventType::error:
        require(!event.message.isEmpty());
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0)
        return 0;
    const size_t readSize = 1 + bytes[0] % 64;
    const char* body = reinterpret_cast<const char*>(bytes + 1);
    const size_t bodySize = size - 1;

    SseBlockSplitter splitter;
    ProxyProvider::EventParser parser;
    std::vector<StreamEvent> events;
    for (size_t offset = 0; offset < bodySize; offset += readSize) {
        splitter.append(
            QByteArray(body + offset, static_cast<qsizetype>(std::min(readSize, bodySize - offset))));
        std::string_view block;
        while (splitter.nextBlock(block)) {
            const std::string data = sseBlockData(block);
            if (!data.empty())
                checkChunkReader(data);
            events.clear();
            parser.processEventBlock(block, events);
            for (const StreamEvent& event : events)
                checkEvent(event);
        }
    }
    // The whole input as one chunk, and as a stored conversation's header.
    const std::string whole(body, bodySize);
    checkChunkReader(whole);
    checkTopLevelMembers(whole);
    checkDocument(whole);
    return 0;
}

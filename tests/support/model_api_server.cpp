/*
 * Builds scripted streaming replies that imitate four model APIs, so tests can run a client
 * against an SseServer. Each public turn builder picks a wire format from the ApiProvider and
 * assembles a list of ready-to-send event strings. The envelopes come from the anonymous-namespace
 * helpers: chat completion chunks, the Responses event lifecycle, Anthropic message events and
 * Gemini candidate objects. fromEvents then wraps the list into a ScriptedResponse whose pieces
 * are written one after another. Every turn reports the same usage, built from
 * kModelTurnInputTokens and kModelTurnOutputTokens. ModelApiServer binds one provider to the
 * server and adds the API's version path to its address.
 */
#include "support/model_api_server.h"

#include <nlohmann/json.hpp>

namespace quenda::test {

namespace {

using J = nlohmann::ordered_json;

// Writes an optional "event:" line, then the compact JSON on a "data:" line, ended by the blank
// line that closes an event. With an empty name only the data line is written, which is how the
// chat completions events are sent.
std::string sseEvent(const J& data, const std::string& name = {}) {
    std::string text;
    if (!name.empty())
        text += "event: " + name + "\n";
    return text + "data: " + data.dump() + "\n\n";
}

// Concatenates with no separator, so the Responses final text equals the streamed deltas put end
// to end.
std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& p : pieces)
        all += p;
    return all;
}

// Every event becomes one piece with the same delay. The content type can be overridden, which the
// Gemini array form uses to be served as application/json.
ScriptedResponse fromEvents(const std::vector<std::string>& events, std::chrono::milliseconds delay,
                            std::string contentType = "text/event-stream") {
    ScriptedResponse r = ScriptedResponse::sse(events, delay);
    r.contentType = std::move(contentType);
    return r;
}

// Chat completions ------------------------------------------------------------------------------

J chunk(const J& delta, const J& finish = nullptr) {
    // Every chunk shares one id, creation time and model, and has a single choice at index 0.
    // `finish` stays null for content chunks and is a reason such as "stop" or "tool_calls" on the
    // closing chunk.
    return {{"id", "chatcmpl-1"},
            {"object", "chat.completion.chunk"},
            {"created", 1700000000},
            {"model", "test-model"},
            {"choices", J::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}};
}

// Usage arrives in a separate chunk with an empty choices array, after the finish chunk; its total
// is 21 + 7 = 28 tokens.
std::string completionsUsage() {
    J usage = {{"id", "chatcmpl-1"},
               {"object", "chat.completion.chunk"},
               {"created", 1700000000},
               {"model", "test-model"},
               {"choices", J::array()},
               {"usage",
                {{"prompt_tokens", kModelTurnInputTokens},
                 {"completion_tokens", kModelTurnOutputTokens},
                 {"total_tokens", kModelTurnInputTokens + kModelTurnOutputTokens}}}};
    return sseEvent(usage);
}

// Responses -------------------------------------------------------------------------------------

J response(const std::string& status, const J& output) {
    // Usage is filled only for the "completed" snapshot; the "in_progress" snapshots carry null
    // usage.
    J r = {{"id", "resp_1"},        {"object", "response"}, {"created_at", 1700000000},   {"status", status},
           {"model", "test-model"}, {"output", output},     {"parallel_tool_calls", true}};
    if (status == "completed")
        r["usage"] = {{"input_tokens", kModelTurnInputTokens},
                      {"input_tokens_details", {{"cached_tokens", 0}}},
                      {"output_tokens", kModelTurnOutputTokens},
                      {"output_tokens_details", {{"reasoning_tokens", 0}}},
                      {"total_tokens", kModelTurnInputTokens + kModelTurnOutputTokens}};
    else
        r["usage"] = nullptr;
    return r;
}

// Emits the Responses lifecycle in a fixed order: created, in_progress, output_item.added, the
// `middle` events, the `closing` events, output_item.done and completed. Only one output item is
// used, always at output_index 0.
std::vector<std::string> responsesEvents(const J& item, const std::vector<std::string>& middle,
                                         const std::vector<std::string>& closing) {
    int seq = 0;
    std::vector<std::string> events;
    // Stamps a running sequence_number starting at 0 and names the event after its "type". Every
    // string in `middle` and `closing` must therefore be JSON with a "type" field; they are parsed
    // back so the number can be added.
    auto add = [&](J data) {
        data["sequence_number"] = seq++;
        events.push_back(sseEvent(data, data["type"].get<std::string>()));
    };
    add({{"type", "response.created"}, {"response", response("in_progress", J::array())}});
    add({{"type", "response.in_progress"}, {"response", response("in_progress", J::array())}});
    // The announced item is the final item marked in_progress and emptied, with no content parts
    // for a message and empty arguments otherwise, so the later events can fill it in.
    J added = item;
    added["status"] = "in_progress";
    if (added["type"] == "message")
        added["content"] = J::array();
    else
        added["arguments"] = "";
    add({{"type", "response.output_item.added"}, {"output_index", 0}, {"item", added}});
    for (const std::string& m : middle)
        add(J::parse(m));
    for (const std::string& c : closing)
        add(J::parse(c));
    add({{"type", "response.output_item.done"}, {"output_index", 0}, {"item", item}});
    // The completed response lists the finished item as its only output and is the only snapshot
    // with usage.
    add({{"type", "response.completed"}, {"response", response("completed", J::array({item}))}});
    return events;
}

// Anthropic -------------------------------------------------------------------------------------

std::vector<std::string> anthropicEvents(const J& startBlock, const std::vector<J>& deltas,
                                         const std::string& stopReason) {
    // Emits one Anthropic message in order: message_start, one content_block_start at index 0, a
    // ping, one content_block_delta for each entry of `deltas`, content_block_stop, message_delta
    // and message_stop. message_start reports the input tokens and 1 output token. message_delta
    // carries the stop reason and the final output count.
    std::vector<std::string> events;
    events.push_back(
        sseEvent({{"type", "message_start"},
                  {"message",
                   {{"id", "msg_1"},
                    {"type", "message"},
                    {"role", "assistant"},
                    {"model", "test-model"},
                    {"content", J::array()},
                    {"stop_reason", nullptr},
                    {"stop_sequence", nullptr},
                    {"usage", {{"input_tokens", kModelTurnInputTokens}, {"output_tokens", 1}}}}}},
                 "message_start"));
    events.push_back(sseEvent({{"type", "content_block_start"}, {"index", 0}, {"content_block", startBlock}},
                              "content_block_start"));
    events.push_back(sseEvent({{"type", "ping"}}, "ping"));
    for (const J& delta : deltas)
        events.push_back(sseEvent({{"type", "content_block_delta"}, {"index", 0}, {"delta", delta}},
                                  "content_block_delta"));
    events.push_back(sseEvent({{"type", "content_block_stop"}, {"index", 0}}, "content_block_stop"));
    events.push_back(sseEvent({{"type", "message_delta"},
                               {"delta", {{"stop_reason", stopReason}, {"stop_sequence", nullptr}}},
                               {"usage", {{"output_tokens", kModelTurnOutputTokens}}}},
                              "message_delta"));
    events.push_back(sseEvent({{"type", "message_stop"}}, "message_stop"));
    return events;
}

// Gemini ----------------------------------------------------------------------------------------

J geminiObject(const J& parts, bool last, int outputSoFar) {
    // Only the last object gets finishReason "STOP"; the earlier ones leave it out.
    J candidate = {{"content", {{"parts", parts}, {"role", "model"}}}, {"index", 0}};
    if (last)
        candidate["finishReason"] = "STOP";
    return {{"candidates", J::array({candidate})},
            {"usageMetadata",
             {{"promptTokenCount", kModelTurnInputTokens},
              {"candidatesTokenCount", outputSoFar},
              {"totalTokenCount", kModelTurnInputTokens + outputSoFar}}},
            {"modelVersion", "test-model"},
            {"responseId", "resp-1"}};
}

// One candidate object for each piece, each holding that piece as its only text part.
std::vector<J> geminiTextObjects(const std::vector<std::string>& pieces) {
    std::vector<J> objects;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        // The running output count is the piece's position, except that the last piece reports the
        // final total. With three pieces the counts are 1, 2, then 7; a single piece reports 7 at
        // once.
        const int output = last ? kModelTurnOutputTokens : static_cast<int>(i + 1);
        objects.push_back(geminiObject(J::array({{{"text", pieces[i]}}}), last, output));
    }
    return objects;
}

std::string geminiSse(const J& object) {
    // The real service separates its events with CR LF pairs.
    return "data: " + object.dump() + "\r\n\r\n";
}

} // namespace

// Each provider's events are separate pieces sent `delay` apart. For proxy, the chat completions
// format is used: a role chunk with empty content, one content chunk for each piece, a "stop"
// finish chunk, the usage chunk and the "[DONE]" line.
ScriptedResponse modelTextTurn(ApiProvider api, const std::vector<std::string>& pieces,
                               std::chrono::milliseconds delay) {
    std::vector<std::string> events;
    switch (api) {
    case ApiProvider::proxy:
        events.push_back(sseEvent(chunk({{"role", "assistant"}, {"content", ""}})));
        for (const std::string& p : pieces)
            events.push_back(sseEvent(chunk({{"content", p}})));
        events.push_back(sseEvent(chunk(J::object(), "stop")));
        events.push_back(completionsUsage());
        events.push_back("data: [DONE]\n\n");
        return fromEvents(events, delay);
    case ApiProvider::openai: {
        // The whole text is needed up front because the final item, output_text.done and
        // content_part.done all repeat it.
        const std::string text = joined(pieces);
        J part = {{"type", "output_text"}, {"text", text}, {"annotations", J::array()}};
        J item = {{"id", "msg_1"},
                  {"type", "message"},
                  {"status", "completed"},
                  {"role", "assistant"},
                  {"content", J::array({part})}};
        std::vector<std::string> middle;
        // content_part.added announces an empty text part; the per-piece output_text.delta events
        // then build it up.
        J emptyPart = {{"type", "output_text"}, {"text", ""}, {"annotations", J::array()}};
        middle.push_back(J{
            {"type", "response.content_part.added"},
            {"item_id", "msg_1"},
            {"output_index", 0},
            {"content_index", 0},
            {"part",
             emptyPart}}.dump());
        for (const std::string& p : pieces)
            middle.push_back(J{
                {"type", "response.output_text.delta"},
                {"item_id", "msg_1"},
                {"output_index", 0},
                {"content_index", 0},
                {"delta", p}}.dump());
        std::vector<std::string> closing;
        closing.push_back(J{
            {"type", "response.output_text.done"},
            {"item_id", "msg_1"},
            {"output_index", 0},
            {"content_index", 0},
            {"text", text}}.dump());
        closing.push_back(J{
            {"type", "response.content_part.done"},
            {"item_id", "msg_1"},
            {"output_index", 0},
            {"content_index", 0},
            {"part", part}}.dump());
        return fromEvents(responsesEvents(item, middle, closing), delay);
    }
    case ApiProvider::anthropic: {
        std::vector<J> deltas;
        for (const std::string& p : pieces)
            deltas.push_back({{"type", "text_delta"}, {"text", p}});
        // The text block opens with empty text, followed by one text_delta for each piece and the
        // "end_turn" stop reason.
        return fromEvents(anthropicEvents({{"type", "text"}, {"text", ""}}, deltas, "end_turn"), delay);
    }
    case ApiProvider::gemini:
        // Gemini objects are sent as bare "data:" events with no event names.
        for (const J& object : geminiTextObjects(pieces))
            events.push_back(geminiSse(object));
        return fromEvents(events, delay);
    }
    // Reached only for an ApiProvider value that none of the cases handles; the response is then a
    // default one.
    return {};
}

ScriptedResponse modelToolCallTurn(ApiProvider api, const std::string& callId, const std::string& name,
                                   const std::string& arguments) {
    // The arguments arrive in two fragments, as real servers cut them.
    const std::string head = arguments.substr(0, arguments.size() / 2);
    // The split is at half the length. For example, `{"a":1}` has 7 characters, so head is its
    // first 3 and tail the remaining 4. Empty arguments give two empty fragments.
    const std::string tail = arguments.substr(arguments.size() / 2);
    std::vector<std::string> events;
    switch (api) {
    case ApiProvider::proxy:
        events.push_back(sseEvent(
            chunk({{"role", "assistant"},
                   {"content", nullptr},
                   {"tool_calls", J::array({{{"index", 0},
                                             {"id", callId},
                                             {"type", "function"},
                                             {"function", {{"name", name}, {"arguments", head}}}}})}})));
        events.push_back(sseEvent(
            chunk({{"tool_calls", J::array({{{"index", 0}, {"function", {{"arguments", tail}}}}})}})));
        events.push_back(sseEvent(chunk(J::object(), "tool_calls")));
        events.push_back(completionsUsage());
        events.push_back("data: [DONE]\n\n");
        // Tool call turns always use a fixed 10 ms delay between pieces.
        return fromEvents(events, std::chrono::milliseconds(10));
    case ApiProvider::openai: {
        // The item's own id is fixed as "fc_1", while `callId` goes into call_id; the argument
        // events refer to the item id.
        J item = {{"id", "fc_1"},           {"type", "function_call"}, {"status", "completed"},
                  {"arguments", arguments}, {"call_id", callId},       {"name", name}};
        std::vector<std::string> middle;
        for (const std::string& fragment : {head, tail})
            middle.push_back(J{
                {"type", "response.function_call_arguments.delta"},
                {"item_id", "fc_1"},
                {"output_index", 0},
                {"delta",
                 fragment}}.dump());
        std::vector<std::string> closing{J{
            {"type", "response.function_call_arguments.done"},
            {"item_id", "fc_1"},
            {"output_index", 0},
            {"arguments", arguments}}.dump()};
        return fromEvents(responsesEvents(item, middle, closing), std::chrono::milliseconds(10));
    }
    case ApiProvider::anthropic: {
        // The tool_use block starts with an empty input object, then an empty partial_json, then
        // the two halves.
        std::vector<J> deltas{{{"type", "input_json_delta"}, {"partial_json", ""}},
                              {{"type", "input_json_delta"}, {"partial_json", head}},
                              {{"type", "input_json_delta"}, {"partial_json", tail}}};
        return fromEvents(
            anthropicEvents({{"type", "tool_use"}, {"id", callId}, {"name", name}, {"input", J::object()}},
                            deltas, "tool_use"),
            std::chrono::milliseconds(10));
    }
    case ApiProvider::gemini: {
        // Gemini has no call ids of its own; `callId` is not sent.
        J call = {{"functionCall", {{"name", name}, {"args", J::parse(arguments)}}}};
        events.push_back(geminiSse(geminiObject(J::array({call}), true, kModelTurnOutputTokens)));
        return fromEvents(events, std::chrono::milliseconds(10));
    }
    }
    return {};
}

ScriptedResponse geminiArrayTextTurn(const std::vector<std::string>& pieces) {
    std::vector<std::string> events;
    // The objects are the same as in modelTextTurn's Gemini case, including the running token
    // counts.
    const std::vector<J> objects = geminiTextObjects(pieces);
    for (size_t i = 0; i < objects.size(); ++i) {
        // "[{" then the object over many lines, "\n,\r\n{" between objects, "]" at the end.
        std::string text = objects[i].dump(2);
        // The first piece opens the array with "[" and later pieces begin with the separator. The
        // closing "\n]" is its own piece, so the array is complete only after the last piece
        // arrives.
        events.push_back((i == 0 ? "[" : "\n,\r\n") + text);
    }
    events.push_back("\n]");
    return fromEvents(events, std::chrono::milliseconds(20), "application/json");
}

QString ModelApiServer::apiBaseUrl() const {
    // Only Gemini gets "/v1beta"; every other provider gets "/v1".
    return baseUrl() + (_api == ApiProvider::gemini ? QStringLiteral("/v1beta") : QStringLiteral("/v1"));
}

} // namespace quenda::test

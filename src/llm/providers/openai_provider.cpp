/*
 * Builds requests for the endpoint at baseUrl + "/responses" and turns its server-sent events into
 * StreamEvents. chat sends the body from buildChatBody; chatWithTools hands a ResponsesToolTurn to
 * runToolLoop, which rebuilds the body on each cycle from the turn's growing input array.
 * streamBody creates one EventParser per request and passes each event block to processEventBlock,
 * which parses the block and dispatches it to handleEvent. Function-call arguments accumulate by
 * item id in _accumulators until that item is done or the response completes. emitCall then sends
 * both the raw function_call item, which ResponsesToolTurn replays into its input, and a parsed
 * ToolCall.
 */
#include "llm/providers/openai_provider.h"

#include "llm/json_read.h"
#include "llm/sse.h"
#include "llm/tool_loop.h"

namespace quenda {

namespace {

// The holder's own message is checked first, then error.message, then the fixed fallback. For
// {"error":{"message":"x"}} the result is "x"; an empty message string falls through to the next
// source.
QString errorText(const Json& holder) {
    if (auto message = textAt(holder, "message"); message && !message->empty())
        return toQ(*message);
    if (const Json* error = objectAt(holder, "error"))
        if (auto message = textAt(*error, "message"); message && !message->empty())
            return toQ(*message);
    return QStringLiteral("未知错误");
}

} // namespace

// Tool messages become function_call_output items, and a missing toolCallId becomes an empty
// call_id. For other roles, user maps to "user" and everything else to "assistant"; system
// messages are not filtered here, so callers filter them first.
Json OpenAIProvider::buildMessageItem(const ChatMessage& m) {
    if (m.role == MessageRole::tool) {
        Json item = Json::object();
        item["type"] = "function_call_output";
        item["call_id"] = toStd(m.toolCallId.value_or(QString()));
        item["output"] = toStd(m.content);
        return item;
    }
    Json item = Json::object();
    item["role"] = m.role == MessageRole::user ? "user" : "assistant";
    if (m.images.isEmpty()) {
        item["content"] = toStd(m.content);
        return item;
    }
    Json parts = Json::array();
    // With images, an input_text part always comes first, even when the text is empty; each image
    // follows as a base64 data URL.
    parts.push_back({{"type", "input_text"}, {"text", toStd(m.content)}});
    for (const ImageAttachment& image : m.images) {
        const std::string url = "data:" + toStd(image.mimeType) + ";base64," + toStd(image.toBase64());
        parts.push_back({{"type", "input_image"}, {"image_url", url}});
    }
    item["content"] = std::move(parts);
    return item;
}

Json OpenAIProvider::buildInputItems(const QList<ChatMessage>& messages) {
    Json items = Json::array();
    for (const ChatMessage& m : messages)
        if (m.role != MessageRole::system)
            items.push_back(buildMessageItem(m));
    return items;
}

Json OpenAIProvider::buildInput(const QList<ChatMessage>& messages) {
    // A single user message without images is sent as a bare string, and with images as a one-item
    // array. Anything else goes through buildInputItems, so one lone system message yields an
    // empty array.
    if (messages.size() == 1 && messages[0].role == MessageRole::user) {
        if (messages[0].images.isEmpty())
            return toStd(messages[0].content);
        return Json::array({buildMessageItem(messages[0])});
    }
    return buildInputItems(messages);
}

Json OpenAIProvider::buildTools(const QList<Tool>& tools) {
    Json list = Json::array();
    for (const Tool& tool : tools) {
        Json entry = Json::object();
        entry["type"] = "function";
        entry["name"] = toStd(tool.name);
        entry["description"] = toStd(tool.description);
        entry["parameters"] = tool.parameters;
        list.push_back(std::move(entry));
    }
    return list;
}

Json OpenAIProvider::buildChatBody(const QList<ChatMessage>& messages, const QString& systemPrompt) const {
    Json body = Json::object();
    body["model"] = toStd(config().model);
    body["input"] = buildInput(messages);
    body["stream"] = true;
    // instructions is always present, even as an empty string.
    body["instructions"] = toStd(systemPrompt);
    if (config().maxTokens)
        body["max_output_tokens"] = *config().maxTokens;
    return body;
}

QNetworkRequest OpenAIProvider::buildRequest() const {
    return jsonRequest(
        config().baseUrl + QStringLiteral("/responses"),
        {{"User-Agent", "ZO-Dozad/1.0.0"}, {"Authorization", "Bearer " + config().apiKey.toUtf8()}});
}

QCoro::AsyncGenerator<StreamEvent> OpenAIProvider::streamBody(const Json& body,
                                                              StopControllerPtr stopController) {
    // The lambda holds the parser, so its accumulators and counters persist across every block of
    // this request and start fresh for the next one.
    auto parser = std::make_shared<EventParser>();
    return _streamRequest(shared_from_this(), buildRequest(), QByteArray::fromStdString(body.dump()),
                          std::move(stopController),
                          [parser](std::string_view block, std::vector<StreamEvent>& out) {
                              parser->processEventBlock(block, out);
                          });
}

QCoro::AsyncGenerator<StreamEvent> OpenAIProvider::chat(QList<ChatMessage> messages, QString systemPrompt,
                                                        StopControllerPtr stopController) {
    return streamBody(buildChatBody(messages, systemPrompt), std::move(stopController));
}

namespace {

// A Responses tool turn: the answer's function-call items (and the reasoning items before them) go
// back into the input as they came, each result as a "function_call_output" item.
class ResponsesToolTurn : public ToolTurn {
public:
    ResponsesToolTurn(std::shared_ptr<OpenAIProvider> provider, Json input, Json tools, QString instructions)
        : _provider(std::move(provider)), _input(std::move(input)), _tools(std::move(tools)),
          _instructions(std::move(instructions)) {}

    QCoro::AsyncGenerator<StreamEvent> request(StopControllerPtr stopController) override {
        // Clearing the raw items ensures only this answer's reasoning and call items are replayed
        // into the input.
        _rawItems = Json::array();
        Json body = Json::object();
        body["model"] = toStd(_provider->config().model);
        body["stream"] = true;
        body["instructions"] = toStd(_instructions);
        if (_provider->config().maxTokens)
            body["max_output_tokens"] = *_provider->config().maxTokens;
        body["tools"] = _tools;
        // _input keeps growing across cycles, so every request carries the full history so far.
        body["input"] = _input;
        return _provider->streamBody(body, std::move(stopController));
    }

    void observe(const StreamEvent& event) override {
        // Both the reasoning items and the function_call items built by emitCall arrive as
        // rawFunctionCall events, and they are kept in arrival order.
        if (event.type == StreamEventType::rawFunctionCall)
            _rawItems.push_back(event.rawCall);
    }

    // The items are moved into the input in the order they arrived, so each reasoning item stays
    // ahead of the calls that followed it; _rawItems is not reused until request() resets it.
    void answerAsked(const QList<ToolCall>&) override {
        for (Json& item : _rawItems)
            _input.push_back(std::move(item));
    }

    void addResult(const ToolCall&, const ToolResult& result) override {
        Json output = Json::object();
        output["type"] = "function_call_output";
        // The call_id must equal the call_id of the replayed function_call item, which emitCall
        // also used as ToolCall::id.
        output["call_id"] = toStd(result.toolCallId);
        output["output"] = toStd(result.content);
        _input.push_back(std::move(output));
    }

private:
    std::shared_ptr<OpenAIProvider> _provider;
    Json _input;
    Json _tools;
    QString _instructions;
    Json _rawItems = Json::array();
};

} // namespace

QCoro::AsyncGenerator<StreamEvent>
OpenAIProvider::chatWithTools(QList<ChatMessage> messages, QList<Tool> tools, ToolCallHandler onToolCall,
                              QString systemPrompt, StopControllerPtr stopController) {
    // The history always goes through buildInputItems rather than buildInput, because _input must
    // be an array that results can be pushed onto.
    auto turn = std::make_unique<ResponsesToolTurn>(
        std::static_pointer_cast<OpenAIProvider>(shared_from_this()), buildInputItems(messages),
        buildTools(tools), std::move(systemPrompt));
    return runToolLoop(std::move(turn), std::move(onToolCall), std::move(stopController));
}

void OpenAIProvider::EventParser::processEventBlock(std::string_view block, std::vector<StreamEvent>& out) {
    const std::string data = sseBlockData(block);
    // Blocks without data and the "[DONE]" marker are ignored; the done event comes instead from
    // response.completed or response.incomplete.
    if (data.empty() || data == "[DONE]")
        return;
    Json event = Json::parse(data, nullptr, /*allow_exceptions=*/false);
    if (event.is_discarded() || !event.is_object()) {
        // The counter never resets during a request: the first 19 bad blocks are dropped silently,
        // and the 20th and every later one each add an error event.
        ++_parseFailures;
        if (_parseFailures >= 20)
            out.push_back(StreamEvent::makeError(QStringLiteral("SSE 解析失败次数过多，请稍后重试")));
        return;
    }
    handleEvent(event, out);
}

// A linear search keeps entries in the order their ids were first seen, and that order decides the
// order of calls emitted by finishResponse. An unknown id gets a default accumulator appended.
ToolCallAccum& OpenAIProvider::EventParser::accumFor(const std::string& itemId) {
    auto it = std::find_if(_accumulators.begin(), _accumulators.end(),
                           [&itemId](const auto& entry) { return entry.first == itemId; });
    if (it == _accumulators.end()) {
        _accumulators.emplace_back(itemId, ToolCallAccum{});
        return _accumulators.back().second;
    }
    return it->second;
}

void OpenAIProvider::EventParser::emitCall(const std::string& itemId, const ToolCallAccum& accum,
                                           std::vector<StreamEvent>& out) {
    Json raw = Json::object();
    raw["type"] = "function_call";
    raw["id"] = itemId;
    // The raw item is rebuilt in the shape of a function_call input item; a missing call_id or
    // name becomes an empty string.
    raw["call_id"] = accum.id.value_or("");
    raw["name"] = accum.name.value_or("");
    raw["arguments"] = accum.arguments;
    out.push_back(StreamEvent::makeRawFunctionCall(std::move(raw)));
    ToolCall call;
    call.id = toQ(accum.id.value_or(""));
    call.name = toQ(accum.name.value_or(""));
    call.arguments = parseToolArguments(accum.arguments);
    call.isSuccess = true;
    out.push_back(StreamEvent::makeToolCall(std::move(call)));
}

void OpenAIProvider::EventParser::finishResponse(const Json& response, std::vector<StreamEvent>& out) {
    if (const Json* usage = objectAt(response, "usage")) {
        _inputTokens = intAt(*usage, "input_tokens").value_or(0);
        _outputTokens = intAt(*usage, "output_tokens").value_or(0);
        _usageReported = true;
    }
    // Calls whose output_item.done never arrived are emitted here, in first-seen order, before the
    // done event; clearing the list ensures none is emitted twice.
    for (const auto& [itemId, accum] : _accumulators)
        emitCall(itemId, accum, out);
    _accumulators.clear();
    // A server that never reported usage gets no usage, rather than a claim of zero tokens.
    std::optional<Usage> usage;
    if (_usageReported)
        usage = Usage{_inputTokens, _outputTokens};
    out.push_back(StreamEvent::makeDone(usage));
}

void OpenAIProvider::EventParser::handleEvent(const Json& event, std::vector<StreamEvent>& out) {
    const std::string type = textAt(event, "type").value_or("");
    if (type == "response.output_text.delta") {
        if (auto delta = textAt(event, "delta"); delta && !delta->empty())
            out.push_back(StreamEvent::makeText(toQ(*delta)));
    } else if (type == "response.reasoning_summary_text.delta" || type == "response.reasoning_text.delta") {
        if (auto delta = textAt(event, "delta"); delta && !delta->empty())
            out.push_back(StreamEvent::makeReasoning(toQ(*delta)));
    } else if (type == "response.reasoning_summary_part.added") {
        // Summary parts are paragraphs of one text.
        if (intAt(event, "summary_index").value_or(0) > 0)
            out.push_back(StreamEvent::makeReasoning(QStringLiteral("\n\n")));
    } else if (type == "response.output_item.added") {
        const Json* item = objectAt(event, "item");
        if (!item || textAt(*item, "type") != "function_call")
            return;
        const std::string id = textAt(*item, "id").value_or("");
        if (id.empty())
            return;
        ToolCallAccum& accum = accumFor(id);
        // An added event starts its item's accumulator over and then takes the call id and name
        // from the item.
        accum = ToolCallAccum{};
        accum.id = textAt(*item, "call_id");
        accum.name = textAt(*item, "name");
    } else if (type == "response.function_call_arguments.delta") {
        const std::string id = textAt(event, "item_id").value_or("");
        if (!id.empty())
            accumFor(id).arguments += textAt(event, "delta").value_or("");
    } else if (type == "response.output_item.done") {
        const Json* item = objectAt(event, "item");
        if (!item)
            return;
        const std::optional<std::string> itemType = textAt(*item, "type");
        if (itemType == "reasoning") {
            // A reasoning model refuses a function call sent back without the reasoning item that
            // came before it in the same answer, so the item travels along with the calls.
            out.push_back(StreamEvent::makeRawFunctionCall(*item));
            return;
        }
        if (itemType != "function_call")
            return;
        const std::string id = textAt(*item, "id").value_or("");
        if (id.empty())
            return;
        // The done item only fills fields that are still missing, and its arguments are used only
        // when no deltas arrived. The entry is erased after emitting, so finishResponse will not
        // send this call again.
        ToolCallAccum accum = accumFor(id);
        if (!accum.id)
            accum.id = textAt(*item, "call_id");
        if (!accum.name)
            accum.name = textAt(*item, "name");
        if (accum.arguments.empty())
            accum.arguments = textAt(*item, "arguments").value_or("");
        emitCall(id, accum, out);
        std::erase_if(_accumulators, [&id](const auto& entry) { return entry.first == id; });
    } else if (type == "response.completed" || type == "response.incomplete") {
        // An incomplete answer (cut at the output limit) still ends normally with what came.
        static const Json kNone = Json::object();
        // A completed event without a response object is read against an empty object, so it still
        // emits pending calls and a done event.
        const Json* response = objectAt(event, "response");
        finishResponse(response ? *response : kNone, out);
    } else if (type == "error") {
        out.push_back(StreamEvent::makeError(errorText(event)));
    } else if (type == "response.failed") {
        const Json* response = objectAt(event, "response");
        // A failed response without a response object falls back to the same fixed message that
        // errorText uses.
        out.push_back(StreamEvent::makeError(response ? errorText(*response) : QStringLiteral("未知错误")));
    }
}

} // namespace quenda

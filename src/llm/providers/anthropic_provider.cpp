/*
 * Builds Messages-API request bodies from the conversation, posts them as a streamed request and
 * parses the event stream into StreamEvents. Plain chat sends one body from buildBody; tool chat
 * hands an AnthropicToolTurn to runToolLoop, and the turn keeps a JSON history, adding each
 * cycle's assistant blocks and tool results to it. EventParser cuts the body into lines, reads
 * each "data: " line as one JSON event and keeps per-request state: the open tool-use block, tool
 * arguments being pieced together, the current thinking block and token counts. Tool calls and the
 * done event come out together when message_stop arrives.
 */
#include "llm/providers/anthropic_provider.h"

#include "llm/json_read.h"
#include "llm/sse.h"
#include "llm/tool_loop.h"

namespace quenda {

namespace {

// The system text as the API takes it; left out when empty, which the API would refuse.
void putSystem(Json& body, const QString& text) {
    if (!text.isEmpty())
        body["system"] = Json::array({{{"type", "text"}, {"text", toStd(text)}}});
}

} // namespace

// With no images the content is a plain string, or none when the text is empty. With images it is
// a block array: an optional text block first, then one base64 image block per attachment. An
// image-only message therefore yields blocks with no text block.
std::optional<Json> AnthropicProvider::buildContent(const ChatMessage& m) {
    if (m.images.isEmpty()) {
        if (m.content.isEmpty())
            return std::nullopt;
        return Json(toStd(m.content));
    }
    Json blocks = Json::array();
    if (!m.content.isEmpty())
        blocks.push_back({{"type", "text"}, {"text", toStd(m.content)}});
    for (const ImageAttachment& image : m.images) {
        Json source = Json::object();
        source["type"] = "base64";
        source["media_type"] = toStd(image.mimeType);
        source["data"] = toStd(image.toBase64());
        blocks.push_back({{"type", "image"}, {"source", std::move(source)}});
    }
    return blocks;
}

// System messages are left out here because buildBody folds them into the system text. A tool
// message becomes a user message holding one tool_result block, and any other role that is not
// user is sent as assistant.
Json AnthropicProvider::buildMessages(const QList<ChatMessage>& messages) {
    Json list = Json::array();
    for (const ChatMessage& m : messages) {
        if (m.role == MessageRole::system)
            continue;
        if (m.role == MessageRole::tool) {
            Json result = Json::object();
            result["type"] = "tool_result";
            // A tool message without an id gets an empty tool_use_id.
            result["tool_use_id"] = toStd(m.toolCallId.value_or(QString()));
            result["content"] = toStd(m.content);
            list.push_back({{"role", "user"}, {"content", Json::array({std::move(result)})}});
            continue;
        }
        std::optional<Json> content = buildContent(m);
        if (!content)
            continue; // an empty message would make this and every later request fail
        list.push_back({{"role", m.role == MessageRole::user ? "user" : "assistant"}, {"content", *content}});
    }
    return list;
}

// Unlike buildMessages, a tool message is not turned into a tool_result: it passes through
// buildContent and, as any role other than user, goes out as assistant text. System messages are
// dropped here and not merged, so the tool loop sends only the explicit system prompt.
Json AnthropicProvider::buildLoopMessages(const QList<ChatMessage>& messages) {
    Json list = Json::array();
    for (const ChatMessage& m : messages) {
        if (m.role == MessageRole::system)
            continue;
        std::optional<Json> content = buildContent(m);
        if (!content)
            continue;
        list.push_back({{"role", m.role == MessageRole::user ? "user" : "assistant"}, {"content", *content}});
    }
    return list;
}

Json AnthropicProvider::buildTools(const QList<Tool>& tools) {
    Json list = Json::array();
    for (const Tool& tool : tools) {
        Json entry = Json::object();
        entry["name"] = toStd(tool.name);
        entry["description"] = toStd(tool.description);
        // The provider-neutral `parameters` schema goes out under the key "input_schema".
        entry["input_schema"] = tool.parameters;
        list.push_back(std::move(entry));
    }
    return list;
}

Json AnthropicProvider::buildBody(const QList<ChatMessage>& messages, const QString& systemPrompt) const {
    // The prompt always comes first, even when empty, followed by each system message in order; a
    // prompt "A" and one system message "B" give "A\nB".
    QStringList system{systemPrompt};
    for (const ChatMessage& m : messages)
        if (m.role == MessageRole::system)
            system.append(m.content);
    Json body = Json::object();
    body["model"] = toStd(config().model);
    putLimits(body);
    body["stream"] = true;
    body["messages"] = buildMessages(messages);
    putSystem(body, system.join(QLatin1Char('\n')));
    return body;
}

Json AnthropicProvider::buildBodyWithHistory(const Json& messages, const QString& systemPrompt,
                                             const Json& tools) const {
    Json body = Json::object();
    body["model"] = toStd(config().model);
    putLimits(body);
    body["stream"] = true;
    body["messages"] = messages;
    putSystem(body, systemPrompt);
    body["tools"] = tools;
    return body;
}

// With the default limit of 4096, a budget of 2000 leaves max_tokens at 4096, while a budget of
// 8000 raises it to 8000 + 4096 = 12096. Without a budget no thinking member is written.
void AnthropicProvider::putLimits(Json& body) const {
    int maxTokens = config().maxTokens.value_or(4096);
    const std::optional<int> budget = config().thinkingBudget;
    // The thinking budget counts towards the output limit and must stay below it.
    if (budget && *budget >= maxTokens)
        maxTokens = *budget + 4096;
    body["max_tokens"] = maxTokens;
    if (budget)
        body["thinking"] = {{"type", "enabled"}, {"budget_tokens", *budget}};
}

QNetworkRequest AnthropicProvider::buildRequest() const {
    // The path is appended to the base URL directly, with no slash handling.
    return jsonRequest(config().baseUrl + QStringLiteral("/messages"),
                       {{"User-Agent", "ZO-Dozad/1.0.0"},
                        {"Accept", "text/event-stream"},
                        {"x-api-key", config().apiKey.toUtf8()},
                        {"anthropic-version", "2023-06-01"}});
}

QCoro::AsyncGenerator<StreamEvent> AnthropicProvider::streamBody(const Json& body,
                                                                 StopControllerPtr stopController) {
    // Uses the BodyReader overload with this provider's line parser in place of SSE block
    // splitting, and refuses a 200 answer that is not an event stream.
    return _streamRequest(shared_from_this(), buildRequest(), QByteArray::fromStdString(body.dump()),
                          std::move(stopController), std::make_shared<EventParser>(),
                          /*requireEventStream=*/true);
}

QCoro::AsyncGenerator<StreamEvent> AnthropicProvider::chat(QList<ChatMessage> messages, QString systemPrompt,
                                                           StopControllerPtr stopController) {
    return streamBody(buildBody(messages, systemPrompt), std::move(stopController));
}

namespace {

// A Messages tool turn: the answer goes back as an assistant message of its blocks (text, thinking
// blocks unchanged, tool uses), every result of a cycle in the one user message that follows; the
// turn ends with the usage summed over its cycles.
class AnthropicToolTurn : public ToolTurn {
public:
    // The turn holds the provider by shared_ptr, so the provider outlives any client that drops it
    // while tool cycles are still running.
    AnthropicToolTurn(std::shared_ptr<AnthropicProvider> provider, Json messages, Json tools,
                      QString systemPrompt)
        : _provider(std::move(provider)), _messages(std::move(messages)), _tools(std::move(tools)),
          _systemPrompt(std::move(systemPrompt)) {}

    // Each cycle starts with empty blocks and results, then posts the full history built so far.
    QCoro::AsyncGenerator<StreamEvent> request(StopControllerPtr stopController) override {
        _blocks = Json::array();
        _results = Json::array();
        return _provider->streamBody(_provider->buildBodyWithHistory(_messages, _systemPrompt, _tools),
                                     std::move(stopController));
    }

    // Collects what the cycle streamed into the assistant content blocks and the usage totals;
    // reasoning deltas are not stored, because the complete thinking block arrives separately as a
    // rawFunctionCall.
    void observe(const StreamEvent& event) override {
        switch (event.type) {
        case StreamEventType::text:
            // Neighbouring deltas share one text block: the same text, a smaller request.
            if (!_blocks.empty() && _blocks.back()["type"] == "text")
                _blocks.back()["text"] = _blocks.back()["text"].get<std::string>() + toStd(event.text);
            else
                _blocks.push_back({{"type", "text"}, {"text", toStd(event.text)}});
            break;
        case StreamEventType::toolCall: {
            Json use = Json::object();
            use["type"] = "tool_use";
            use["id"] = toStd(event.toolCall.id);
            use["name"] = toStd(event.toolCall.name);
            // Arguments arrive already decoded, so they go in as JSON rather than as text.
            use["input"] = event.toolCall.arguments;
            _blocks.push_back(std::move(use));
            break;
        }
        case StreamEventType::rawFunctionCall:
            // A thinking block, which must go back unchanged, signature and all.
            _blocks.push_back(event.rawCall);
            break;
        case StreamEventType::done:
            // Sums usage over every cycle: cycles reporting 100/20 and 150/30 tokens give 250
            // input and 50 output.
            if (event.usage) {
                _inputSum += event.usage->inputTokens;
                _outputSum += event.usage->outputTokens;
                _usageReported = true;
            }
            break;
        case StreamEventType::reasoning:
        case StreamEventType::error:
            break;
        }
    }

    void answerAsked(const QList<ToolCall>&) override {
        // Moves the cycle's blocks into the history as one assistant message; the next request()
        // creates a fresh array.
        _messages.push_back({{"role", "assistant"}, {"content", std::move(_blocks)}});
    }

    // Results are gathered in the order they are added, each tied to its call by tool_use_id.
    void addResult(const ToolCall& call, const ToolResult& result) override {
        Json entry = Json::object();
        entry["type"] = "tool_result";
        entry["tool_use_id"] = toStd(call.id);
        entry["content"] = toStd(result.content);
        _results.push_back(std::move(entry));
    }

    // All results of the cycle go into a single user message that follows the assistant message.
    void resultsDone() override { _messages.push_back({{"role", "user"}, {"content", std::move(_results)}}); }

    std::optional<StreamEvent> finalEvent() override {
        std::optional<Usage> usage;
        // Usage is attached only when at least one cycle reported it; otherwise the done event
        // carries none.
        if (_usageReported)
            usage = Usage{_inputSum, _outputSum};
        return StreamEvent::makeDone(usage);
    }

private:
    std::shared_ptr<AnthropicProvider> _provider;
    Json _messages;
    Json _tools;
    QString _systemPrompt;
    Json _blocks = Json::array();
    Json _results = Json::array();
    int _inputSum = 0;
    int _outputSum = 0;
    bool _usageReported = false;
};

} // namespace

QCoro::AsyncGenerator<StreamEvent>
AnthropicProvider::chatWithTools(QList<ChatMessage> messages, QList<Tool> tools, ToolCallHandler onToolCall,
                                 QString systemPrompt, StopControllerPtr stopController) {
    // The cast relies on this object being owned by a shared_ptr, which shared_from_this also
    // requires.
    auto turn = std::make_unique<AnthropicToolTurn>(
        std::static_pointer_cast<AnthropicProvider>(shared_from_this()), buildLoopMessages(messages),
        buildTools(tools), std::move(systemPrompt));
    return runToolLoop(std::move(turn), std::move(onToolCall), std::move(stopController));
}

// Cuts pieces into lines at '\n'. A line with no break yet waits in `_line` until a later piece or
// finish() completes it, so a piece may end anywhere, even inside a multi-byte character.
void AnthropicProvider::EventParser::feed(std::string_view piece, std::vector<StreamEvent>& out) {
    size_t pos = 0;
    while (pos < piece.size()) {
        const size_t nl = piece.find('\n', pos);
        if (nl == std::string_view::npos) {
            _line.append(piece.substr(pos));
            return;
        }
        _line.append(piece.substr(pos, nl - pos));
        pos = nl + 1;
        // The moved-from buffer is cleared explicitly because its contents are unspecified after
        // the move.
        std::string line = std::move(_line);
        _line.clear();
        processLine(line, out);
    }
}

void AnthropicProvider::EventParser::finish(std::vector<StreamEvent>& out) {
    // A last line without its line break is still a whole line.
    if (!_line.empty()) {
        std::string line = std::move(_line);
        _line.clear();
        processLine(line, out);
    }
}

// Only "data: " lines are read; "event:" and other lines are ignored, because each data object
// names its own type. A line that is not JSON, or is JSON but not an object, is dropped silently.
void AnthropicProvider::EventParser::processLine(std::string_view line, std::vector<StreamEvent>& out) {
    line = trimAscii(line);
    if (!line.starts_with("data: "))
        return;
    const Json event = Json::parse(trimAscii(line.substr(6)), nullptr, /*allow_exceptions=*/false);
    if (event.is_discarded() || !event.is_object())
        return;
    // Exceptions from handleEvent, such as a JSON accessor meeting an unexpected type, are caught
    // here.
    try {
        handleEvent(event, out);
    } catch (const std::exception&) {
        // An event that cannot be handled is skipped; the stream goes on.
    }
}

// Looks up the accumulator whose id matches the open block by a linear search, and returns null
// when no block is open or the id has no entry.
ToolCallAccum* AnthropicProvider::EventParser::openBlock() {
    if (!_openBlock)
        return nullptr;
    for (auto& [id, accum] : _accumulators)
        if (id == *_openBlock)
            return &accum;
    return nullptr;
}

// Only the first usage object seen can set the input count; output keeps the largest value seen.
// For example, message_start with input 25 and output 1, then message_delta with output 120, gives
// 25 and 120.
void AnthropicProvider::EventParser::takeUsage(const Json& usage) {
    _usageReported = true;
    if (!_inputFixed)
        if (auto input = intAt(usage, "input_tokens"))
            _inputTokens = *input;
    _outputTokens = std::max(_outputTokens, intAt(usage, "output_tokens").value_or(0));
    _inputFixed = true;
}

void AnthropicProvider::EventParser::handleEvent(const Json& event, std::vector<StreamEvent>& out) {
    // A missing or non-text type reads as empty and matches none of the branches below.
    const std::string type = textAt(event, "type").value_or("");
    if (type == "message_start") {
        if (const Json* message = objectAt(event, "message"))
            if (const Json* usage = objectAt(*message, "usage"))
                takeUsage(*usage);
    } else if (type == "content_block_start") {
        const Json* block = objectAt(event, "content_block");
        if (!block)
            return;
        const std::optional<std::string> blockType = textAt(*block, "type");
        // A thinking block is rebuilt from its text and signature, which the following deltas
        // extend.
        if (blockType == "thinking") {
            _thinkingBlock = Json{{"type", "thinking"},
                                  {"thinking", textAt(*block, "thinking").value_or("")},
                                  {"signature", textAt(*block, "signature").value_or("")}};
            return;
        }
        if (blockType == "redacted_thinking") {
            // A redacted block is kept whole, because it must go back unchanged.
            _thinkingBlock = *block;
            return;
        }
        if (blockType != "tool_use")
            return;
        // Each tool_use start gets its own accumulator; its arguments begin from any non-empty
        // input object.
        const std::string id = textAt(*block, "id").value_or("");
        ToolCallAccum accum;
        accum.id = id;
        accum.name = textAt(*block, "name").value_or("");
        if (const Json* input = objectAt(*block, "input"); input && !input->empty())
            accum.arguments = input->dump();
        // A repeated id replaces the earlier entry and moves to the end, so calls come out in the
        // order their blocks last started.
        std::erase_if(_accumulators, [&id](const auto& entry) { return entry.first == id; });
        _accumulators.emplace_back(id, std::move(accum));
        _openBlock = id;
    } else if (type == "content_block_delta") {
        const Json* delta = objectAt(event, "delta");
        if (!delta)
            return;
        const std::string deltaType = textAt(*delta, "type").value_or("");
        // Empty text deltas produce no event, keeping every text event non-empty.
        if (deltaType == "text_delta") {
            if (auto text = textAt(*delta, "text"); text && !text->empty())
                out.push_back(StreamEvent::makeText(toQ(*text)));
        } else if (deltaType == "thinking_delta") {
            const std::string text = textAt(*delta, "thinking").value_or("");
            // Only a thinking block collects thinking text; a redacted block is left untouched.
            if (_thinkingBlock && textAt(*_thinkingBlock, "type") == "thinking")
                (*_thinkingBlock)["thinking"] = (*_thinkingBlock)["thinking"].get<std::string>() + text;
            if (!text.empty())
                out.push_back(StreamEvent::makeReasoning(toQ(text)));
        } else if (deltaType == "signature_delta") {
            if (_thinkingBlock && textAt(*_thinkingBlock, "type") == "thinking")
                (*_thinkingBlock)["signature"] = (*_thinkingBlock)["signature"].get<std::string>() +
                                                 textAt(*delta, "signature").value_or("");
        } else if (deltaType == "input_json_delta") {
            // Partial JSON pieces go to the open tool block; with none open they are dropped.
            if (ToolCallAccum* accum = openBlock())
                accum->arguments += textAt(*delta, "partial_json").value_or("");
        }
    } else if (type == "content_block_stop") {
        // A finished thinking block is handed out whole as a rawFunctionCall, for the tool turn to
        // send back as it is.
        if (_thinkingBlock) {
            out.push_back(StreamEvent::makeRawFunctionCall(std::move(*_thinkingBlock)));
            _thinkingBlock.reset();
        }
        if (ToolCallAccum* accum = openBlock())
            if (!accum->arguments.empty() && !accum->arguments.ends_with('}'))
                accum->arguments += '}';
        _openBlock.reset();
    } else if (type == "message_delta") {
        if (const Json* usage = objectAt(event, "usage"))
            takeUsage(*usage);
    } else if (type == "message_stop") {
        if (const Json* usage = objectAt(event, "usage"))
            takeUsage(*usage);
        if (const Json* message = objectAt(event, "message"))
            if (const Json* usage = objectAt(*message, "usage"))
                takeUsage(*usage);
        // Every accumulated tool call is emitted here, its arguments decoded by
        // parseToolArguments, and then the accumulators are cleared for the next message.
        for (const auto& [id, accum] : _accumulators) {
            ToolCall call;
            call.id = toQ(accum.id.value_or(""));
            call.name = toQ(accum.name.value_or(""));
            call.arguments = parseToolArguments(accum.arguments);
            call.isSuccess = true;
            out.push_back(StreamEvent::makeToolCall(std::move(call)));
        }
        _accumulators.clear();
        std::optional<Usage> usage;
        if (_usageReported)
            usage = Usage{_inputTokens, _outputTokens};
        // The done event always follows the tool calls; it carries usage only if some usage object
        // was seen.
        out.push_back(StreamEvent::makeDone(usage));
    } else if (type == "error") {
        // The fixed fallback text is used when the error has no text message.
        QString message = QStringLiteral("未知错误");
        if (const Json* error = objectAt(event, "error"))
            if (auto text = textAt(*error, "message"))
                message = toQ(*text);
        out.push_back(StreamEvent::makeError(message));
    }
}

} // namespace quenda

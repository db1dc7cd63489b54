/*
 * Talks to an OpenAI-compatible chat-completions endpoint: builds the JSON body from history and
 * tools, streams the answer, and turns each server-sent event block into StreamEvents. chat sends
 * one request, while chatWithTools hands a ProxyToolTurn to runToolLoop; the turn rebuilds the
 * body on each request from a message list that it grows with the assistant's calls and the tool
 * results. Each request gets its own EventParser, which carries usage counts, a think-tag splitter
 * and tool-call fragments across blocks. The parser reads most chunks through readProxyChunk and
 * falls back to a full JSON parse for the rest.
 */
#include "llm/providers/proxy_provider.h"

#include "llm/json_read.h"
#include "llm/providers/proxy_chunk_reader.h"
#include "llm/sse.h"
#include "llm/tool_loop.h"

namespace quenda {

namespace {

const char* roleName(MessageRole role) {
    switch (role) {
    case MessageRole::user:
        return "user";
    case MessageRole::assistant:
        return "assistant";
    case MessageRole::system:
        return "system";
    case MessageRole::tool:
        return "tool";
    }
    // Reached only for a role value outside the enum, which is then sent as a user message.
    return "user";
}

const Json* objectMember(const Json& object, const char* key) {
    auto it = object.find(key);
    // Null when the key is missing or its value is not an object, so callers test and use it in
    // one step.
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

} // namespace

Json ProxyProvider::buildMessages(const QList<ChatMessage>& messages, const QString& systemPrompt) {
    Json list = Json::array();
    // The system prompt entry is always first, even when the prompt is empty; system messages from
    // the history keep their place after it.
    list.push_back({{"role", "system"}, {"content", toStd(systemPrompt)}});
    for (const ChatMessage& m : messages) {
        if (m.role == MessageRole::system) {
            list.push_back({{"role", "system"}, {"content", toStd(m.content)}});
        } else if (m.role == MessageRole::tool) {
            list.push_back({{"role", "tool"},
                            {"tool_call_id", toStd(m.toolCallId.value_or(QString()))},
                            {"content", toStd(m.content)}});
        } else if (m.images.isEmpty()) {
            list.push_back({{"role", roleName(m.role)}, {"content", toStd(m.content)}});
        } else {
            // With images, the content becomes a part list: the text first, then each image
            // inlined as a base64 data URL carrying its MIME type.
            Json parts = Json::array();
            parts.push_back({{"type", "text"}, {"text", toStd(m.content)}});
            for (const ImageAttachment& image : m.images) {
                const std::string url =
                    "data:" + toStd(image.mimeType) + ";base64," + toStd(image.toBase64());
                parts.push_back({{"type", "image_url"}, {"image_url", {{"url", url}}}});
            }
            list.push_back({{"role", roleName(m.role)}, {"content", std::move(parts)}});
        }
    }
    return list;
}

Json ProxyProvider::buildTools(const QList<Tool>& tools) {
    Json list = Json::array();
    for (const Tool& tool : tools) {
        Json function = Json::object();
        function["name"] = toStd(tool.name);
        function["description"] = toStd(tool.description);
        function["parameters"] = tool.parameters;
        list.push_back({{"type", "function"}, {"function", std::move(function)}});
    }
    return list;
}

QNetworkRequest ProxyProvider::buildRequest() const {
    return jsonRequest(
        config().baseUrl + QStringLiteral("/chat/completions"),
        {{"User-Agent", "ZO-Dozad/1.0.0"}, {"Authorization", "Bearer " + config().apiKey.toUtf8()}});
}

QCoro::AsyncGenerator<StreamEvent> ProxyProvider::streamBody(const Json& body,
                                                             StopControllerPtr stopController) {
    // A new parser per request keeps one answer's usage and partial tool calls out of the next;
    // the lambda's shared_ptr keeps the parser alive as long as the callback.
    auto parser = std::make_shared<EventParser>();
    return _streamRequest(shared_from_this(), buildRequest(), QByteArray::fromStdString(body.dump()),
                          std::move(stopController),
                          [parser](std::string_view block, std::vector<StreamEvent>& out) {
                              parser->processEventBlock(block, out);
                          });
}

QCoro::AsyncGenerator<StreamEvent> ProxyProvider::chat(QList<ChatMessage> messages, QString systemPrompt,
                                                       StopControllerPtr stopController) {
    Json body = Json::object();
    body["model"] = toStd(config().model);
    body["messages"] = buildMessages(messages, systemPrompt);
    body["stream"] = true;
    if (config().maxTokens)
        body["max_tokens"] = *config().maxTokens;
    return streamBody(body, std::move(stopController));
}

namespace {

// A chat-completions tool turn: the answer goes back as an assistant message carrying its calls,
// each result as a "tool" message.
class ProxyToolTurn : public ToolTurn {
public:
    ProxyToolTurn(std::shared_ptr<ProxyProvider> provider, Json messages, Json tools)
        : _provider(std::move(provider)), _messages(std::move(messages)), _tools(std::move(tools)) {}

    QCoro::AsyncGenerator<StreamEvent> request(StopControllerPtr stopController) override {
        // Clearing here keeps text and calls from an earlier answer out of this cycle's assistant
        // message.
        _cycleText.clear();
        _rawCalls = Json::array();
        Json body = Json::object();
        body["model"] = toStd(_provider->config().model);
        body["stream"] = true;
        if (_provider->config().maxTokens)
            body["max_tokens"] = *_provider->config().maxTokens;
        body["tools"] = _tools;
        // _messages holds the whole conversation, including the assistant messages and tool
        // results appended by answerAsked and addResult, so every request resends all of it.
        body["messages"] = _messages;
        return _provider->streamBody(body, std::move(stopController));
    }

    void observe(const StreamEvent& event) override {
        if (event.type == StreamEventType::text)
            _cycleText += event.text;
        else if (event.type == StreamEventType::rawFunctionCall)
            _rawCalls.push_back(event.rawCall);
    }

    void answerAsked(const QList<ToolCall>&) override {
        Json assistant = Json::object();
        assistant["role"] = "assistant";
        // content is left out, not sent empty, when the answer held only tool calls.
        if (!_cycleText.isEmpty())
            assistant["content"] = toStd(_cycleText);
        // Moving leaves _rawCalls without its calls; request resets it to an empty array before it
        // is filled again.
        assistant["tool_calls"] = std::move(_rawCalls);
        _messages.push_back(std::move(assistant));
    }

    void addResult(const ToolCall&, const ToolResult& result) override {
        Json entry = Json::object();
        entry["role"] = "tool";
        // The reply is tied to its call by the id carried in the result.
        entry["tool_call_id"] = toStd(result.toolCallId);
        entry["content"] = toStd(result.content);
        _messages.push_back(std::move(entry));
    }

private:
    std::shared_ptr<ProxyProvider> _provider;
    Json _messages;
    Json _tools;
    QString _cycleText;
    Json _rawCalls = Json::array();
};

} // namespace

QCoro::AsyncGenerator<StreamEvent> ProxyProvider::chatWithTools(QList<ChatMessage> messages,
                                                                QList<Tool> tools, ToolCallHandler onToolCall,
                                                                QString systemPrompt,
                                                                StopControllerPtr stopController) {
    // shared_from_this yields the base pointer; the cast hands the turn a ProxyProvider, whose
    // config and streamBody it uses.
    auto turn = std::make_unique<ProxyToolTurn>(std::static_pointer_cast<ProxyProvider>(shared_from_this()),
                                                buildMessages(messages, systemPrompt), buildTools(tools));
    return runToolLoop(std::move(turn), std::move(onToolCall), std::move(stopController));
}

void ProxyProvider::EventParser::processEventBlock(std::string_view block, std::vector<StreamEvent>& out) {
    // Blocks with no data lines, such as keep-alive comments, give an empty string and are
    // ignored.
    const std::string data = sseBlockData(block);
    if (data.empty())
        return;
    if (data == "[DONE]") {
        // At the end marker, text held by the think splitter and any tool calls not yet flushed by
        // a finish reason are emitted before done.
        _think.flush(out);
        flushToolCalls(out);
        // A server that never reported usage gets no usage, rather than a claim of zero tokens.
        std::optional<Usage> usage;
        if (_usageReported)
            usage = Usage{_promptTokens, _completionTokens};
        out.push_back(StreamEvent::makeDone(usage));
        return;
    }
    const ProxyChunkSummary summary = readProxyChunk(data);
    // Chunks the fast reader could not judge, such as any carrying a tool_calls array, go through
    // the full JSON parse below.
    if (summary.wellFormed && summary.simple) {
        // The common case: usage and a text delta, read without building a document.
        if (summary.promptTokens)
            _promptTokens = static_cast<int>(*summary.promptTokens);
        if (summary.completionTokens)
            _completionTokens = static_cast<int>(*summary.completionTokens);
        if (summary.promptTokens || summary.completionTokens)
            _usageReported = true;
        // A chunk without a delta, such as a usage-only chunk with empty choices, ends here.
        if (!summary.hasDelta)
            return;
        emitReasoning(summary.reasoningContent, summary.reasoning, out);
        if (summary.content && !summary.content->empty())
            _think.push(*summary.content, out);
        if (summary.finishReason)
            _think.flush(out);
        // Only tool_calls or stop flushes the calls; another reason, such as length, leaves them
        // for [DONE].
        if (summary.finishReason &&
            (*summary.finishReason == "tool_calls" || *summary.finishReason == "stop"))
            flushToolCalls(out);
        return;
    }
    // A chunk that is not well formed is never parsed in full and counts directly as a failure.
    if (summary.wellFormed) {
        try {
            Json chunk = Json::parse(data);
            handleChunk(chunk, out);
            return;
        } catch (const std::exception&) {
            // An undecodable block is skipped; what it produced before failing stays.
        }
    }
    // Failures add up over the whole answer and are never reset; from the 20th on, each failing
    // block adds an error event.
    ++_parseFailures;
    if (_parseFailures >= 20)
        out.push_back(StreamEvent::makeError(QStringLiteral("SSE 解析失败次数过多，请稍后重试")));
}

void ProxyProvider::EventParser::handleChunk(const Json& chunk, std::vector<StreamEvent>& out) {
    if (const Json* usage = objectMember(chunk, "usage")) {
        const std::optional<int> prompt = optionalInt(*usage, "prompt_tokens");
        const std::optional<int> completion = optionalInt(*usage, "completion_tokens");
        if (prompt)
            _promptTokens = *prompt;
        if (completion)
            _completionTokens = *completion;
        if (prompt || completion)
            _usageReported = true;
    }
    auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty())
        return;
    const Json& choice = (*choices)[0];
    if (!choice.is_object())
        throw JsonFormatError("a choice is not an object");
    const Json* delta = objectMember(choice, "delta");
    if (!delta)
        return;
    emitReasoning(textAt(*delta, "reasoning_content"), textAt(*delta, "reasoning"), out);
    if (auto content = optionalString(*delta, "content"); content && !content->isEmpty())
        _think.push(toStd(*content), out);
    auto toolCalls = delta->find("tool_calls");
    if (toolCalls != delta->end() && toolCalls->is_array()) {
        for (const Json& fragment : *toolCalls) {
            if (!fragment.is_object())
                continue;
            // Fragments of one call share an index, and a missing index counts as 0. Later
            // fragments overwrite the id and name but append to the arguments, so the argument
            // pieces {"q": and "x"} at index 0 accumulate to {"q":"x"}.
            const long long index = optionalInt(fragment, "index").value_or(0);
            auto it = std::find_if(_accumulators.begin(), _accumulators.end(),
                                   [index](const auto& entry) { return entry.first == index; });
            if (it == _accumulators.end()) {
                // A new index is appended, so calls are emitted in the order their first fragment
                // arrived.
                _accumulators.emplace_back(index, ToolCallAccum{});
                it = std::prev(_accumulators.end());
            }
            ToolCallAccum& accum = it->second;
            if (auto id = optionalString(fragment, "id"))
                accum.id = toStd(*id);
            if (const Json* function = objectMember(fragment, "function")) {
                if (auto name = optionalString(*function, "name"))
                    accum.name = toStd(*name);
                if (auto arguments = optionalString(*function, "arguments"))
                    accum.arguments += toStd(*arguments);
            }
        }
    }
    auto finish = optionalString(choice, "finish_reason");
    // Any finish reason releases the text the think splitter is holding.
    if (finish)
        _think.flush(out);
    if (finish && (*finish == QLatin1String("tool_calls") || *finish == QLatin1String("stop")))
        flushToolCalls(out);
}

void ProxyProvider::EventParser::emitReasoning(const std::optional<std::string>& reasoningContent,
                                               const std::optional<std::string>& reasoning,
                                               std::vector<StreamEvent>& out) {
    // A non-empty reasoning_content wins; otherwise reasoning is used, and an empty or absent one
    // emits nothing. With reasoning_content "" and reasoning "x", "x" is emitted.
    const std::optional<std::string>& chosen =
        reasoningContent && !reasoningContent->empty() ? reasoningContent : reasoning;
    if (chosen && !chosen->empty())
        out.push_back(StreamEvent::makeReasoning(QString::fromStdString(*chosen)));
}

void ProxyProvider::EventParser::flushToolCalls(std::vector<StreamEvent>& out) {
    // Each call is emitted twice: once as a raw wire-format object, which ProxyToolTurn keeps for
    // the history, and once as a parsed ToolCall. A missing id or name becomes an empty string.
    for (auto& [index, accum] : _accumulators) {
        Json function = Json::object();
        function["name"] = accum.name.value_or("");
        function["arguments"] = accum.arguments;
        Json raw = Json::object();
        raw["type"] = "function";
        raw["id"] = accum.id.value_or("");
        raw["function"] = std::move(function);
        out.push_back(StreamEvent::makeRawFunctionCall(std::move(raw)));
        ToolCall call;
        call.id = toQ(accum.id.value_or(""));
        call.name = toQ(accum.name.value_or(""));
        call.arguments = parseToolArguments(accum.arguments);
        call.isSuccess = true;
        out.push_back(StreamEvent::makeToolCall(std::move(call)));
    }
    // Clearing keeps a later finish reason or [DONE] from emitting the same calls again.
    _accumulators.clear();
}

} // namespace quenda

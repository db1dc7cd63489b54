/*
 * Builds Gemini request bodies from chat messages and tools, sends them as streamed POSTs and
 * turns the streamed reply into StreamEvents. buildBody combines buildContents (built from
 * buildParts) with the joined system text, generation limits and tool declarations whose schemas
 * pass through geminiSchema. streamBody pairs that body with buildRequest's request and a fresh
 * EventParser and hands both to _streamRequest. EventParser picks the reply format at its first
 * non-blank piece; either route delivers whole JSON objects to handleObject, which records usage
 * and finish state for finish() to turn into one done event. chatWithTools wraps the history in
 * GeminiToolTurn and runToolLoop drives it, rebuilding the whole body on each cycle.
 */
#include "llm/providers/gemini_provider.h"

#include "llm/json_read.h"
#include "llm/tool_loop.h"

#include <QDateTime>

#include <atomic>

namespace quenda {

// The counter is atomic and incremented before use, so two calls within the same millisecond, even
// on different threads, still differ in their second number, e.g. gemini_<ms>_7 then
// gemini_<ms>_8.
QString GeminiProvider::newToolCallId() {
    // The time keeps ids readable; the counter keeps two calls of one millisecond apart.
    static std::atomic<quint64> counter{0};
    return QStringLiteral("gemini_%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
}

// The text part comes first, then one inline_data part per image. A message with empty text and no
// images yields an empty array, which buildContents treats as nothing to send.
Json GeminiProvider::buildParts(const ChatMessage& m) {
    Json parts = Json::array();
    if (!m.content.isEmpty())
        parts.push_back({{"text", toStd(m.content)}});
    for (const ImageAttachment& image : m.images) {
        Json data = Json::object();
        data["mime_type"] = toStd(image.mimeType);
        data["data"] = toStd(image.toBase64());
        parts.push_back({{"inline_data", std::move(data)}});
    }
    return parts;
}

Json GeminiProvider::buildContents(const QList<ChatMessage>& messages) {
    Json contents = Json::array();
    for (const ChatMessage& m : messages) {
        // System messages are skipped here because buildBody folds their text into
        // systemInstruction.
        if (m.role == MessageRole::system)
            continue;
        Json parts = buildParts(m);
        if (parts.empty())
            continue; // an empty message would make this and every later request fail
        // Every role other than assistant, tool results included, is sent as "user".
        const char* role = m.role == MessageRole::assistant ? "model" : "user";
        // A message whose role matches the previous entry's is merged into it, so consecutive
        // entries never share a role: user "a" followed by a tool result "b" becomes one user
        // entry with two text parts.
        if (!contents.empty() && contents.back()["role"] == role) {
            for (Json& part : parts)
                contents.back()["parts"].push_back(std::move(part));
            continue;
        }
        contents.push_back({{"role", role}, {"parts", std::move(parts)}});
    }
    return contents;
}

// Non-object schemas such as booleans are returned unchanged. Objects are rebuilt from scratch, so
// any key not listed in kPlain or handled below is dropped, and the rebuild recurses into
// properties, object-valued items and anyOf.
Json GeminiProvider::geminiSchema(const Json& schema) {
    if (!schema.is_object())
        return schema;
    static const char* const kPlain[] = {
        "format",    "title",    "description",   "nullable",         "maxItems",
        "minItems",  "required", "minProperties", "maxProperties",    "minLength",
        "maxLength", "pattern",  "example",       "propertyOrdering", "default",
        "minimum",   "maximum"};
    Json out = Json::object();
    if (auto it = schema.find("type"); it != schema.end()) {
        if (it->is_string()) {
            out["type"] = *it;
        } else if (it->is_array()) {
            // ["string", "null"]: the API takes one type and a nullable flag.
            for (const Json& t : *it) {
                if (t == "null")
                    out["nullable"] = true;
                else if (t.is_string() && !out.contains("type"))
                    out["type"] = t;
            }
        }
    }
    // The contains check keeps a nullable flag already derived from a type list from being
    // overwritten by an explicit "nullable" key.
    for (const char* key : kPlain)
        if (auto it = schema.find(key); it != schema.end() && !out.contains(key))
            out[key] = *it;
    if (auto it = schema.find("enum"); it != schema.end()) {
        // Enumerations are lists of text there.
        Json values = Json::array();
        if (it->is_array())
            for (const Json& v : *it)
                values.push_back(v.is_string() ? v : Json(v.dump()));
        out["enum"] = std::move(values);
    }
    if (const Json* properties = objectAt(schema, "properties")) {
        Json reduced = Json::object();
        for (auto it = properties->begin(); it != properties->end(); ++it)
            reduced[it.key()] = geminiSchema(it.value());
        out["properties"] = std::move(reduced);
    }
    // Only an object-valued items schema is kept; an array-valued items list is dropped.
    if (auto it = schema.find("items"); it != schema.end() && it->is_object())
        out["items"] = geminiSchema(*it);
    if (const Json* anyOf = arrayAt(schema, "anyOf")) {
        Json reduced = Json::array();
        for (const Json& option : *anyOf)
            reduced.push_back(geminiSchema(option));
        out["anyOf"] = std::move(reduced);
    }
    return out;
}

Json GeminiProvider::buildBody(const QList<ChatMessage>& messages, const QString& systemPrompt,
                               const QList<Tool>& tools) const {
    // The list starts with the system prompt even when it is empty, so an empty prompt plus one
    // system message "x" joins to "\nx". Only when every piece is empty is systemInstruction left
    // out.
    QStringList system{systemPrompt};
    for (const ChatMessage& m : messages)
        if (m.role == MessageRole::system)
            system.append(m.content);
    const QString systemText = system.join(QLatin1Char('\n'));

    Json body = Json::object();
    body["contents"] = buildContents(messages);
    if (!systemText.isEmpty())
        body["systemInstruction"] = {{"parts", Json::array({{{"text", toStd(systemText)}}})}};
    // generationConfig is added only when at least one limit is set. includeThoughts makes the
    // server return thought parts, which handleObject turns into reasoning events.
    if (config().maxTokens || config().thinkingBudget) {
        Json generation = Json::object();
        if (config().maxTokens)
            generation["maxOutputTokens"] = *config().maxTokens;
        if (config().thinkingBudget)
            generation["thinkingConfig"] = {{"includeThoughts", true},
                                            {"thinkingBudget", *config().thinkingBudget}};
        body["generationConfig"] = std::move(generation);
    }
    if (!tools.isEmpty()) {
        Json declarations = Json::array();
        for (const Tool& tool : tools) {
            Json declaration = tool.toJson();
            const Json parameters = geminiSchema(tool.parameters);
            // An object without properties is refused; a tool without parameters declares none.
            if (!objectAt(parameters, "properties") || parameters["properties"].empty())
                declaration.erase("parameters");
            else
                declaration["parameters"] = parameters;
            declarations.push_back(std::move(declaration));
        }
        body["tools"] = Json::array({{{"functionDeclarations", std::move(declarations)}}});
    }
    return body;
}

QNetworkRequest GeminiProvider::buildRequest() const {
    // The key travels in a header: in the address it would end up in error texts and logs.
    return jsonRequest(config().baseUrl + QStringLiteral("/models/") + config().model +
                           QStringLiteral(":streamGenerateContent?alt=sse"),
                       {{"User-Agent", "ZO-Dozad/1.0.0"}, {"x-goog-api-key", config().apiKey.toUtf8()}});
}

QCoro::AsyncGenerator<StreamEvent> GeminiProvider::streamBody(const Json& body,
                                                              StopControllerPtr stopController) {
    // Each request gets a new parser, so format detection, usage and the finished flag start over
    // every time.
    return _streamRequest(shared_from_this(), buildRequest(), QByteArray::fromStdString(body.dump()),
                          std::move(stopController), std::make_shared<EventParser>());
}

QCoro::AsyncGenerator<StreamEvent> GeminiProvider::chat(QList<ChatMessage> messages, QString systemPrompt,
                                                        StopControllerPtr stopController) {
    return streamBody(buildBody(messages, systemPrompt, {}), std::move(stopController));
}

namespace {

// A Gemini tool turn: each result goes back as a user message of its text; the turn ends with the
// last cycle's usage.
class GeminiToolTurn : public ToolTurn {
public:
    GeminiToolTurn(std::shared_ptr<GeminiProvider> provider, QList<ChatMessage> history, QList<Tool> tools,
                   QString systemPrompt)
        : _provider(std::move(provider)), _history(std::move(history)), _tools(std::move(tools)),
          _systemPrompt(std::move(systemPrompt)) {}

    QCoro::AsyncGenerator<StreamEvent> request(StopControllerPtr stopController) override {
        // Clearing the usage makes finalEvent report only this cycle's done event; if a cycle ends
        // without one, the final done carries no usage.
        _usage.reset();
        return _provider->streamBody(_provider->buildBody(_history, _systemPrompt, _tools),
                                     std::move(stopController));
    }

    void observe(const StreamEvent& event) override {
        // Done events come from EventParser::finish, which attaches the last usage the server
        // reported.
        if (event.type == StreamEventType::done)
            _usage = event.usage;
    }

    // Only the result's content is appended, as a user message; buildContents later merges it with
    // any neighbouring user entries.
    void addResult(const ToolCall&, const ToolResult& result) override {
        _history.append(ChatMessage(MessageRole::user, result.content));
    }

    std::optional<StreamEvent> finalEvent() override { return StreamEvent::makeDone(_usage); }

private:
    std::shared_ptr<GeminiProvider> _provider;
    QList<ChatMessage> _history;
    QList<Tool> _tools;
    QString _systemPrompt;
    std::optional<Usage> _usage;
};

} // namespace

QCoro::AsyncGenerator<StreamEvent>
GeminiProvider::chatWithTools(QList<ChatMessage> messages, QList<Tool> tools, ToolCallHandler onToolCall,
                              QString systemPrompt, StopControllerPtr stopController) {
    // The shared pointer is cast back to the provider type so the turn can call buildBody and
    // streamBody, and it keeps the provider alive across every cycle of the loop.
    auto turn =
        std::make_unique<GeminiToolTurn>(std::static_pointer_cast<GeminiProvider>(shared_from_this()),
                                         std::move(messages), std::move(tools), std::move(systemPrompt));
    return runToolLoop(std::move(turn), std::move(onToolCall), std::move(stopController));
}

void GeminiProvider::EventParser::feed(std::string_view piece, std::vector<StreamEvent>& out) {
    // The format is decided once per parser, at the first piece with non-blank content; pieces
    // holding only whitespace before that point are dropped. A leading '[' or '{' selects JSON
    // objects, anything else the event-stream reader.
    if (_format == Format::unknown) {
        const std::string_view start = trimAscii(piece);
        if (start.empty())
            return;
        _format = start.front() == '[' || start.front() == '{' ? Format::jsonArray : Format::eventStream;
    }
    if (_format == Format::jsonArray) {
        // The object stream keeps a partial object buffered and yields each object only once it is
        // complete, so objects split across pieces are still read whole.
        _objects.append(piece);
        std::string_view object;
        while (_objects.next(object))
            handleText(object, out);
        return;
    }
    _blocks.append(QByteArray(piece.data(), static_cast<qsizetype>(piece.size())));
    std::string_view block;
    while (_blocks.nextBlock(block)) {
        const std::string data = sseBlockData(block);
        // Blocks with no data lines, such as comments or keep-alives, give empty data and are
        // skipped.
        if (!data.empty())
            handleText(data, out);
    }
}

void GeminiProvider::EventParser::finish(std::vector<StreamEvent>& out) {
    if (_format == Format::eventStream) {
        // A last event without its blank line.
        const std::string data = sseBlockData(_blocks.pending());
        if (!data.empty())
            handleText(data, out);
    }
    // One end of the reply, with the last usage the server reported.
    if (_usage || _finished)
        out.push_back(StreamEvent::makeDone(_usage));
}

void GeminiProvider::EventParser::handleText(std::string_view text, std::vector<StreamEvent>& out) {
    // Parsing without exceptions turns malformed text into a discarded value; that value and any
    // non-object JSON are ignored.
    const Json object = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (object.is_discarded() || !object.is_object())
        return; // not a complete object: skipped
    handleObject(object, out);
}

void GeminiProvider::EventParser::handleObject(const Json& object, std::vector<StreamEvent>& out) {
    // An error object produces one error event, and nothing else in that object is read.
    if (const Json* error = objectAt(object, "error")) {
        // The server gave up in the middle of the answer.
        const std::string message = textAt(*error, "message").value_or("");
        out.push_back(StreamEvent::makeError(message.empty() ? QStringLiteral("未知错误") : toQ(message)));
        return;
    }
    // Each object that carries usageMetadata replaces the earlier usage, so the last report wins;
    // a missing count becomes 0.
    if (const Json* usage = objectAt(object, "usageMetadata"))
        _usage = Usage{intAt(*usage, "promptTokenCount").value_or(0),
                       intAt(*usage, "candidatesTokenCount").value_or(0)};
    const Json* candidates = arrayAt(object, "candidates");
    if (!candidates || candidates->empty())
        return;
    // Only the first candidate is read; any others are ignored.
    const Json& candidate = (*candidates)[0];
    if (textAt(candidate, "finishReason"))
        _finished = true;
    const Json* content = objectAt(candidate, "content");
    const Json* parts = content ? arrayAt(*content, "parts") : nullptr;
    if (!parts)
        return;
    for (const Json& part : *parts) {
        if (!part.is_object())
            continue;
        if (part.contains("text")) {
            // Parts marked as thought are the model's thinking, not the reply.
            const auto thought = part.find("thought");
            // Only a boolean true marks a thought; a missing flag or a non-boolean value such as
            // "yes" leaves the text as reply text.
            const bool isThought = thought != part.end() && thought->is_boolean() && thought->get<bool>();
            if (auto text = textAt(part, "text"); text && !text->empty())
                out.push_back(isThought ? StreamEvent::makeReasoning(toQ(*text))
                                        : StreamEvent::makeText(toQ(*text)));
        } else if (const Json* function = objectAt(part, "functionCall")) {
            ToolCall call;
            // No id is read from the part itself: each call gets a fresh one from newToolCallId,
            // which the tool loop uses to pair the call with its result.
            call.id = newToolCallId();
            call.name = toQ(textAt(*function, "name").value_or(""));
            const Json* args = objectAt(*function, "args");
            // Missing or non-object args become an empty object, so the handler always receives an
            // object.
            call.arguments = args ? *args : Json::object();
            call.isSuccess = true;
            out.push_back(StreamEvent::makeToolCall(std::move(call)));
        }
    }
}

} // namespace quenda

// Reads one streamed answer with a model API's official client library and prints what the
// library rebuilt from it, as one JSON line: {"text", "toolCalls": [{"id", "name", "arguments"}],
// "usage": {"input", "output"}}. The library fails loudly on a stream that is not well-formed.
// With a count, that many requests are made one after another, one line each.
//
//   node sdk_replay.mjs responses|anthropic|gemini <base url> [count]

const [api, baseURL, count = '1'] = process.argv.slice(2);
const key = 'sk-sdk-replay';
const tools = [{ name: 'read_file', description: 'Read a file', parameters: { type: 'object', properties: { path: { type: 'string' } } } }];

async function responses() {
    const { default: OpenAI } = await import('openai');
    const client = new OpenAI({ apiKey: key, baseURL, maxRetries: 0 });
    const stream = client.responses.stream({
        model: 'test-model',
        input: 'hi',
        tools: tools.map((t) => ({ type: 'function', strict: false, ...t })),
    });
    let text = '';
    for await (const event of stream) {
        if (event.type === 'response.output_text.delta') text += event.delta;
    }
    const final = await stream.finalResponse();
    if (final.output_text !== text) throw new Error(`deltas "${text}" differ from the final text "${final.output_text}"`);
    const toolCalls = final.output
        .filter((item) => item.type === 'function_call')
        .map((item) => ({ id: item.call_id, name: item.name, arguments: JSON.parse(item.arguments || '{}') }));
    return { text, toolCalls, usage: { input: final.usage.input_tokens, output: final.usage.output_tokens } };
}

async function anthropic() {
    const { default: Anthropic } = await import('@anthropic-ai/sdk');
    const client = new Anthropic({ apiKey: key, baseURL, maxRetries: 0 });
    const stream = client.messages.stream({
        model: 'test-model',
        max_tokens: 4096,
        messages: [{ role: 'user', content: 'hi' }],
        tools: tools.map((t) => ({ name: t.name, description: t.description, input_schema: t.parameters })),
    });
    let text = '';
    stream.on('text', (delta) => {
        text += delta;
    });
    const final = await stream.finalMessage();
    const blockText = final.content.filter((b) => b.type === 'text').map((b) => b.text).join('');
    if (blockText !== text) throw new Error(`deltas "${text}" differ from the final text "${blockText}"`);
    const toolCalls = final.content
        .filter((b) => b.type === 'tool_use')
        .map((b) => ({ id: b.id, name: b.name, arguments: b.input }));
    return { text, toolCalls, usage: { input: final.usage.input_tokens, output: final.usage.output_tokens } };
}

async function gemini() {
    const { GoogleGenAI } = await import('@google/genai');
    const client = new GoogleGenAI({ apiKey: key, httpOptions: { baseUrl: baseURL } });
    const stream = await client.models.generateContentStream({
        model: 'test-model',
        contents: 'hi',
        config: { tools: [{ functionDeclarations: tools }] },
    });
    let text = '';
    const toolCalls = [];
    let usage = null;
    for await (const chunk of stream) {
        for (const part of chunk.candidates?.[0]?.content?.parts ?? []) {
            if (typeof part.text === 'string' && !part.thought) text += part.text;
            if (part.functionCall) toolCalls.push({ id: '', name: part.functionCall.name, arguments: part.functionCall.args ?? {} });
        }
        if (chunk.usageMetadata)
            usage = { input: chunk.usageMetadata.promptTokenCount ?? 0, output: chunk.usageMetadata.candidatesTokenCount ?? 0 };
    }
    return { text, toolCalls, usage };
}

const readers = { responses, anthropic, gemini };
if (!readers[api]) {
    console.error(`unknown API ${api}`);
    process.exit(2);
}
try {
    for (let i = 0; i < Number(count); ++i) console.log(JSON.stringify(await readers[api]()));
} catch (error) {
    console.error(String(error?.stack ?? error));
    process.exit(1);
}

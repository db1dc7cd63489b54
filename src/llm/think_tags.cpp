/*
 * Splits a stream of content deltas into reasoning and reply events when the content opens with a
 * "<think>…</think>" block, however the deltas cut the tags. It is a small state machine: start
 * buffers leading text until it can tell whether the tag opens the content, thinking passes on
 * reasoning while holding back a possible partial closing tag, afterThinking drops the blanks that
 * follow the block, and reply passes deltas straight through. `_pending` is the one buffer shared
 * by the states and is emptied on every change of state. flush sends out whatever is still held.
 */
#include "llm/think_tags.h"

#include "llm/sse.h"

namespace quenda {

namespace {

constexpr std::string_view kOpen = "<think>";
constexpr std::string_view kClose = "</think>";

// Takes the characters before the trimmed part to be blanks, so the first occurrence of its first
// character is where it starts; trailing blanks are kept.
std::string_view trimLeft(std::string_view text) {
    const std::string_view trimmed = trimAscii(text);
    return trimmed.empty() ? trimmed : text.substr(text.find(trimmed.front()));
}

// The length of the longest end of `text` that is the beginning of `tag`.
size_t partialTagAtEnd(std::string_view text, std::string_view tag) {
    // Starts at tag.size() - 1 because a whole tag has already been searched for by the caller.
    // Example: "abc</th" with "</think>" tries n = 7, 6, 5 and matches "</th" at n = 4.
    for (size_t n = std::min(text.size(), tag.size() - 1); n > 0; --n)
        if (text.substr(text.size() - n) == tag.substr(0, n))
            return n;
    // Also reached for empty text.
    return 0;
}

} // namespace

void ThinkTagSplitter::put(StreamEventType type, std::string_view text, std::vector<StreamEvent>& out) {
    // An empty delta or an empty split yields no event at all.
    if (text.empty())
        return;
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    out.push_back(type == StreamEventType::reasoning ? StreamEvent::makeReasoning(q)
                                                     : StreamEvent::makeText(q));
}

void ThinkTagSplitter::push(std::string_view delta, std::vector<StreamEvent>& out) {
    switch (_state) {
    case State::reply:
        put(StreamEventType::text, delta, out);
        return;
    case State::start: {
        // The buffer collects deltas until the first non-blank text is long enough to decide.
        _pending.append(delta);
        const std::string_view head = trimLeft(_pending);
        // Example: "  <th" trims to "<th", a proper beginning of "<think>", so nothing is sent
        // yet; "  Hi" is decided at once as reply.
        if (head.empty() || (head.size() < kOpen.size() && kOpen.starts_with(head)))
            return; // not yet known whether the reply begins with the tag
        // No tag: the whole buffer, leading blanks included, goes out as reply text.
        if (!head.starts_with(kOpen)) {
            _state = State::reply;
            std::string all = std::move(_pending);
            // Clearing after the move leaves the buffer certainly empty.
            _pending.clear();
            put(StreamEventType::text, all, out);
            return;
        }
        _state = State::thinking;
        // `head` points into `_pending`, so the text after the tag is copied before the buffer is
        // cleared.
        std::string rest(head.substr(kOpen.size()));
        _pending.clear();
        // Re-entered in the thinking state, so a closing tag in the same delta is handled at once.
        push(rest, out);
        return;
    }
    case State::thinking: {
        _pending.append(delta);
        const size_t close = _pending.find(kClose);
        if (close == std::string::npos) {
            // Hold back only what may be the beginning of the closing tag.
            const size_t keep = partialTagAtEnd(_pending, kClose);
            // Example: buffer "abc</thi" keeps 5, sends "abc" as reasoning, and holds "</thi" for
            // the next delta.
            put(StreamEventType::reasoning, std::string_view(_pending).substr(0, _pending.size() - keep),
                out);
            _pending.erase(0, _pending.size() - keep);
            return;
        }
        put(StreamEventType::reasoning, std::string_view(_pending).substr(0, close), out);
        // Whatever follows the closing tag in this delta goes through the afterThinking state.
        std::string rest = _pending.substr(close + kClose.size());
        _pending.clear();
        _state = State::afterThinking;
        push(rest, out);
        return;
    }
    case State::afterThinking: {
        // The blank lines between the thinking and the reply belong to neither.
        const std::string_view rest = trimLeft(delta);
        // A delta of only blanks changes nothing; the next one is trimmed in turn.
        if (rest.empty())
            return;
        _state = State::reply;
        put(StreamEventType::text, rest, out);
        return;
    }
    }
}

void ThinkTagSplitter::flush(std::vector<StreamEvent>& out) {
    // Undecided text, such as content that was only "<thi" or blanks, is sent as reply text.
    if (_state == State::start)
        put(StreamEventType::text, _pending, out);
    else if (_state == State::thinking)
        put(StreamEventType::reasoning, _pending, out);
    // In the other states the buffer is already empty.
    _pending.clear();
}

} // namespace quenda

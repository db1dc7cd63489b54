#pragma once

// Local models write their thinking into the reply itself, as "<think>...</think>" at its start.
// This splits such content deltas into reasoning and reply, wherever the deltas cut the tags.

#include "llm/llm_models.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenda {

class ThinkTagSplitter {
public:
    // One content delta; its reply text and reasoning go to `out` in order.
    void push(std::string_view delta, std::vector<StreamEvent>& out);
    // The content has ended: what is still held back goes out as it stands.
    void flush(std::vector<StreamEvent>& out);

private:
    enum class State { start, thinking, afterThinking, reply };
    void put(StreamEventType type, std::string_view text, std::vector<StreamEvent>& out);

    State _state = State::start;
    std::string _pending;
};

} // namespace quenda

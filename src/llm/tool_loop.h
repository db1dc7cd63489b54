#pragma once

// The loop every back-end runs for a turn with tools: ask, run the calls the answer asks for, send
// their results back, ask again, until an answer asks for no call. What differs per protocol is how
// a cycle's request is made and how the answer and the results go back into the next one.

#include "llm/llm_models.h"

#include <qcoro/qcoroasyncgenerator.h>

#include <memory>
#include <optional>

namespace quenda {

class ToolTurn {
public:
    virtual ~ToolTurn() = default;

    // The stream of the next cycle's answer.
    virtual QCoro::AsyncGenerator<StreamEvent> request(StopControllerPtr stopController) = 0;
    // Sees every event of a cycle's answer before the loop acts on it.
    virtual void observe(const StreamEvent& event) { (void)event; }
    // The answer asked for `calls`; it goes into the history before their results.
    virtual void answerAsked(const QList<ToolCall>& calls) { (void)calls; }
    virtual void addResult(const ToolCall& call, const ToolResult& result) = 0;
    // Every result of the cycle is in.
    virtual void resultsDone() {}
    // The event that ends the turn when an answer asks for no call, if the protocol sends one.
    virtual std::optional<StreamEvent> finalEvent() { return std::nullopt; }
};

// Runs the loop: text and reasoning are passed on as they come, each call is announced before it
// runs, an error ends the turn, and a stop between calls or cycles ends it with "已停止".
QCoro::AsyncGenerator<StreamEvent> runToolLoop(std::unique_ptr<ToolTurn> turn, ToolCallHandler onToolCall,
                                               StopControllerPtr stopController);

} // namespace quenda

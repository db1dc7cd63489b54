/*
 * Drives tool use as a coroutine generator: each cycle streams one answer from the ToolTurn,
 * passes text and reasoning on, and collects the tool calls it asks for. The calls then run one at
 * a time through the handler, their results go back into the turn, and the loop asks again. The
 * turn keeps the protocol's history; for each cycle the loop calls observe on every event, then
 * answerAsked, addResult per call and resultsDone, in that order. A stop is checked only before a
 * cycle and before each call.
 */
#include "llm/tool_loop.h"

namespace quenda {

namespace {

// A null controller means the loop can never be stopped.
bool stopped(const StopControllerPtr& stopController) {
    return stopController && stopController->isStopped();
}

} // namespace

QCoro::AsyncGenerator<StreamEvent> runToolLoop(std::unique_ptr<ToolTurn> turn, ToolCallHandler onToolCall,
                                               StopControllerPtr stopController) {
    while (true) {
        if (stopped(stopController)) {
            StreamEvent event = StreamEvent::makeError(QStringLiteral("已停止"));
            co_yield event;
            co_return;
        }
        QList<ToolCall> calls;
        bool failed = false;
        {
            auto events = turn->request(stopController);
            QCORO_FOREACH(StreamEvent & event, events) {
                // The turn sees every event, including those the loop drops.
                turn->observe(event);
                switch (event.type) {
                case StreamEventType::text:
                case StreamEventType::reasoning:
                    co_yield event;
                    break;
                case StreamEventType::toolCall:
                    calls.append(event.toolCall);
                    break;
                case StreamEventType::rawFunctionCall:
                // Seen only by observe.
                case StreamEventType::done:
                    break;
                case StreamEventType::error:
                    failed = true;
                    co_yield event;
                    break;
                }
                // The break in the switch leaves only the switch; this one ends reading the stream
                // after an error.
                if (failed)
                    break;
            }
        }
        if (failed)
            co_return;
        if (calls.isEmpty()) {
            // The turn may supply a last event, such as a done event, to close the stream.
            if (std::optional<StreamEvent> last = turn->finalEvent()) {
                StreamEvent event = std::move(*last);
                co_yield event;
            }
            co_return;
        }

        // The answer is recorded before any result, so the history keeps the call before its
        // results.
        turn->answerAsked(calls);
        for (const ToolCall& call : calls) {
            StreamEvent announced = StreamEvent::makeToolCall(call);
            co_yield announced;
            // Checked after the announcement, so a call stopped here has been announced but not
            // run.
            if (stopped(stopController)) {
                StreamEvent event = StreamEvent::makeError(QStringLiteral("已停止"));
                co_yield event;
                co_return;
            }
            const ToolResult result = co_await onToolCall(call);
            turn->addResult(call, result);
        }
        // The loop then sends the results back with the next request.
        turn->resultsDone();
    }
}

} // namespace quenda

/*
 * Helpers that run a back-end's event stream to the end inside a test and reduce the events to
 * something easy to assert on. collectEvents blocks on drainEvents, which copies each StreamEvent
 * in arrival order and can stop early when an optional predicate returns false. summarize and
 * eventTypes then fold that vector into a StreamSummary or a list of event types. readFixture and
 * splitRandomly prepare input: a fixture file's bytes, and those bytes cut at seeded random
 * offsets so a stream can be fed in arbitrary chunks.
 */
#pragma once

// Running a back-end's stream to its end in a test, and summing up what it yielded.

#include "llm/llm_client.h"
#include "support/test_paths.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <string>
#include <vector>

namespace quenda::test {

// The event that fails the predicate is still kept, because the loop pushes it before testing. An
// empty keepGoing means the loop never stops early.
inline QCoro::Task<std::vector<StreamEvent>> drainEvents(QCoro::AsyncGenerator<StreamEvent> stream,
                                                         std::function<bool(const StreamEvent&)> keepGoing) {
    std::vector<StreamEvent> out;
    QCORO_FOREACH(StreamEvent & event, stream) {
        out.push_back(event);
        if (keepGoing && !keepGoing(event))
            break;
    }
    co_return out;
}

// QCoro::waitFor runs an event loop until the task finishes, so this call blocks the test. The
// generator is moved into the coroutine.
inline std::vector<StreamEvent> collectEvents(QCoro::AsyncGenerator<StreamEvent> stream,
                                              std::function<bool(const StreamEvent&)> keepGoing = {}) {
    return QCoro::waitFor(drainEvents(std::move(stream), std::move(keepGoing)));
}

// What a stream amounts to: the text, the calls and the last usage.
struct StreamSummary {
    QString text;
    QString reasoning;
    std::vector<ToolCall> calls;
    std::optional<Usage> usage;
    int doneCount = 0;
    std::vector<QString> errors;
};

// usage is overwritten by each done event, so it ends as the last one's; doneCount shows whether
// there was more than one.
inline StreamSummary summarize(const std::vector<StreamEvent>& events) {
    StreamSummary s;
    for (const StreamEvent& e : events) {
        switch (e.type) {
        case StreamEventType::text:
            s.text += e.text;
            break;
        case StreamEventType::toolCall:
            s.calls.push_back(e.toolCall);
            break;
        case StreamEventType::reasoning:
            s.reasoning += e.text;
            break;
        case StreamEventType::rawFunctionCall:
            break;
        case StreamEventType::done:
            ++s.doneCount;
            s.usage = e.usage;
            break;
        case StreamEventType::error:
            s.errors.push_back(e.message);
            break;
        }
    }
    return s;
}

inline std::vector<StreamEventType> eventTypes(const std::vector<StreamEvent>& events) {
    std::vector<StreamEventType> out;
    for (const StreamEvent& e : events)
        out.push_back(e.type);
    return out;
}

inline std::string readFixture(const QString& name) {
    QFile file(sourceDir() + QStringLiteral("/tests/llm/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "fixture missing: " << name.toStdString();
        return {};
    }
    return file.readAll().toStdString();
}

// `text` cut at `cuts` random places (seeded, so a failure can be replayed).
inline std::vector<std::string> splitRandomly(const std::string& text, int cuts, quint32 seed) {
    QRandomGenerator random(seed);
    std::vector<size_t> at;
    // Offsets fall in [1, size-1], and duplicates are removed after sorting, so no piece is empty.
    // Example: "abcd" with cuts at 2 and 2 leaves {2}, giving "ab" and "cd". A text of zero or one
    // character comes back as a single piece.
    for (int i = 0; i < cuts && text.size() > 1; ++i)
        at.push_back(1 + random.bounded(static_cast<quint32>(text.size() - 1)));
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t cut : at) {
        pieces.push_back(text.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

inline QList<ChatMessage> userSays(const QString& text) {
    return {ChatMessage(MessageRole::user, text)};
}

} // namespace quenda::test

#pragma once

// Runs a coroutine task to its end on the event loop, for tests.

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace quenda::test {

// Hands back the task's value or rethrows its exception (QCoro::waitFor would wait forever for a
// task that throws).
template <typename T> T run(QCoro::Task<T> task) {
    std::exception_ptr error;
    std::optional<T> value;
    QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr& e, std::optional<T>& v) -> QCoro::Task<> {
        try {
            v = co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
    }(std::move(task), error, value));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void run(QCoro::Task<> task) {
    std::exception_ptr error;
    QCoro::waitFor([](QCoro::Task<> t, std::exception_ptr& e) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
    }(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace quenda::test

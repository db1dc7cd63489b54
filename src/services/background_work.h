#pragma once

// Runs blocking work (walking and reading files) on Qt's thread pool and lets a coroutine on the
// user-interface thread wait for its result without blocking the event loop.

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>

namespace quenda {

// Awaits a QFuture. The watcher belongs to the awaiting coroutine (QCoro may copy the awaiter; the
// copies share it): if the coroutine is destroyed while it waits, the watcher goes with it and
// nothing resumes the dead frame.
template <typename T> class FutureAwaiter {
public:
    explicit FutureAwaiter(QFuture<T> future) : _future(std::move(future)) {}

    bool await_ready() const { return _future.isFinished(); }

    void await_suspend(std::coroutine_handle<> waiter) {
        // Deleted from the event loop: the last owner may let go of it while it emits.
        _watcher = std::shared_ptr<QFutureWatcher<T>>(new QFutureWatcher<T>, [](QFutureWatcher<T>* watcher) {
            watcher->disconnect();
            watcher->deleteLater();
        });
        QObject::connect(_watcher.get(), &QFutureWatcherBase::finished, _watcher.get(),
                         [waiter] { waiter.resume(); });
        _watcher->setFuture(_future);
    }

    T await_resume() { return _future.result(); }

private:
    QFuture<T> _future;
    std::shared_ptr<QFutureWatcher<T>> _watcher;
};

// Starts `work` (which must not throw) on the global thread pool; co_await the result.
template <typename Work> auto runInBackground(Work work) -> FutureAwaiter<std::invoke_result_t<Work>> {
    using T = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return FutureAwaiter<T>(std::move(future));
}

} // namespace quenda

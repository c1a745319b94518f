/*
 * Lets synchronous test code call coroutine tasks by spinning a local Qt event loop until they
 * finish.
 */
#pragma once

#include <QEventLoop>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Runs the event loop until `task` has finished and returns its result,
// rethrowing its exception. (QCoro::waitFor of QCoro 0.8 never returns when
// the task throws.)
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto runner = [&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            loop.quit();
        };
        // The runner may finish before returning, in which case quit() has already run and exec()
        // would block forever, hence the done check.
        auto running = runner();
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        // The optional holds the value without requiring T to be default-constructible.
        std::optional<T> result;
        auto runner = [&]() -> QCoro::Task<> {
            try {
                result.emplace(co_await std::move(task));
            } catch (...) {
                // Stored so the exception leaves the coroutine and is rethrown after the loop
                // exits.
                error = std::current_exception();
            }
            done = true;
            loop.quit();
        };
        auto running = runner();
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        // The result is engaged whenever no error was captured.
        return std::move(*result);
    }
}

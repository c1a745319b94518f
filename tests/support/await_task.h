#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

// Runs a task to its end in a nested event loop and hands back its result,
// or rethrows its exception (QCoro::waitFor alone would wait forever on a
// task that throws).
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await task;
        } catch (...) {
            error = std::current_exception();
            co_return std::nullopt;
        }
    };
    std::optional<T> result = QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> task)
{
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<bool> {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        co_return true;
    };
    QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
}

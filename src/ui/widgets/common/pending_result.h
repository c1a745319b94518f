#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QVariant>

#include <coroutine>
#include <memory>

// A value that one coroutine awaits and other code delivers later (the
// answer of a dialog, the result a screen is popped with).
//
// The first deliver() wins. The waiting coroutine resumes on the next turn
// of the event loop, never inside deliver(): the code that delivered (a
// button's click handler, a destructor) finishes first. The waiter does
// not depend on the object that delivers, so a dialog that is destroyed
// with its window still answers.
class PendingResult
{
public:
    struct State {
        bool ready = false;
        QVariant value;
        std::coroutine_handle<> waiter;
    };

    PendingResult() : m_state(std::make_shared<State>()) {}

    void deliver(const QVariant &value)
    {
        if (m_state->ready)
            return;
        m_state->ready = true;
        m_state->value = value;
        if (std::coroutine_handle<> waiter = std::exchange(m_state->waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    bool isReady() const { return m_state->ready; }
    QVariant value() const { return m_state->value; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->ready; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
        QVariant await_resume() const { return state->value; }
    };

    // co_await result.wait() yields the delivered value.
    Awaiter wait() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

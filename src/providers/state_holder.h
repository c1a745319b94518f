#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <utility>

// Base of the observable state holders that screens bind to.
//
// changed() fires at the end of each step that changed something; a step
// that changed nothing stays silent, so a listener never rebuilds for
// nothing. Subclasses change their fields through set() (which ignores an
// unchanged value) or mark a change with touch(), and call notify() where
// listeners are to hear about it.
//
// error() is the text of the last failure ("Exception: {message}" for our
// own errors), empty when there is none. A failure that is the server's
// refusal by its access rules is kept as its sentence alone ("Anda tidak
// berhak …", without the prefix) and errorIsRefusal() tells it apart.
class StateHolder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~StateHolder() override = default;

    virtual bool isLoading() const { return m_isLoading; }
    QString error() const { return m_error; }
    bool hasError() const { return !m_error.isEmpty(); }
    // The last failure was a refusal by the server's access rules (an
    // AccessRefused): error() is the sentence to show as it is.
    bool errorIsRefusal() const { return m_errorIsRefusal && !m_error.isEmpty(); }
    // What the holder shows came from the local copy on this device, not
    // from the server (which gave no answer when it was asked).
    bool showsLocalCopy() const { return m_localCopy; }

    // The text a failure is kept as: "Exception: {message}"; the sentence
    // alone for a refusal by the access rules.
    static QString failureText(const std::exception &e);
    // Whether the failure is a refusal by the server's access rules.
    static bool isRefusal(const std::exception &e);

Q_SIGNALS:
    void changed();

protected:
    template <typename T, typename U> bool set(T &field, U &&value)
    {
        if (field == value)
            return false;
        field = std::forward<U>(value);
        m_dirty = true;
        return true;
    }
    void touch() { m_dirty = true; }
    void setLoading(bool loading) { set(m_isLoading, loading); }
    void setError(const QString &error, bool refusal = false)
    {
        set(m_error, error);
        set(m_errorIsRefusal, refusal);
    }
    void clearErrorText()
    {
        set(m_error, QString());
        set(m_errorIsRefusal, false);
    }
    void setLocalCopy(bool localCopy) { set(m_localCopy, localCopy); }
    // Emits changed() when something changed since the last notify().
    void notify()
    {
        if (!m_dirty)
            return;
        m_dirty = false;
        Q_EMIT changed();
    }

    // One load of a kept list: loading on and the error cleared (listeners
    // hear it), then `load`, which stores what it read. A failure keeps what
    // was there, sets error() to `failurePrefix` + the failure's text and
    // logs it. Never fails. `load` must outlive the call (await it at once).
    QCoro::Task<void> runLoad(const std::function<QCoro::Task<void>()> &load, QString failurePrefix);
    // A change on the server followed by `reload`: true on success; a
    // failure of either sets error() to the failure's text and yields false.
    QCoro::Task<bool> runWriteAndReload(std::function<QCoro::Task<void>()> write,
                                        std::function<QCoro::Task<void>()> reload);

private:
    bool m_isLoading = false;
    QString m_error;
    bool m_errorIsRefusal = false;
    bool m_localCopy = false;
    bool m_dirty = false;
};

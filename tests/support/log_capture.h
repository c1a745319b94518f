#pragma once

// Collects the application's log lines (category "torvela") while it is in
// scope, also when the test environment switches that category off; the
// captured lines are not printed. Other messages go to the previous handler.
// One capture at a time.

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>

class LogCapture
{
public:
    LogCapture()
    {
        // Re-evaluates every category; the filter switches ours on.
        s_previousFilter = QLoggingCategory::installFilter(&LogCapture::filter);
        s_active = this;
        s_previousHandler = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previousHandler);
        s_active = nullptr;
        QLoggingCategory::installFilter(s_previousFilter);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    bool contains(const QString &line) const { return lines().contains(line); }
    int count(const QString &line) const { return lines().count(line); }
    // Lines that start with `prefix`.
    QStringList startingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : lines())
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    // Index of the first line equal to `line`, or -1.
    int indexOf(const QString &line) const { return int(lines().indexOf(line)); }
    // The last lines, for the message of a failing check.
    QString tail(int n = 40) const
    {
        const QStringList all = lines();
        return all.mid(qMax(0, int(all.size()) - n)).join(u'\n');
    }

private:
    static void filter(QLoggingCategory *category)
    {
        if (s_previousFilter)
            s_previousFilter(category);
        if (std::strcmp(category->categoryName(), "torvela") == 0)
            category->setEnabled(QtDebugMsg, true);
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_active && context.category && std::strcmp(context.category, "torvela") == 0) {
            QMutexLocker lock(&s_active->m_mutex);
            s_active->m_lines.append(message);
            return;
        }
        if (s_previousHandler)
            s_previousHandler(type, context, message);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    static inline LogCapture *s_active = nullptr;
    static inline QtMessageHandler s_previousHandler = nullptr;
    static inline QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
};

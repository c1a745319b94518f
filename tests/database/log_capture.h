#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstring>

// Collects the application's debug log lines (category "torvela") while it
// lives, also when the environment switches the category off; the captured
// lines are not printed. Other messages go to the previous handler. One
// capture at a time.
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
        s_previous = m_previous;
        s_previousFilter = QLoggingCategory::installFilter(&LogCapture::filter);
    }
    ~LogCapture()
    {
        QLoggingCategory::installFilter(s_previousFilter);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }
    int count(const QString &line) const { return int(m_lines.count(line)); }
    bool contains(const QString &line) const { return m_lines.contains(line); }
    QStringList startingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : m_lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    // Index of the first line equal to `line`, or -1.
    int indexOf(const QString &line) const { return int(m_lines.indexOf(line)); }
    // Print captured lines when a test fails and wants context.
    QString tail(int n = 40) const { return m_lines.mid(qMax(0, int(m_lines.size()) - n)).join(u'\n'); }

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
        if (s_current && context.category && std::strcmp(context.category, "torvela") == 0) {
            s_current->m_lines.append(message);
            return;
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
    static inline LogCapture *s_current = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    static inline QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
};

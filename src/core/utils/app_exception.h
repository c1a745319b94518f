#pragma once

#include <QString>
#include <exception>

// The one error type of the application. Its text form is
// "Exception: {message}"; screens strip that prefix where they show it.
class AppException : public std::exception
{
public:
    explicit AppException(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    QString toString() const { return QStringLiteral("Exception: ") + m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // Removes a leading "Exception: " from an error text.
    static QString stripPrefix(const QString &text)
    {
        static const QString prefix = QStringLiteral("Exception: ");
        return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
    }

private:
    QString m_message;
    QByteArray m_utf8;
};

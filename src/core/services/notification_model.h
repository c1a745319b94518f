#pragma once

#include <QDateTime>
#include <QDebug>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The kind of a notification. Values keep their declaration order; each has
// the text stored in the `type` column of the `notifications` table.
class NotificationType
{
public:
    enum Value {
        labResult,
        labCritical,
        syncSuccess,
        syncError,
        dataConflict,
        systemMaintenance,
        userAssigned,
        general,
    };

    constexpr NotificationType(Value value = general) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The stored text ("lab_result", "sync_error", ...).
    QString value() const;
    // The value's name as written in code ("labResult").
    QString name() const;

    // The value whose stored text equals `text` in lower case; `general` for
    // any other text.
    static NotificationType fromString(const QString &text);
    // Every value, in declaration order.
    static const QList<NotificationType> &values();

private:
    Value m_value;
};

// One notification of the local store. Notifications never leave this
// computer; a row of the `notifications` table holds one.
struct NotificationModel {
    // The user id of what is recorded while nobody is signed in.
    static QString nobody() { return QStringLiteral("current_user"); }

    QString id;
    QString userId;
    QString title;
    QString body;
    NotificationType type = NotificationType::general;
    std::optional<QVariantMap> data;
    bool isRead = false;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;

    // The row form: id, user_id, title, body, type (stored text), data (JSON
    // text or null), is_read (1/0), created_at and updated_at (milliseconds
    // since the epoch, updated_at may be null).
    QVariantMap toJson() const;
    // Reads a row back. `is_read` is true only when it is the integer 1.
    // Fails with AppException when id, user_id, title, body or type is not a
    // text, created_at is not an integer, or data / updated_at cannot be read.
    static NotificationModel fromJson(const QVariantMap &row);

    // "NotificationModel(id: …, title: …, type: NotificationType.labResult, isRead: false)"
    QString toString() const;

    // Two notifications are the same notification when their ids are equal.
    friend bool operator==(const NotificationModel &a, const NotificationModel &b) { return a.id == b.id; }
};

inline size_t qHash(const NotificationModel &n, size_t seed = 0) noexcept
{
    return qHash(n.id, seed);
}

QDebug operator<<(QDebug debug, const NotificationModel &notification);

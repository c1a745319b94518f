#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A user account (auth collection `users`), as the signed-in user and in the
// user administration. Built from a server record whose relations `id_upt`
// and `id_regional` are expanded.
struct UserModel {
    QString collectionId;
    QString collectionName;
    QString id;
    QString email;
    bool emailVisibility = false;
    bool verified = false;
    QString name;
    QString avatar;
    qint64 hp = 0;
    QString idUpt;
    QString idRegional;
    QString role;
    std::optional<QString> uptName;
    std::optional<QString> regionalName;
    bool isActive = false;
    QString fcmToken;
    bool profileLocked = false;
    QDateTime created;
    QDateTime updated;

    // Reads a server user record. Fails with AppException for something that
    // is not a user record: no text `id`, an `expand` that is not a map, or a
    // text member holding a list or map. Dates that do not parse give the
    // current local time.
    static UserModel fromRecord(const QJsonObject &record);
    // The 19 members, dates as ISO 8601 text.
    QJsonObject toJson() const;
    static const QStringList &jsonKeys();
};

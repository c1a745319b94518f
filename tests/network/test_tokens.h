#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// A token shaped like the server's (three base64url parts) with the given
// payload; the signature is not a real one.
inline QString makeToken(const QJsonObject &payload)
{
    const auto part = [](const QJsonObject &o) {
        return QJsonDocument(o)
            .toJson(QJsonDocument::Compact)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(
        part({{QStringLiteral("alg"), QStringLiteral("HS256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}}) + '.' +
        part(payload) + ".c2lnbmF0dXJl");
}

// The same token with its payload's `exp` replaced.
inline QString withExpiry(const QString &token, const QJsonValue &exp)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    QJsonObject payload =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts.value(1).toLatin1(), QByteArray::Base64UrlEncoding))
            .object();
    payload.insert(QStringLiteral("exp"), exp);
    const QByteArray encoded = QJsonDocument(payload)
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return parts.value(0) + QLatin1Char('.') + QString::fromLatin1(encoded) + QLatin1Char('.') + parts.value(2);
}

/*
 * Builds a UserModel from a server user record and writes it back in a flat JSON form. fromRecord
 * checks the record's shape first, with a text `id` and a map or no `expand`, before reading
 * anything else. Text members then go through textMember, which rejects lists and maps, and the
 * UPT and regional names come from the expanded relations. toJson writes those two names under
 * `upt_name` and `regional_name` rather than under `expand`. jsonKeys repeats toJson's 19 keys by
 * hand.
 */
#include "data/models/user_model.h"

#include "core/utils/app_exception.h"
#include "core/utils/model_json.h"
#include "core/utils/whole_number.h"

using namespace ModelJson;

namespace
{

// Only lists and maps are rejected here. Every other value is handed to ModelJson::text.
QString textMember(const QJsonObject &record, const char *key)
{
    const QJsonValue v = record.value(QLatin1String(key));
    if (v.isArray() || v.isObject())
        throw AppException(QStringLiteral("Malformed user record: \"%1\" is not text").arg(QLatin1String(key)));
    return text(v);
}

std::optional<QString> expandedName(const QJsonObject &record, const QString &relation)
{
    // When the relation has no expanded record, the name is none.
    if (auto related = firstExpandedRecord(record, relation))
        return text(related->value(QStringLiteral("name")));
    return std::nullopt;
}

} // namespace

UserModel UserModel::fromRecord(const QJsonObject &record)
{
    const QJsonValue id = record.value(QStringLiteral("id"));
    // A numeric id or empty text is rejected as well as a missing one.
    if (!id.isString() || id.toString().isEmpty())
        throw AppException(QStringLiteral("Malformed user record: no id"));
    const QJsonValue expand = record.value(QStringLiteral("expand"));
    // A missing or null `expand` is allowed; only a non-map value fails.
    if (!expand.isUndefined() && !expand.isNull() && !expand.isObject())
        throw AppException(QStringLiteral("Malformed user record: \"expand\" is not a map"));

    UserModel u;
    u.collectionId = textMember(record, "collectionId");
    u.collectionName = textMember(record, "collectionName");
    u.id = id.toString();
    u.email = textMember(record, "email");
    u.emailVisibility = boolOr(record.value(QStringLiteral("emailVisibility")));
    u.verified = boolOr(record.value(QStringLiteral("verified")));
    u.name = textMember(record, "name");
    u.avatar = textMember(record, "avatar");
    // A number's whole part; 0 (no number) for anything else, also for a
    // number no qint64 holds.
    u.hp = WholeNumber::fromJson(record.value(QStringLiteral("hp"))).value_or(0);
    u.idUpt = textMember(record, "id_upt");
    u.idRegional = textMember(record, "id_regional");
    u.role = textMember(record, "role");
    u.uptName = expandedName(record, QStringLiteral("id_upt"));
    u.regionalName = expandedName(record, QStringLiteral("id_regional"));
    u.isActive = boolOr(record.value(QStringLiteral("is_active")));
    u.fcmToken = textMember(record, "fcm_token");
    u.profileLocked = boolOr(record.value(QStringLiteral("profile_locked")));
    // Each date is read as text first and then parsed.
    u.created = parseDateOrNow(text(record.value(QStringLiteral("created"))));
    u.updated = parseDateOrNow(text(record.value(QStringLiteral("updated"))));
    return u;
}

QJsonObject UserModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("collectionId"), collectionId},
        {QStringLiteral("collectionName"), collectionName},
        {QStringLiteral("id"), id},
        {QStringLiteral("email"), email},
        {QStringLiteral("emailVisibility"), emailVisibility},
        {QStringLiteral("verified"), verified},
        {QStringLiteral("name"), name},
        {QStringLiteral("avatar"), avatar},
        {QStringLiteral("hp"), hp},
        {QStringLiteral("id_upt"), idUpt},
        {QStringLiteral("id_regional"), idRegional},
        {QStringLiteral("role"), role},
        {QStringLiteral("upt_name"), nullable(uptName)},
        {QStringLiteral("regional_name"), nullable(regionalName)},
        {QStringLiteral("is_active"), isActive},
        {QStringLiteral("fcm_token"), fcmToken},
        {QStringLiteral("profile_locked"), profileLocked},
        {QStringLiteral("created"), isoText(created)},
        {QStringLiteral("updated"), isoText(updated)},
    };
}

const QStringList &UserModel::jsonKeys()
{
    // Must match toJson's keys and stay in the same order, since both are kept by hand.
    static const QStringList keys{
        QStringLiteral("collectionId"), QStringLiteral("collectionName"),  QStringLiteral("id"),
        QStringLiteral("email"),        QStringLiteral("emailVisibility"), QStringLiteral("verified"),
        QStringLiteral("name"),         QStringLiteral("avatar"),          QStringLiteral("hp"),
        QStringLiteral("id_upt"),       QStringLiteral("id_regional"),     QStringLiteral("role"),
        QStringLiteral("upt_name"),     QStringLiteral("regional_name"),   QStringLiteral("is_active"),
        QStringLiteral("fcm_token"),    QStringLiteral("profile_locked"),  QStringLiteral("created"),
        QStringLiteral("updated"),
    };
    return keys;
}

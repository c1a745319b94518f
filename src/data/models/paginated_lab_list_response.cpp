/*
 * Reads and writes one page of the lab work list, building each item with LabListItemModel.
 */
#include "data/models/paginated_lab_list_response.h"

#include <QJsonArray>

PaginatedLabListResponse PaginatedLabListResponse::fromJson(const QJsonObject &json)
{
    PaginatedLabListResponse r;
    // Missing or non-number paging figures read as 0, which overwrites the struct's default page
    // of 1.
    r.page = json.value(QStringLiteral("page")).toInt();
    r.perPage = json.value(QStringLiteral("perPage")).toInt();
    r.totalPages = json.value(QStringLiteral("totalPages")).toInt();
    r.totalItems = json.value(QStringLiteral("totalItems")).toInt();
    const QJsonArray items = json.value(QStringLiteral("items")).toArray();
    r.items.reserve(items.size());
    for (const QJsonValue &item : items)
        r.items.append(LabListItemModel::fromJson(item.toObject()));
    return r;
}

QJsonObject PaginatedLabListResponse::toJson() const
{
    QJsonArray list;
    for (const LabListItemModel &item : items)
        list.append(item.toJson());
    return QJsonObject{
        {QStringLiteral("page"), page},
        {QStringLiteral("perPage"), perPage},
        {QStringLiteral("totalPages"), totalPages},
        {QStringLiteral("totalItems"), totalItems},
        {QStringLiteral("items"), list},
    };
}

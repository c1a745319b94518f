#pragma once

#include "data/models/lab_list_item_model.h"

#include <QJsonObject>
#include <QList>

// One page of the lab work list, with the server's paging figures.
struct PaginatedLabListResponse {
    int page = 1;
    int perPage = 0;
    int totalPages = 0;
    int totalItems = 0;
    QList<LabListItemModel> items;

    static PaginatedLabListResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

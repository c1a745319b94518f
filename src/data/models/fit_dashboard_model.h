#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// One pest category of the dashboard's distribution chart.
struct OptDistributionItem {
    QString namaOptk; // "Unknown" when the row has none
    int total = 0;

    static OptDistributionItem fromJson(const QJsonObject &row);
    QJsonObject toJson() const;
};

// The dashboard figures: one row of `fit_dashboard_view` and the rows of
// `fit_opt_distribution_view`.
struct FitDashboardModel {
    int totalA1 = 0;
    int totalA2Internal = 0;
    int totalA2External = 0;
    QList<OptDistributionItem> optDistribution;

    static FitDashboardModel fromJson(const QJsonObject &stats, const QList<QJsonObject> &distributionRows);
    QJsonObject toJson() const;

    // Reads a count the way the dashboard views deliver it: a number, numeric
    // text, or the JSON text of a value that holds the count (a list with a
    // map, a map, a number). Anything unreadable counts as 0.
    static int _parseInt(const QJsonValue &value);
};

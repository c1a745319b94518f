#pragma once

#include <QWidget>

// What the reports table shows for a year without records: a sampling icon
// in a pale green circle, "Select a year to view reports" and a hint line.
//
// Object names: "reportsEmptyState", "reportsEmptyTitle", "reportsEmptyText".
class ReportsEmptyState : public QWidget
{
    Q_OBJECT
public:
    explicit ReportsEmptyState(QWidget *parent = nullptr);
};

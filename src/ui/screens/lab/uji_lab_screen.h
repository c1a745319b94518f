#pragma once

#include "data/models/lab_list_item_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class ChipRow;
class DesktopDataTable;
class LabListTableModel;
class QLabel;
class QPushButton;
class QStackedWidget;
class UjiLabProvider;

// The lab work list: what the laboratory still has to test and what it has
// found, one row per target pest of a field sample. It shows the paged list
// of UjiLabProvider, filters the loaded rows by category chip (no request),
// and opens CreateUjiLabScreen for a row without a result ("Input Hasil",
// offered to the accounts that may enter results) and UjiLabDetailScreen for one with a result ("Detail"); when either
// closes with true, the list is loaded again from page 1. F5 or the refresh
// button reloads it.
//
// Object names: "ujiLabScreen", "ujiLabLoading", "ujiLabError",
// "ujiLabErrorText", "ujiLabRetry", "ujiLabChips", "ujiLabSummary",
// "ujiLabPageLine", "ujiLabTable", "ujiLabRefresh", "ujiLabLoadMore".
class UjiLabScreen : public QWidget
{
    Q_OBJECT
public:
    static const QStringList &categoryChips();

    explicit UjiLabScreen(QWidget *parent = nullptr);

    QString selectedGolongan() const { return m_selectedGolongan; }
    void setSelectedGolongan(const QString &golongan);
    DesktopDataTable *table() const { return m_table; }
    LabListTableModel *tableModel() const { return m_model; }

    // The row action for `item`: the result form or the detail.
    QCoro::Task<void> _openItem(LabListItemModel item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<UjiLabProvider> m_ujiLab;
    QString m_selectedGolongan = QStringLiteral("Semua");
    bool m_started = false;

    QStackedWidget *m_stack;
    QLabel *m_errorText;
    ChipRow *m_chips;
    QLabel *m_summary;
    QLabel *m_pageLine;
    DesktopDataTable *m_table;
    LabListTableModel *m_model;
    QPushButton *m_more;
};

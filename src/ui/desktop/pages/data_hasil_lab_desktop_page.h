#pragma once

#include "data/models/lab_list_item_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class ChipRow;
class DesktopDataTable;
class LabListTableModel;
class ProgressRing;
class QLabel;
class QPushButton;
class QStackedWidget;
class UjiLabProvider;

// "Data Hasil Lab": the desktop lab work list, one row per target pest of a
// field sample with its lab result when there is one. It shows the paged
// list of UjiLabProvider (first page fetched one turn after it opens),
// filters the loaded rows by category chip without asking the server, opens
// the lab result screen for a row without a result ("Input Hasil", offered
// only to the accounts that may enter results) and the detail panel for a
// row with one. The detail panel leads on to the lab detail screen of the
// row (LabDetailScreen, in the page area), where the entitled roles verify
// the result or send it back; the list loads again from page 1 when that
// screen closes having changed something.
//
// Object names: "dataHasilLabPage", "labChips", "labLoading", "labError",
// "labErrorText", "labRetry", "labEmpty", "labContent", "labStatusLine",
// "labPageLine", "labTable", "loadMoreButton", "loadMoreProgress".
class DataHasilLabDesktopPage : public QWidget
{
    Q_OBJECT
public:
    static const QStringList &categoryChips();

    explicit DataHasilLabDesktopPage(QWidget *parent = nullptr);

    QString selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const QString &category);
    DesktopDataTable *table() const { return m_table; }
    LabListTableModel *tableModel() const { return m_model; }

    QList<LabListItemModel> _getFilteredLabListData(const QList<LabListItemModel> &items) const;
    QCoro::Task<void> _openDetailPanel(LabListItemModel item);
    QCoro::Task<void> _openLabDetail(LabListItemModel item);
    QCoro::Task<void> _showAddLabResultDialog(QString idLapangan, QString idOptTarget);

private:
    void refresh();
    void onCellClicked(int sourceRow, int column);

    QPointer<UjiLabProvider> m_ujiLab;
    QString m_selectedCategory = QStringLiteral("Semua");

    ChipRow *m_chips;
    QStackedWidget *m_stack;
    QLabel *m_errorText;
    QLabel *m_statusLine;
    QLabel *m_pageLine;
    DesktopDataTable *m_table;
    LabListTableModel *m_model;
    QWidget *m_moreBox;
    QPushButton *m_more;
    ProgressRing *m_moreRing;
};

#pragma once

#include <functional>

#include "data/models/fit_data_lapangan_model.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <QCoroTask>

class FitDataLapanganProvider;
class QLabel;
class QListView;
class QStackedWidget;
class SamplingFilterBar;

// The field records as cards: one row per record of the state holder.
class FitDataLapanganListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // PendingRole: "Belum tersinkron" (with the server's reason when it
    // refused the upload) for a record that waits for upload, else empty.
    enum Role { RecordRole = Qt::UserRole + 1, PlaceRole, CreatedRole, SyncedRole, PendingRole };

    using QAbstractListModel::QAbstractListModel;
    void setRecords(const QList<FitDataLapanganModel> &records);
    void setSyncErrorLookup(std::function<QString(const QString &)> lookup) { m_syncError = std::move(lookup); }
    const QList<FitDataLapanganModel> &records() const { return m_records; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // "YYYY-MM-DD HH:MM:SS" of the record's time as read.
    static QString createdText(const QDateTime &time);

private:
    QList<FitDataLapanganModel> m_records;
    std::function<QString(const QString &)> m_syncError;
};

// Paints a record card: a round mark, the sample code in bold, the place
// and creation time under it, an orange cloud-off mark and "Belum
// tersinkron" when the record is not synchronised, and a chevron.
class FitDataLapanganCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The field records with year, regional and UPT filters (no title bar of
// its own). Opening it runs a synchronisation followed by a reload; the
// refresh button and F5 do the same. A card opens the record's detail.
//
// Object names: "listLoading", "listError", "listErrorText", "retrySync",
// "listEmpty", "resetFilter", "recordList", "refreshList".
class FitDataLapanganListScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FitDataLapanganListScreen(QWidget *parent = nullptr);

    SamplingFilterBar *filterBar() const { return m_filters; }
    QListView *listView() const { return m_list; }
    FitDataLapanganListModel *listModel() const { return m_model; }

    QCoro::Task<void> _syncAndReload();
    void _applyFilters();
    void openRecord(const FitDataLapanganModel &record);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<FitDataLapanganProvider> m_provider;
    bool m_started = false;
    SamplingFilterBar *m_filters;
    QStackedWidget *m_stack;
    QLabel *m_errorText;
    QListView *m_list;
    FitDataLapanganListModel *m_model;
};

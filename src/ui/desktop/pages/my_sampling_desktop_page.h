#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_foto_model.h"
#include "data/models/fit_view_report_model.h"
#include "data/services/pdf_export_service.h"

#include <QAbstractTableModel>

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include <QCoroTask>

class DesktopDataTable;
class FitDataLapanganDetailPhotoWidget;
class FitDataLapanganProvider;
class FitDataLapanganRepository;
class OptTargetsSectionWidget;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ProgressRing;
class SamplingFilterBar;

// The rows of the sampling table: one field record each, with the plant and
// ecosystem names looked up when the record has none.
class MySamplingTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Kode, Kabupaten, Provinsi, Tanaman, Ekosistem, Sync, Actions, ColumnCount };

    explicit MySamplingTableModel(PdfNameLookup names, QObject *parent = nullptr);

    void setRecords(const QList<FitDataLapanganModel> &records);
    // The same, but a list that only grew at its end inserts the new rows.
    void showRecords(const QList<FitDataLapanganModel> &records);
    const QList<FitDataLapanganModel> &records() const { return m_records; }
    // Why the server refused a record that waits for upload (by id).
    void setSyncErrorLookup(std::function<QString(const QString &)> lookup) { m_syncError = std::move(lookup); }
    // Whether a waiting record is in conflict with the server's record.
    void setSyncConflictLookup(std::function<bool(const QString &)> lookup) { m_syncConflict = std::move(lookup); }
    // "Belum tersinkron", with the server's reason when it refused the
    // record, or the conflict that holds it.
    QString pendingText(const FitDataLapanganModel &record) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString _displayTanaman(const FitDataLapanganModel &record) const;
    QString _displayEkosistem(const FitDataLapanganModel &record) const;

private:
    PdfNameLookup m_names;
    QList<FitDataLapanganModel> m_records;
    std::function<QString(const QString &)> m_syncError;
    std::function<bool(const QString &)> m_syncConflict;
};

// The detail of one sampling record in the page's slide panel: location,
// sampling details, target pests, photos and system data, with PDF export
// and photo upload. Upload is offered to the accounts that may add photos
// to the record; "Edit / Hapus", to those that may edit or delete it, closes
// the panel with openDetailValue() and the page opens the record's detail
// screen, where it is edited or deleted.
//
// A waiting record in conflict with the server's record under its id shows
// what happened and the officer's two ways out, each after a confirmation:
// "Pakai data server" (SyncService::keepServerVersion) and "Kirim sebagai
// data baru" (SyncService::sendAsNewRecord, then a synchronisation run);
// the panel closes once one is done.
//
// Object names: "panelLoading", "panelContent", "panelKode", "panelPlace",
// "panelNotSynced", "panelSyncError", "panelSyncConflict", "panelKeepServer",
// "panelSendAsNew", "panelExportPdf", "panelUploadPhoto", "panelOpenDetail",
// "panelValue_{label}" for each information value, and those of
// FitDataLapanganDetailPhotoWidget.
class SamplingDetailPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SamplingDetailPanel(const FitDataLapanganModel &record, QWidget *parent = nullptr);

    static QString openDetailValue() { return QStringLiteral("openRecordDetail"); }

    bool isLoading() const { return m_isLoading; }
    bool isUploading() const { return m_isUploading; }
    bool isExporting() const { return m_isExporting; }
    const QStringList &targetNames() const { return m_targetNames; }
    const QList<FitFotoModel> &photos() const { return m_photos; }
    const QList<FitViewReportModel> &reportRows() const { return m_reportRows; }

    QCoro::Task<void> _loadData();
    QCoro::Task<void> _addPhoto();
    QCoro::Task<void> _deletePhoto(FitFotoModel photo);
    QCoro::Task<void> _exportToPdf();
    QCoro::Task<void> _keepServerVersion();
    QCoro::Task<void> _sendAsNewRecord();
    bool isResolving() const { return m_isResolving; }

private:
    void rebuild();
    void refreshButtons();
    QWidget *section(const QString &title, const QList<QPair<QString, QString>> &rows);

    FitDataLapanganModel m_record;
    QString m_syncError;         // the server refused the waiting record
    bool m_syncConflict = false; // ... or it is in conflict with the server's record
    bool m_isResolving = false;
    FitDataLapanganRepository *m_repository = nullptr;
    PdfNameLookup m_names;
    bool m_isLoading = true;
    bool m_isUploading = false;
    bool m_isExporting = false;
    QStringList m_targetNames;
    QList<FitFotoModel> m_photos;
    QList<FitViewReportModel> m_reportRows;

    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_uploadButton = nullptr;
    QPushButton *m_keepServerButton = nullptr;
    QPushButton *m_sendAsNewButton = nullptr;
    ProgressRing *m_exportRing = nullptr;
    ProgressRing *m_uploadRing = nullptr;
    QPointer<FitDataLapanganDetailPhotoWidget> m_photoWidget;
};

// "My Sampling": the field sampling records with year, regional and UPT
// filters, a table, paging ("Muat lebih banyak...") and the detail panel,
// from which the officer (and whoever the rules allow) reaches the record's
// detail screen to edit or delete it at any time.
// Opening the page copies the filters from FitDataLapanganProvider, loads
// the filter options and, a frame later, the master lists and a
// synchronisation run followed by a reload.
//
// Object names: "mySamplingPage", "resetFilters", "samplingLoading",
// "samplingError", "samplingErrorText", "retrySync", "samplingEmpty",
// "samplingBody" (the stack of those states), "loadMore", "loadMoreProgress".
class MySamplingDesktopPage : public QWidget
{
    Q_OBJECT
public:
    explicit MySamplingDesktopPage(QWidget *parent = nullptr);

    SamplingFilterBar *filterBar() const { return m_filters; }
    DesktopDataTable *table() const { return m_table; }
    MySamplingTableModel *tableModel() const { return m_model; }

    QCoro::Task<void> _loadMasterData();
    QCoro::Task<void> _syncAndReload();
    void _applyFilters();
    // The slide panel of a record; its "Edit / Hapus" leads on to
    // _openRecordDetail().
    QCoro::Task<void> _openDetailPanel(FitDataLapanganModel record);
    // FitDataLapanganDetailScreen of the record on the page's navigator.
    void _openRecordDetail(const FitDataLapanganModel &record);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<FitDataLapanganProvider> m_provider;
    bool m_started = false;
    SamplingFilterBar *m_filters;
    QStackedWidget *m_body;
    QLabel *m_errorText;
    // Over the table when only the records waiting for upload could be shown.
    QLabel *m_listError = nullptr;
    DesktopDataTable *m_table;
    MySamplingTableModel *m_model;
    QWidget *m_moreStrip;
    QPushButton *m_loadMore;
    ProgressRing *m_moreRing;
};

#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_foto_model.h"
#include "data/models/fit_view_report_model.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

class DetailFloatingActions;
class FitDataLapanganDetailPhotoWidget;
class FitDataLapanganDetailHeaderWidget;
class FitDataLapanganDetailInfoWidget;
class FitDataLapanganRepository;
class OptTargetsSectionWidget;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SyncService;

// "Sample Detail": one field record with its target pests and photos, and
// the actions edit, delete, PDF export and add photo. Edit, delete and add
// photo are offered only to the accounts the server lets change the record
// (Permissions: the officer who captured it and the UPT head of its unit);
// everyone may look and export. Shown on a navigator; a delete pops it.
//
// The record's target pests, photos and report rows are loaded after the
// first frame and again after an edit. A record captured offline is
// followed to its server id when a synchronisation run uploads it, and
// read again when that run ends.
//
// Object names: "detailEdit", "detailDelete", "detailBack", "detailLoading",
// "detailContent", and those of FitDataLapanganDetailPhotoWidget.
class FitDataLapanganDetailScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FitDataLapanganDetailScreen(const FitDataLapanganModel &record, QWidget *parent = nullptr);

    const FitDataLapanganModel &currentRecord() const { return m_currentRecord; }
    const QStringList &optTargets() const { return m_optTargets; }
    const QList<FitFotoModel> &photos() const { return m_photos; }
    const QList<FitViewReportModel> &viewReports() const { return m_viewReports; }
    bool isLoading() const { return m_isLoading; }
    bool isProcessing() const { return m_isProcessing; }
    bool isExporting() const { return m_isExporting; }

    QCoro::Task<void> _loadData();
    QCoro::Task<void> _navigateToEdit();
    QCoro::Task<void> _deleteRecord();
    QCoro::Task<void> _exportToPdf();
    QCoro::Task<void> _addPhoto();
    QCoro::Task<void> _deletePhoto(FitFotoModel photo);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setLoading(bool loading);
    void followUpload(const QString &localId, const QString &serverId);
    void refresh();
    void placeActions();
    // Shows the actions the signed-in account may take on the record.
    void applyPermissions();

    FitDataLapanganRepository *m_repository = nullptr;
    QPointer<SyncService> m_sync;
    bool m_reloadAfterSync = false;
    FitDataLapanganModel m_currentRecord;
    QStringList m_optTargets;
    QList<FitFotoModel> m_photos;
    QList<FitViewReportModel> m_viewReports;
    bool m_isLoading = true;
    bool m_isProcessing = false;
    bool m_isExporting = false;
    bool m_started = false;

    QStackedWidget *m_stack;
    class QPushButton *m_edit;
    class QPushButton *m_remove;
    FitDataLapanganDetailHeaderWidget *m_header;
    FitDataLapanganDetailInfoWidget *m_info;
    // "Belum tersinkron" over a record that waits for upload, with the
    // server's reason when it refused it ("detailPendingNote").
    class QLabel *m_pendingNote = nullptr;
    void updatePendingNote();
    OptTargetsSectionWidget *m_targets;
    FitDataLapanganDetailPhotoWidget *m_photoWidget;
    DetailFloatingActions *m_actions;
};

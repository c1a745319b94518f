#pragma once

#include "core/network/pocketbase_client.h"
#include "data/models/aggregated_uji_lab_model.h"
#include "data/models/fit_dashboard_model.h"
#include "data/models/lab_list_item_model.h"
#include "data/repositories/uji_lab_service.h"
#include "providers/state_holder.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class AuthProvider;
class PocketBaseService;
class SyncService;
class VandraNotificationService;

// The laboratory state: the paged lab work list, the dashboard figures, the
// map points, and saving and verifying lab results. After every successful
// synchronisation run it reloads the figures and the first page of the list.
//
// Failures never reach the caller: the lab list's land in listError(), the
// map's in mapError(), everything else in error(); saving and verifying
// yield false. A failed load keeps what was loaded before.
class UjiLabProvider : public StateHolder
{
    Q_OBJECT
public:
    static constexpr int DefaultPerPage = 30;

    UjiLabProvider(PocketBaseService &service, SyncService &syncNotifier, QObject *parent = nullptr);

    const QList<AggregatedUjiLabModel> &mapData() const { return m_mapData; }
    const QList<LabListItemModel> &labItems() const { return m_labItems; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    int totalItems() const { return m_totalItems; }
    int perPage() const { return m_perPage; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMap() const { return m_isLoadingMap; }
    bool isLoadingList() const { return m_isLoadingList; }
    bool isLoadingCounts() const { return m_isLoadingCounts; }
    // Any of the three loads runs.
    bool isLoading() const override { return m_isLoadingMap || m_isLoadingList || m_isLoadingCounts; }
    QString mapError() const { return m_mapError; }
    QString listError() const { return m_listError; }
    int totalA1() const { return m_totalA1; }
    int totalA2Internal() const { return m_totalA2Internal; }
    int totalA2External() const { return m_totalA2External; }
    const QList<OptDistributionItem> &optDistribution() const { return m_optDistribution; }
    bool isDisposed() const { return m_isDisposed; }

    // `refresh`: start again from page 1 with an empty list. Otherwise page
    // `page` (default: currentPage()) is loaded; page 1 replaces the list,
    // any other page is appended. Not guarded: a load started while another
    // runs overwrites the list when it completes.
    QCoro::Task<void> fetchLabList(std::optional<int> page = std::nullopt, bool refresh = false);
    // The next page, only while hasMore() and no list load runs.
    QCoro::Task<void> loadMoreLabList();
    QCoro::Task<void> fetchCounts();
    // Asks for the joined per-sample data; the answer is not kept.
    QCoro::Task<void> fetchAggregatedData();
    QCoro::Task<void> fetchMapData();

    // Saves a lab result (`data` as the lab result forms build it, `files`
    // its report attachments), reloads the figures and the list, and records
    // a notification about it. False on failure, with error() set.
    QCoro::Task<bool> createHasilLab(QJsonObject data, QList<PbFile> files = {});
    // Marks a lab result with `status`, verified by the signed-in user now.
    QCoro::Task<bool> verifyLabResult(QString id, QString status);

    // The lab work list row of the result `idLab`: from the loaded pages, or
    // read from the server when it is not among them (a result further down
    // the list). None when there is no such row or it cannot be read; the
    // holder's state is left as it is.
    QCoro::Task<std::optional<LabListItemModel>> findLabListItem(QString idLab);

    // Stops the reloads after synchronisation runs.
    void dispose();

    // The two result texts a lab result notification carries, and whether
    // they make it a critical one.
    struct LabResultNotice {
        QString hasilA1;
        QString hasilA2;
        bool critical = false;
    };
    // The texts of a saved result: the `hasil_a1`/`hasil_a2` texts when the
    // data carries them; otherwise "Positif" or "Negatif" under the result's
    // category, "A1" in hasilA1 and "A2 luar daerah sebar" in hasilA2 (other
    // categories leave both empty). A finding is positive when `hasil_cek`
    // or `optk` is true.
    static LabResultNotice _labResultNotice(const QJsonObject &data);
    // Critical when the two texts joined by a space contain, in any letter
    // case, "positif", "terdeteksi", "ditemukan" or "ada".
    static bool _isCriticalResult(const QString &hasilA1, const QString &hasilA2);

private Q_SLOTS:
    void _onSyncChanged();

private:
    QCoro::Task<void> _createLabResultNotification(QJsonObject data);
    // The sample code of the field record the result belongs to.
    QCoro::Task<QString> _sampleCodeFor(QJsonObject data);
    VandraNotificationService *_notificationService() const;
    AuthProvider *_authProvider() const;

    PocketBaseService &m_pocketBase;
    UjiLabService m_service;
    QPointer<SyncService> m_syncNotifier;
    QList<AggregatedUjiLabModel> m_mapData;
    QList<LabListItemModel> m_labItems;
    int m_currentPage = 1;
    int m_totalPages = 1;
    int m_totalItems = 0;
    int m_perPage = DefaultPerPage;
    bool m_hasMore = true;
    bool m_isLoadingMap = false;
    bool m_isLoadingList = false;
    bool m_isLoadingCounts = false;
    QString m_mapError;
    QString m_listError;
    int m_totalA1 = 0;
    int m_totalA2Internal = 0;
    int m_totalA2External = 0;
    QList<OptDistributionItem> m_optDistribution;
    bool m_isDisposed = false;
};

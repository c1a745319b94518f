/*
 * Holds the laboratory screens' state: the paged lab work list, the dashboard counts, the map
 * points, and the saving and verifying of lab results through UjiLabService. The list and the map
 * each keep their own loading flag and error. The counts and the aggregated data share the
 * holder's error(). Each load announces its start and its end through notify(). A SyncService
 * change reloads the aggregated data, the counts and the first list page until dispose() cuts the
 * connection. Saving a result runs the same reloads, then records a local notification whose
 * sample code comes from the loaded list or the server.
 */
#include "providers/uji_lab_provider.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_service.h"
#include "core/services/vandra_notification_service.h"
#include "core/utils/app_log.h"
#include "providers/auth_provider.h"
#include "providers/role_rules.h"

#include <QVariantMap>

#include <exception>

namespace
{

// Sample code shown in a notification when none can be found.
const QString kUnknownSample = QStringLiteral("Unknown");
// User id given to a notification when no signed-in user is known.
const QString kCurrentUserFallback = QStringLiteral("current_user");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// For the log only: an empty error prints as "null".
QString orNull(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("null") : text;
}

} // namespace

UjiLabProvider::UjiLabProvider(PocketBaseService &service, SyncService &syncNotifier, QObject *parent)
    : StateHolder(parent), m_pocketBase(service), m_service(service), m_syncNotifier(&syncNotifier)
{
    connect(&syncNotifier, &SyncService::changed, this, &UjiLabProvider::_onSyncChanged);
}

VandraNotificationService *UjiLabProvider::_notificationService() const
{
    // Looked up through the service locator on each use; it may be null, and callers check for
    // that.
    return sl.tryGet<VandraNotificationService>();
}

AuthProvider *UjiLabProvider::_authProvider() const
{
    return sl.tryGet<AuthProvider>();
}

void UjiLabProvider::_onSyncChanged()
{
    // A call after dispose() does nothing.
    if (m_isDisposed)
        return;
    // Not awaited; each reports through the holder's state.
    fetchAggregatedData();
    // All three start without being awaited. Counts and aggregated data both clear and set the
    // shared error, so whichever finishes last decides error().
    fetchCounts();
    // refresh restarts from page 1 and clears the loaded rows first.
    fetchLabList(std::nullopt, true);
}

void UjiLabProvider::dispose()
{
    if (m_isDisposed)
        return;
    m_isDisposed = true;
    if (m_syncNotifier)
        disconnect(m_syncNotifier, nullptr, this, nullptr);
}

QCoro::Task<void> UjiLabProvider::fetchLabList(std::optional<int> page, bool refresh)
{
    TLOG << "Provider: fetchLabList() called with refresh: " << boolText(refresh)
         << ", page: " << (page ? QString::number(*page) : QStringLiteral("null")) << ", perPage: " << m_perPage;
    set(m_isLoadingList, true);
    set(m_listError, QString());
    // A refresh empties the list before the server answers. touch() is called only when the list
    // had rows, so clearing an empty list causes no notification by itself.
    if (refresh) {
        set(m_currentPage, 1);
        if (!m_labItems.isEmpty())
            touch();
        m_labItems.clear();
        set(m_hasMore, true);
    }
    // This is read after the refresh reset, so a refresh without `page` loads page 1.
    const int pageToLoad = page.value_or(m_currentPage);
    // Captured before the await because the response may change m_perPage.
    const int perPage = m_perPage;
    notify();

    std::optional<QString> failure;
    try {
        TLOG << "Provider: Calling _service.getLabList(page: " << pageToLoad << ", perPage: " << perPage << ")...";
        PaginatedLabListResponse response = co_await m_service.getLabList(pageToLoad, perPage);
        // Page 1 replaces the list even without refresh, so reloading it cannot duplicate rows;
        // page 3, for example, is appended to the rows of pages 1 and 2.
        if (refresh || pageToLoad == 1)
            m_labItems = response.items;
        else
            m_labItems.append(response.items);
        // The paging fields come from the server's answer. hasMore is currentPage < totalPages:
        // page 2 of 3 leaves it true, page 3 of 3 makes it false.
        touch();
        set(m_currentPage, response.page);
        set(m_totalPages, response.totalPages);
        set(m_totalItems, response.totalItems);
        set(m_perPage, response.perPage);
        set(m_hasMore, m_currentPage < m_totalPages);
        TLOG << "Provider: getLabList() returned " << response.items.size() << " items, total: " << m_labItems.size()
             << ", page " << m_currentPage << " of " << m_totalPages;
    } catch (const std::exception &e) {
        // A failure keeps the rows already held and lands only in listError(), not in error().
        failure = failureText(e);
    }
    if (failure) {
        TLOG << "Provider: fetchLabList() ERROR: " << *failure;
        set(m_listError, *failure);
    }
    set(m_isLoadingList, false);
    TLOG << "Provider: fetchLabList() completed, loading: " << boolText(m_isLoadingList)
         << ", error: " << orNull(m_listError);
    notify();
}

QCoro::Task<std::optional<LabListItemModel>> UjiLabProvider::findLabListItem(QString idLab)
{
    // An empty id never matches a row.
    if (idLab.isEmpty())
        co_return std::nullopt;
    // The loaded pages are searched first, so a row already shown costs no server call.
    for (const LabListItemModel &item : m_labItems)
        if (item.idLab == idLab)
            co_return std::optional<LabListItemModel>(item);
    std::optional<LabListItemModel> found;
    try {
        // A read failure is only logged; `found` stays empty and the holder's error is left
        // untouched.
        found = co_await m_service.getLabListItemByLabId(idLab);
    } catch (const std::exception &e) {
        TLOG << "Provider: findLabListItem() ERROR: " << failureText(e);
    }
    co_return found;
}

QCoro::Task<void> UjiLabProvider::loadMoreLabList()
{
    // Skips the call while a list load runs and past the last page; on page 2 of 2, hasMore is
    // false and nothing happens.
    if (!m_hasMore || m_isLoadingList)
        co_return;
    TLOG << "Provider: loadMoreLabList() called, current page: " << m_currentPage;
    co_await fetchLabList(m_currentPage + 1);
}

QCoro::Task<void> UjiLabProvider::fetchCounts()
{
    set(m_isLoadingCounts, true);
    // The counts share error() with fetchAggregatedData, so each clears it at its start.
    clearErrorText();
    notify();

    std::optional<QString> failure;
    try {
        const FitDashboardModel dashboard = co_await m_service.getDashboardData();
        set(m_totalA1, dashboard.totalA1);
        set(m_totalA2Internal, dashboard.totalA2Internal);
        set(m_totalA2External, dashboard.totalA2External);
        // The distribution is assigned directly, and touch() below marks it; the three totals go
        // through set(), so unchanged totals add no change.
        m_optDistribution = dashboard.optDistribution;
        touch();
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (failure)
        setError(*failure);
    set(m_isLoadingCounts, false);
    notify();
}

QCoro::Task<void> UjiLabProvider::fetchAggregatedData()
{
    clearErrorText();
    notify();

    std::optional<QString> failure;
    try {
        // The returned data is discarded; only a failure has an effect, through error().
        co_await m_service.getAggregatedUjiLabData();
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (failure)
        setError(*failure);
    notify();
}

QCoro::Task<void> UjiLabProvider::fetchMapData()
{
    set(m_isLoadingMap, true);
    set(m_mapError, QString());
    notify();

    std::optional<QString> failure;
    try {
        // A failed read keeps the previous map points and sets only mapError().
        m_mapData = co_await m_service.getMapDataFromView();
        touch();
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (failure)
        set(m_mapError, *failure);
    set(m_isLoadingMap, false);
    notify();
}

QCoro::Task<bool> UjiLabProvider::createHasilLab(QJsonObject data, QList<PbFile> files)
{
    std::optional<QString> failure;
    bool refused = false;
    try {
        // The first failure skips the steps after it. The reloads and the notification step catch
        // their own std::exception failures, so the catch here gets what the save itself throws.
        co_await m_service.createHasilLab(data, files);
        co_await fetchAggregatedData();
        co_await fetchCounts();
        co_await fetchLabList(std::nullopt, true);
        co_await _createLabResultNotification(data);
    } catch (const std::exception &e) {
        failure = failureText(e);
        // The refusal flag lets errorIsRefusal() tell screens to show the server's sentence as it
        // is.
        refused = isRefusal(e);
    }
    if (failure) {
        // setError only marks the change, so notify() is needed for listeners to hear it.
        setError(*failure, refused);
        notify();
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> UjiLabProvider::verifyLabResult(QString id, QString status)
{
    QString verifier;
    // Without a signed-in user the verifier stays empty and is sent that way.
    if (AuthProvider *auth = _authProvider(); auth && auth->currentUser())
        verifier = auth->currentUser()->id;

    std::optional<QString> failure;
    bool refused = false;
    try {
        co_await m_service.verifyHasilLab(id, verifier, status);
        // A verification reloads the aggregated data and the list, not the counts.
        co_await fetchAggregatedData();
        co_await fetchLabList(std::nullopt, true);
    } catch (const std::exception &e) {
        failure = failureText(e);
        refused = isRefusal(e);
    }
    if (failure) {
        setError(*failure, refused);
        notify();
        co_return false;
    }
    co_return true;
}

bool UjiLabProvider::_isCriticalResult(const QString &hasilA1, const QString &hasilA2)
{
    // Joining and lowercasing lets one check cover both texts in any letter case. Matching is by
    // substring, so "Positif" in hasilA1 alone makes the result critical, while "Negatif" matches
    // none of the words.
    const QString joined = (hasilA1 + QLatin1Char(' ') + hasilA2).toLower();
    for (const char *word : {"positif", "terdeteksi", "ditemukan", "ada"})
        if (joined.contains(QLatin1String(word)))
            return true;
    return false;
}

UjiLabProvider::LabResultNotice UjiLabProvider::_labResultNotice(const QJsonObject &data)
{
    LabResultNotice notice;
    const QJsonValue a1 = data.value(QStringLiteral("hasil_a1"));
    const QJsonValue a2 = data.value(QStringLiteral("hasil_a2"));
    // Text fields take precedence when either one is a string; the missing one then becomes empty
    // through toString().
    if (a1.isString() || a2.isString()) {
        notice.hasilA1 = a1.toString();
        notice.hasilA2 = a2.toString();
    } else {
        // A missing or non-bool field counts as false.
        const bool positive =
            data.value(QStringLiteral("hasil_cek")).toBool(false) || data.value(QStringLiteral("optk")).toBool(false);
        const QString result = positive ? QStringLiteral("Positif") : QStringLiteral("Negatif");
        const QString golongan = data.value(QStringLiteral("golongan_optk")).toString();
        // Only these two categories fill a text. For example, hasil_cek true with category A1
        // gives hasilA1 "Positif", which _isCriticalResult finds critical.
        if (golongan == GolonganOptk::A1)
            notice.hasilA1 = result;
        else if (golongan == GolonganOptk::A2Luar)
            notice.hasilA2 = result;
    }
    notice.critical = _isCriticalResult(notice.hasilA1, notice.hasilA2);
    return notice;
}

QCoro::Task<QString> UjiLabProvider::_sampleCodeFor(QJsonObject data)
{
    // A code sent with the data is used as it is.
    const QString given = data.value(QStringLiteral("kode_sampel_lapangan")).toString();
    if (!given.isEmpty())
        co_return given;

    const QString idLapangan = data.value(QStringLiteral("id_data_lapangan")).toString();
    // Without a valid record id no lookup is tried.
    if (idLapangan.isEmpty() || !pbIsRecordId(idLapangan))
        co_return kUnknownSample;
    // The loaded rows are searched before asking the server.
    for (const LabListItemModel &item : m_labItems)
        if (item.idLapangan == idLapangan && !item.kodeSampelLapangan.isEmpty())
            co_return item.kodeSampelLapangan;

    QString code;
    try {
        // A read failure is only logged, and the code then falls back to kUnknownSample.
        const QJsonObject record =
            co_await m_pocketBase.client()->getOne(QStringLiteral("fit_data_lapangan"), idLapangan);
        code = record.value(QStringLiteral("kode_sampel_lapangan")).toString();
    } catch (const std::exception &e) {
        TLOG << "Error reading sample code for notification: " << failureText(e);
    }
    co_return code.isEmpty() ? kUnknownSample : code;
}

QCoro::Task<void> UjiLabProvider::_createLabResultNotification(QJsonObject data)
{
    std::optional<QString> failure;
    try {
        const LabResultNotice notice = _labResultNotice(data);
        const QString sampleCode = co_await _sampleCodeFor(data);

        // The fallback is set both before and in the catch, so a failure while reading the user
        // still leaves an id.
        QString userId = kCurrentUserFallback;
        try {
            if (AuthProvider *auth = _authProvider(); auth && auth->currentUser())
                userId = auth->currentUser()->id;
        } catch (const std::exception &e) {
            TLOG << "Error getting user ID for notification: " << failureText(e);
            userId = kCurrentUserFallback;
        }

        VandraNotificationService *notifications = _notificationService();
        // Without a notification service nothing is recorded and nothing is logged.
        if (!notifications)
            co_return;

        QVariantMap payload;
        payload.insert(QStringLiteral("sample_code"), sampleCode);
        payload.insert(QStringLiteral("hasil_a1"), notice.hasilA1);
        payload.insert(QStringLiteral("hasil_a2"), notice.hasilA2);
        // record_id is a null QVariant, and is_new is always true.
        payload.insert(QStringLiteral("record_id"), QVariant());
        payload.insert(QStringLiteral("is_new"), true);

        // Critical results get their own title, text and type; both branches send the same payload
        // and user.
        if (notice.critical) {
            co_await notifications->createLocalNotification(
                QStringLiteral("Hasil Lab Kritis: %1").arg(sampleCode),
                QStringLiteral("Terdeteksi hasil kritis pada sampel %1. Segera ditindaklanjuti.").arg(sampleCode),
                NotificationType::labCritical, payload, userId);
        } else {
            co_await notifications->createLocalNotification(
                QStringLiteral("Hasil Lab %1: %2").arg(QStringLiteral("Baru"), sampleCode),
                QStringLiteral("Hasil lab untuk sampel %1 telah %2").arg(sampleCode, QStringLiteral("ditambahkan")),
                NotificationType::labResult, payload, userId);
        }
    } catch (const std::exception &e) {
        // Failures here are only logged, so a save succeeds whether or not the notification is
        // recorded.
        failure = failureText(e);
    }
    if (failure)
        TLOG << "Error creating lab result notification: " << *failure;
}

/*
 * Drives a form that creates or edits one field sampling record. It owns five labelled text
 * fields, holds the chosen region levels and master-data names, and publishes changes through
 * StateHolder's set, touch and notify. start runs once: for an edit it fills names and region
 * lists, then loads all master lists side by side. submit validates and builds the fields, then
 * edits a record still waiting on the device, updates one on the server, or creates one under an
 * id kept between attempts, and saves its target pests afterwards. A creation the server never
 * answered becomes an offer that saveOffline takes up by storing the record locally. finishSaved
 * updates the record provider and navigates.
 */
#include "ui/screens/create_fit_data_lapangan_controller.h"

#include "core/di/injection.h"
#include "core/network/create_once.h"
#include "core/network/pocketbase_client.h"
#include "core/services/connection_service.h"
#include "core/services/location_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "data/repositories/base/fit_data_lapangan_repository.h"
#include "data/repositories/local/fit_data_lapangan_local_store.h"
#include "providers/admin_region_provider.h"
#include "providers/auth_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/fit_data_lapangan_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"
#include "ui/app_scope.h"
#include "ui/screens/fit_data_lapangan_detail_route.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/snack_bar.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpressionValidator>

#include <cmath>

namespace
{

// Decimal text as the form shows it: the shortest form that reads back
// to the same number.
QString decimalText(double value)
{
    // FloatingPointShortest gives the fewest digits that read back exactly, e.g. 0.1 shows as
    // "0.1" and not as a long expansion.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> parseDecimal(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Infinite or NaN results count as unparseable.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Returns an empty string when the text passes. Otherwise it returns the first failing message,
// checked in the order empty, number, range: "abc" gives "Invalid number", and latitude "-91"
// gives "Invalid coordinate".
QString coordinateRule(const QString &text, double bound)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Required");
    const std::optional<double> value = parseDecimal(text);
    if (!value)
        return QStringLiteral("Invalid number");
    // The bound is inclusive: exactly 90 or -180 passes.
    if (std::fabs(*value) > bound)
        return QStringLiteral("Invalid coordinate");
    return {};
}

} // namespace

CreateFitDataLapanganController::CreateFitDataLapanganController(QWidget *context,
                                                                 std::optional<FitDataLapanganModel> existingRecord,
                                                                 QObject *parent)
    : StateHolder(parent), m_context(context), m_existingRecord(std::move(existingRecord))
{
    // Without an AppScope above the context, every provider pointer stays unset; later code tests
    // them before use.
    if (AppScope *app = AppScope::of(context)) {
        m_auth = app->authProvider();
        m_regions = app->adminRegionProvider();
        m_ekosistem = app->ekosistemProvider();
        m_tanaman = app->tanamanProvider();
        m_bagianSampel = app->bagianSampelProvider();
        m_optTargets = app->optTargetProvider();
        m_records = app->fitDataLapanganProvider();
    }
    // Either may stay unset: submit then shows an error for the missing repository, and
    // saveOffline does nothing without a store.
    m_repository = sl.tryGet<FitDataLapanganRepository>();
    m_store = sl.tryGet<FitDataLapanganLocalStore>();
    m_location = sl.tryGet<LocationService>();
    // Falls back to the shared QtLocationService, so m_location is set from here on.
    if (!m_location)
        m_location = &QtLocationService::instance();

    // Fields are created without a parent; the page places them, and the destructor deletes those
    // it never did.
    m_kodeSampel = makeField(QStringLiteral("fieldKodeSampel"), QStringLiteral("Kode Sampel Lapangan"),
                             QStringLiteral("Isi kode sampel lapangan"));
    m_kodeSampel->setValidator(&validateKode);
    m_latitude = makeField(QStringLiteral("fieldLatitude"), QStringLiteral("Latitude"),
                           QStringLiteral("Enter latitude (e.g., -2.1679781982517263)"));
    m_latitude->setValidator(&validateLatitude);
    m_longitude = makeField(QStringLiteral("fieldLongitude"), QStringLiteral("Longitude"),
                            QStringLiteral("Enter longitude (e.g., 113.85056677713696)"));
    m_longitude->setValidator(&validateLongitude);
    m_suhu = makeField(QStringLiteral("fieldSuhu"), QStringLiteral("Suhu (°C)"), QStringLiteral("Suhu (misal: 30.2)"));
    m_kelembaban = makeField(QStringLiteral("fieldKelembaban"), QStringLiteral("Kelembaban (%)"),
                             QStringLiteral("Kelembaban (misal: 75)"));
    // Numeric keyboards: sign and decimals for coordinates, decimals only
    // for the weather. Typing is still free enough for the rules to speak.
    m_latitude->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_longitude->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_suhu->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_kelembaban->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    // Must come after the fields exist, since it writes into them.
    if (m_existingRecord)
        _initFromExisting();
}

CreateFitDataLapanganController::~CreateFitDataLapanganController()
{
    // Fields that never went into a card are ours to release.
    for (LabeledTextField *field :
         {m_kodeSampel.data(), m_latitude.data(), m_longitude.data(), m_suhu.data(), m_kelembaban.data()}) {
        // A field placed into a widget has a parent that deletes it; the QPointer members read
        // null once such a field is gone.
        if (field && !field->parent())
            delete field;
    }
}

LabeledTextField *CreateFitDataLapanganController::makeField(const QString &name, const QString &label,
                                                             const QString &hint)
{
    auto *field = new LabeledTextField(label, hint);
    field->setObjectName(name);
    return field;
}

QString CreateFitDataLapanganController::validateLatitude(const QString &text)
{
    return coordinateRule(text, 90.0);
}

QString CreateFitDataLapanganController::validateLongitude(const QString &text)
{
    return coordinateRule(text, 180.0);
}

QString CreateFitDataLapanganController::validateKode(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Isi kode sampel lapangan") : QString();
}

QString CreateFitDataLapanganController::errorForDisplay(const std::exception &e)
{
    // The server's field messages are appended after the stripped failure text.
    QString text = AppException::stripPrefix(StateHolder::failureText(e));
    // The server names the fields it refused; the officer needs those words.
    if (const auto *pb = dynamic_cast<const PocketBaseException *>(&e))
        text += pb->fieldMessages();
    return text;
}

void CreateFitDataLapanganController::_initFromExisting()
{
    const FitDataLapanganModel &r = *m_existingRecord;
    m_kodeSampel->setText(r.kodeSampelLapangan);
    // Coordinates show in shortest form; a missing temperature or humidity leaves its field empty.
    m_latitude->setText(decimalText(r.latitude));
    m_longitude->setText(decimalText(r.longitude));
    m_suhu->setText(r.suhu ? decimalText(*r.suhu) : QString());
    m_kelembaban->setText(r.kelembaban ? decimalText(*r.kelembaban) : QString());
    m_selectedProvinsi = r.namaProvinsi;
    m_selectedProvinsiId = r.idProvinsi;
    m_selectedKabupaten = r.namaKabupaten;
    m_selectedKabupatenId = r.idKabupaten;
    m_selectedKecamatan = r.namaKecamatan;
    m_selectedKecamatanId = r.idKecamatan;
    m_selectedKelurahan = r.namaKelurahan;
    m_selectedKelurahanId = r.idKelurahan;
    // An edited record keeps its code: the sample card starts in manual mode.
    m_manualKode = true;
}

void CreateFitDataLapanganController::start()
{
    if (m_started)
        return;
    // Set before the call, so a second start() does nothing. The task returned by runStart is not
    // kept; the coroutine carries on by itself.
    m_started = true;
    runStart();
}

QCoro::Task<void> CreateFitDataLapanganController::runStart()
{
    QPointer<CreateFitDataLapanganController> self(this);
    if (m_existingRecord) {
        // For an edit, the names, target pests and region lists are started before the master
        // data, so the form shows the record at once. The two loading coroutines are left to run
        // alongside.
        _lookUpMasterNames(true);
        _loadExistingOPTTargets();
        _initializeAdminRegionsForEdit();
        touch();
        notify();
    }
    co_await _initializeMasterData();
    // The controller may be destroyed while the lists load; nothing below may touch it then.
    if (!self)
        co_return;
    if (m_existingRecord) {
        // The lists may have arrived only now: look up again what the
        // first look-up could not find.
        _lookUpMasterNames(true);
    }
    // Marks the end of start, whatever each list load achieved.
    m_startFinished = true;
    touch();
    notify();
}

void CreateFitDataLapanganController::_lookUpMasterNames(bool keepRecordNames)
{
    if (!m_existingRecord)
        return;
    const FitDataLapanganModel &r = *m_existingRecord;
    // Order of choice: a name found in the loaded list, then the name already selected, then the
    // record's own stored name, but only when keepRecordNames. E.g. with the list not loaded and
    // nothing selected, the record's namaEkosistem is kept.
    auto pick = [&](std::optional<QString> found, const QString &current, const QString &recordName) {
        if (found && !found->isEmpty())
            return *found;
        if (!current.isEmpty())
            return current;
        return keepRecordNames ? recordName : QString();
    };
    set(m_selectedEkosistem, pick(m_ekosistem ? m_ekosistem->getEkosistemNameById(r.idEkosistem) : std::nullopt,
                                  m_selectedEkosistem, r.namaEkosistem));
    set(m_selectedTanaman,
        pick(m_tanaman ? m_tanaman->getTanamanNameById(r.idTanaman) : std::nullopt, m_selectedTanaman, r.namaTanaman));
    set(m_selectedBagianSampel,
        pick(m_bagianSampel ? m_bagianSampel->getBagianSampelNameById(r.idBagianSampel) : std::nullopt,
             m_selectedBagianSampel, r.namaBagianSampel));
    notify();
}

QCoro::Task<void> CreateFitDataLapanganController::_loadExistingOPTTargets()
{
    if (!m_repository || !m_existingRecord)
        co_return;
    QPointer<CreateFitDataLapanganController> self(this);
    const QString id = m_existingRecord->id;
    std::optional<QStringList> names;
    try {
        names = co_await m_repository->getOPTTargetNamesByDataId(id);
    } catch (const std::exception &e) {
        TLOG << "Error loading OPT targets: " << failureText(e);
    }
    // A failed load leaves names unset, so the current selection stays.
    if (!self || !names)
        co_return;
    set(m_selectedOPTTargets, *names);
    notify();
}

QCoro::Task<void> CreateFitDataLapanganController::_initializeAdminRegionsForEdit()
{
    // Held in a QPointer, since the provider may be destroyed during an await.
    QPointer<AdminRegionProvider> regions = m_regions;
    if (!regions)
        co_return;
    QPointer<CreateFitDataLapanganController> self(this);
    // The ids are copied before the first await, so the chain follows the record's ids even if the
    // user changes a level meanwhile. Each level loads the list of the next: the provinsi id
    // fetches kabupaten, and so on down.
    const QString provinsiId = m_selectedProvinsiId;
    const QString kabupatenId = m_selectedKabupatenId;
    const QString kecamatanId = m_selectedKecamatanId;
    if (!provinsiId.isEmpty())
        co_await regions->fetchKabupaten(provinsiId);
    // Checked after each await, since either object may be gone by then.
    if (!self || !regions)
        co_return;
    if (!kabupatenId.isEmpty())
        co_await regions->fetchKecamatan(kabupatenId);
    if (!self || !regions)
        co_return;
    if (!kecamatanId.isEmpty())
        co_await regions->fetchKelurahan(kecamatanId);
}

QCoro::Task<void> CreateFitDataLapanganController::_initializeMasterData()
{
    QPointer<CreateFitDataLapanganController> self(this);
    // The once-only check comes first; the controller may be gone when it returns.
    bool online = co_await ConnectionService::instance().checkConnectionOnce();
    if (!self)
        co_return;
    // A server known to be out of reach is not asked again: the lists of
    // the session stay as they are.
    online = online && ConnectionService::instance().isServerReachable();
    // Started together, awaited together.
    QPointer<AdminRegionProvider> regions = m_regions;
    QPointer<EkosistemProvider> ekosistem = m_ekosistem;
    QPointer<TanamanProvider> tanaman = m_tanaman;
    QPointer<BagianSampelProvider> bagian = m_bagianSampel;
    QPointer<OPTTargetProvider> targets = m_optTargets;
    // All five loads start before any is awaited, so they run side by side; a slot stays empty for
    // a missing provider.
    std::optional<QCoro::Task<void>> loads[5];
    if (regions)
        loads[0].emplace(regions->fetchProvinsi(online));
    if (ekosistem)
        loads[1].emplace(ekosistem->fetchEkosistem(online));
    if (tanaman)
        loads[2].emplace(tanaman->fetchTanaman(online));
    if (bagian)
        loads[3].emplace(bagian->fetchBagianSampel(online));
    if (targets)
        loads[4].emplace(targets->fetchOPTTargets(online));
    // The sample code counts the loaded field records; a list nobody has
    // loaded yet would make every code end in 001.
    QPointer<FitDataLapanganProvider> records = m_records;
    std::optional<QCoro::Task<void>> recordLoad;
    // Loads only when no records are held and no load is running, so an existing list is not
    // fetched again, nor is a second load started.
    if (records && records->records().isEmpty() && !records->isLoading())
        recordLoad.emplace(records->fetchRecords(false, true));
    for (auto &load : loads) {
        if (load)
            co_await std::move(*load);
    }
    if (recordLoad)
        co_await std::move(*recordLoad);
}

void CreateFitDataLapanganController::setProvinsi(const QString &name, const QString &id)
{
    // Compared before set overwrites the id. A new provinsi clears kabupaten, which in turn clears
    // kecamatan and kelurahan; picking the same id again keeps the lower levels.
    const bool changedLevel = id != m_selectedProvinsiId;
    set(m_selectedProvinsi, name);
    set(m_selectedProvinsiId, id);
    if (changedLevel)
        setKabupaten(QString(), QString());
    notify();
}

void CreateFitDataLapanganController::setKabupaten(const QString &name, const QString &id)
{
    // As in setProvinsi, one level down: a new kabupaten clears kecamatan and, through it,
    // kelurahan.
    const bool changedLevel = id != m_selectedKabupatenId;
    set(m_selectedKabupaten, name);
    set(m_selectedKabupatenId, id);
    if (changedLevel)
        setKecamatan(QString(), QString());
    notify();
}

void CreateFitDataLapanganController::setKecamatan(const QString &name, const QString &id)
{
    // A new kecamatan clears only the kelurahan below it.
    const bool changedLevel = id != m_selectedKecamatanId;
    set(m_selectedKecamatan, name);
    set(m_selectedKecamatanId, id);
    if (changedLevel)
        setKelurahan(QString(), QString());
    notify();
}

void CreateFitDataLapanganController::setKelurahan(const QString &name, const QString &id)
{
    set(m_selectedKelurahan, name);
    set(m_selectedKelurahanId, id);
    notify();
}

void CreateFitDataLapanganController::setEkosistem(const QString &name)
{
    set(m_selectedEkosistem, name);
    notify();
}

void CreateFitDataLapanganController::setTanaman(const QString &name)
{
    set(m_selectedTanaman, name);
    notify();
}

void CreateFitDataLapanganController::setBagianSampel(const QString &name)
{
    set(m_selectedBagianSampel, name);
    notify();
}

void CreateFitDataLapanganController::setOPTTargets(const QStringList &names)
{
    set(m_selectedOPTTargets, names);
    notify();
}

void CreateFitDataLapanganController::setSaving(bool saving)
{
    set(m_isSaving, saving);
    notify();
}

void CreateFitDataLapanganController::setGettingLocation(bool getting)
{
    set(m_isGettingLocation, getting);
    notify();
}

QCoro::Task<void> CreateFitDataLapanganController::getCurrentLocation()
{
    // A second request while one is running is ignored.
    if (m_isGettingLocation)
        co_return;
    QPointer<CreateFitDataLapanganController> self(this);
    setGettingLocation(true);
    // Copied before the awaits, which may outlive the controller.
    LocationService *location = m_location;
    std::optional<GeoPosition> position;
    QString failure;
    try {
        LocationService::Permission permission = co_await location->checkPermission();
        // Only a denied permission is requested again. The position is asked for whatever the
        // permission is, so a refusal surfaces as the exception's text.
        if (permission == LocationService::Permission::denied)
            permission = co_await location->requestPermission();
        TLOG << "Location: permission " << int(permission);
        position = co_await location->getCurrentPosition(LocationService::DefaultTimeoutMs);
    } catch (const std::exception &e) {
        failure = AppException::stripPrefix(failureText(e));
    }
    if (!self)
        co_return;
    if (position) {
        m_latitude->setText(decimalText(position->latitude));
        m_longitude->setText(decimalText(position->longitude));
        if (m_context)
            SnackBar::show(m_context, QStringLiteral("Location retrieved successfully"), SnackBar::Success);
    } else {
        TLOG << "Location: " << failure;
        if (m_context) {
            // A refusal is recognised by words in the failure text, e.g. a message containing
            // "AccessDenied" gets the settings hint instead of the raw failure.
            const bool refused = failure.contains(QStringLiteral("AccessDenied")) ||
                                 failure.contains(QStringLiteral("Geolocation disabled"));
            const QString text =
                refused ? QStringLiteral("Akses lokasi ditolak. Aktifkan Layanan Lokasi di Pengaturan Linux (GNOME "
                                         "Settings -> Privacy -> Location Services).")
                        : QStringLiteral("Gagal mengambil lokasi: ") + failure;
            SnackBar::show(m_context, text, SnackBar::Error, 5000);
        }
    }
    // Reached after success and after failure alike, so the busy flag clears while the controller
    // still exists.
    setGettingLocation(false);
}

bool CreateFitDataLapanganController::validateForm()
{
    bool ok = true;
    // Every field shows its message, not only the first failing one.
    ok = m_latitude->validate() && ok;
    ok = m_longitude->validate() && ok;
    // An automatic code is not checked, and any old error on it is cleared.
    if (m_manualKode)
        ok = m_kodeSampel->validate() && ok;
    else
        m_kodeSampel->clearError();
    return ok;
}

bool CreateFitDataLapanganController::checkReady()
{
    if (!validateForm())
        return false;
    // Besides the valid fields, a provinsi, a kelurahan and at least one target pest must be
    // chosen.
    if (m_selectedProvinsiId.isEmpty() || m_selectedKelurahanId.isEmpty() || m_selectedOPTTargets.isEmpty()) {
        if (m_context)
            SnackBar::show(m_context, QStringLiteral("Please fill all fields"));
        return false;
    }
    return true;
}

FitDataLapanganFields CreateFitDataLapanganController::buildFields(QStringList &targetIds) const
{
    FitDataLapanganFields f;
    // Without a signed-in user the user, UPT and regional ids stay empty.
    if (m_auth && m_auth->currentUser()) {
        const UserModel &user = *m_auth->currentUser();
        f.idUser = user.id;
        f.idUpt = user.idUpt;
        f.idRegional = user.idRegional;
    }
    // Names map back to ids through the providers; an unknown name or a missing provider gives an
    // empty id.
    f.idEkosistem =
        m_ekosistem ? m_ekosistem->getEkosistemIdByName(m_selectedEkosistem).value_or(QString()) : QString();
    f.idTanaman = m_tanaman ? m_tanaman->getTanamanIdByName(m_selectedTanaman).value_or(QString()) : QString();
    f.idBagianSampel = m_bagianSampel
                           ? m_bagianSampel->getBagianSampelIdByName(m_selectedBagianSampel).value_or(QString())
                           : QString();
    f.kodeSampelLapangan = m_kodeSampel->text().trimmed();
    // Unparseable text becomes 0.0, but submit and saveOffline call checkReady first, and it
    // rejects such coordinates.
    f.latitude = parseDecimal(m_latitude->text()).value_or(0.0);
    f.longitude = parseDecimal(m_longitude->text()).value_or(0.0);
    f.idProvinsi = m_selectedProvinsiId;
    f.namaProvinsi = m_selectedProvinsi;
    f.idKabupaten = m_selectedKabupatenId;
    f.namaKabupaten = m_selectedKabupaten;
    f.idKecamatan = m_selectedKecamatanId;
    f.namaKecamatan = m_selectedKecamatan;
    f.idKelurahan = m_selectedKelurahanId;
    f.namaKelurahan = m_selectedKelurahan;
    f.namaEkosistem = m_selectedEkosistem;
    f.namaTanaman = m_selectedTanaman;
    f.namaBagianSampel = m_selectedBagianSampel;
    // Temperature and humidity are optional: empty or non-numeric text gives no value, not an
    // error.
    f.suhu = parseDecimal(m_suhu->text());
    f.kelembaban = parseDecimal(m_kelembaban->text());
    // Out parameter: one id per selected name, in order. An unknown name gives an empty string, so
    // positions still match.
    targetIds.clear();
    for (const QString &name : m_selectedOPTTargets)
        targetIds << (m_optTargets ? m_optTargets->getOPTTargetIdByName(name).value_or(QString()) : QString());
    return f;
}

void CreateFitDataLapanganController::setOfflineOffer(bool offered, const QString &reason)
{
    set(m_offlineOffered, offered);
    set(m_offlineReason, offered ? reason : QString());
    notify();
}

void CreateFitDataLapanganController::finishSaved(const FitDataLapanganModel &record, bool creating)
{
    // Held as a QPointer, since the signal and the provider update run before navigating and the
    // context may be gone by then.
    QPointer<QWidget> context = m_context;
    if (creating) {
        // Cleared so the next creation sends a fresh id.
        m_newRecordId.clear();
        TLOG << "Navigating to detail screen for new record";
        if (m_records)
            m_records->addRecord(record);
        setSaving(false);
        Q_EMIT saved(record, true);
        if (context) {
            if (Navigator *navigator = Navigator::of(context))
                navigator->replace(FitDataLapanganDetailRoute::build(record));
        }
    } else {
        TLOG << "Updating local provider and popping with result";
        if (m_records)
            m_records->updateLocalRecord(record);
        // Keeps the updated record, so a later save edits this version.
        m_existingRecord = record;
        setSaving(false);
        Q_EMIT saved(record, false);
        if (context) {
            if (Navigator *navigator = Navigator::of(context))
                navigator->pop(QVariant::fromValue(record));
        }
    }
}

QCoro::Task<void> CreateFitDataLapanganController::submit()
{
    // Ignores a submit while one is still saving.
    if (m_isSaving)
        co_return;
    if (!checkReady())
        co_return;
    if (!m_repository) {
        if (m_context)
            SnackBar::show(m_context, QStringLiteral("Error: no field data repository"), SnackBar::Error);
        co_return;
    }

    QPointer<CreateFitDataLapanganController> self(this);
    setSaving(true);
    setOfflineOffer(false);
    FitDataLapanganRepository *repository = m_repository;
    FitDataLapanganLocalStore *store = m_store;
    std::optional<QString> failure;
    // The server gave no answer to the creation of a new record: nothing
    // exists there yet, so the form may keep the record on this device.
    bool unreachable = false;
    // True only across the create call, so a network error during an update or the target save is
    // never offered offline.
    bool creatingRequest = false;
    bool refused = false;
    try {
        QStringList targetIds;
        const FitDataLapanganFields f = buildFields(targetIds);

        const bool creating = !m_existingRecord;
        QString editId = m_existingRecord ? m_existingRecord->id : QString();
        if (isEditingPending() && store) {
            // A record that waits for upload is changed where it waits,
            // unless the synchronisation run has uploaded it meanwhile.
            const QString serverId = co_await store->uploadedServerId(editId);
            if (!self)
                co_return;
            // An empty server id means the record still waits on the device; it is rewritten
            // there, and the server is not asked.
            if (serverId.isEmpty()) {
                TLOG << "Updating record waiting for upload: " << editId;
                const FitDataLapanganModel record = co_await store->savePending(f, targetIds, editId);
                if (!self)
                    co_return;
                TLOG << "Record saved locally. ID: " << record.id;
                finishSaved(record, false);
                co_return;
            }
            // Already uploaded: the server update below goes to the server's id, not the local
            // one.
            editId = serverId;
        }

        FitDataLapanganModel record;
        if (m_existingRecord) {
            TLOG << "Updating existing record ID: " << editId;
            record = co_await repository->updateFitDataLapangan(editId, f);
        } else if (m_pendingRecord) {
            // Created by an earlier attempt whose links failed: complete
            // that record, never create a second sample.
            TLOG << "Completing record created earlier, ID: " << m_pendingRecord->id;
            record = co_await repository->updateFitDataLapangan(m_pendingRecord->id, f);
        } else {
            // The id is kept across attempts, so a retry after an unanswered creation sends the
            // same id. A successful creation and clearForm clear it.
            if (m_newRecordId.isEmpty())
                m_newRecordId = newRecordId();
            TLOG << "Creating new record " << m_newRecordId << "...";
            creatingRequest = true;
            const QString id = m_newRecordId;
            record = co_await repository->createFitDataLapangan(id, f);
            creatingRequest = false;
        }
        // Remembered until the target pests are saved: if saveOPTTargets throws, the next submit
        // takes the m_pendingRecord branch and updates this record.
        if (self && creating)
            m_pendingRecord = record;
        TLOG << "Record saved successfully. Final ID: " << record.id;

        TLOG << "Saving OPT Targets: " << targetIds.join(QStringLiteral(", "));
        co_await repository->saveOPTTargets(record.id, targetIds);
        TLOG << "OPT Targets saved successfully";
        if (!self)
            co_return;
        // Targets saved, so nothing is left to complete.
        m_pendingRecord.reset();
        finishSaved(record, creating);
        co_return;
    } catch (const std::exception &e) {
        failure = errorForDisplay(e);
        refused = StateHolder::isRefusal(e);
        const auto *pb = dynamic_cast<const PocketBaseException *>(&e);
        // Offered offline only when the creation itself got a network error from the PocketBase
        // client.
        unreachable = creatingRequest && pb && pb->isNetworkError();
    }
    // Reached only through the catch, so failure holds a value.
    TLOG << "Error in submit(): " << *failure;
    if (!self)
        co_return;
    // Without a local store the record cannot wait on the device, so the error message is shown
    // instead.
    if (unreachable && store) {
        // Offered in the form instead of the red message: the record can
        // wait on this device for the next synchronisation.
        TLOG << "Server unreachable; offering to save offline";
        // Recorded so that _initializeMasterData treats the server as out of reach.
        ConnectionService::instance().noteServerUnreachable();
        setSaving(false);
        setOfflineOffer(true, *failure);
        co_return;
    }
    // A refusal by the server's rules says in words what was refused.
    if (m_context)
        SnackBar::show(m_context, refused ? *failure : QStringLiteral("Error: ") + *failure, SnackBar::Error);
    setSaving(false);
}

QCoro::Task<void> CreateFitDataLapanganController::saveOffline()
{
    // Only new records are saved offline, and only when a local store exists.
    if (m_isSaving || !m_store || m_existingRecord)
        co_return;
    if (!checkReady())
        co_return;
    QPointer<CreateFitDataLapanganController> self(this);
    setSaving(true);
    FitDataLapanganLocalStore *store = m_store;
    std::optional<QString> failure;
    try {
        QStringList targetIds;
        const FitDataLapanganFields f = buildFields(targetIds);
        // The id a direct attempt sent: if the server stored it after all,
        // the upload finds it there instead of making a second copy.
        if (m_newRecordId.isEmpty())
            m_newRecordId = newRecordId();
        const QString id = m_newRecordId;
        TLOG << "Saving record " << id << " offline...";
        const FitDataLapanganModel record = co_await store->createPending(id, f, targetIds);
        TLOG << "Record saved offline. Local ID: " << record.id;
        if (!self)
            co_return;
        setOfflineOffer(false);
        if (m_context)
            SnackBar::show(m_context,
                           QStringLiteral("Data disimpan offline dan akan diunggah saat sinkronisasi berikutnya"),
                           SnackBar::Success);
        // Finishes like an online creation: the record is added to the provider and the detail
        // screen opens.
        finishSaved(record, true);
        co_return;
    } catch (const std::exception &e) {
        failure = errorForDisplay(e);
    }
    TLOG << "Error in saveOffline(): " << *failure;
    if (!self)
        co_return;
    // Any failure of the local save is shown with an "Error: " prefix, and the form stays open.
    if (m_context)
        SnackBar::show(m_context, QStringLiteral("Error: ") + *failure, SnackBar::Error);
    setSaving(false);
}

void CreateFitDataLapanganController::clearForm()
{
    for (LabeledTextField *field :
         {m_kodeSampel.data(), m_latitude.data(), m_longitude.data(), m_suhu.data(), m_kelembaban.data()}) {
        field->setText(QString());
        field->clearError();
    }
    set(m_selectedProvinsi, QString());
    set(m_selectedProvinsiId, QString());
    set(m_selectedKabupaten, QString());
    set(m_selectedKabupatenId, QString());
    set(m_selectedKecamatan, QString());
    set(m_selectedKecamatanId, QString());
    set(m_selectedKelurahan, QString());
    set(m_selectedKelurahanId, QString());
    set(m_selectedEkosistem, QString());
    set(m_selectedTanaman, QString());
    set(m_selectedBagianSampel, QString());
    set(m_selectedOPTTargets, QStringList());
    set(m_offlineOffered, false);
    set(m_offlineReason, QString());
    // The next submit then creates a new record instead of completing the earlier one.
    if (m_pendingRecord) {
        TLOG << "Form cleared; record " << m_pendingRecord->id << " stays without its target pests";
        m_pendingRecord.reset();
    }
    // The next record is another one.
    m_newRecordId.clear();
    touch();
    notify();
}

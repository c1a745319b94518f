#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "providers/state_holder.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class AdminRegionProvider;
class AuthProvider;
class BagianSampelProvider;
class EkosistemProvider;
class FitDataLapanganProvider;
class FitDataLapanganLocalStore;
class FitDataLapanganRepository;
struct FitDataLapanganFields;
class LabeledTextField;
class LocationService;
class OPTTargetProvider;
class TanamanProvider;

// The form state of the capture screen: one sampling event being created,
// or an existing one being corrected. Created by the screen for its own
// lifetime; the five text fields are made here and placed by the cards.
//
// Shared state holders come from the application root of `context`, the
// field data repository and the location service from the registry (the
// platform's positioning when none is registered).
//
// changed() fires after every change; the screen redraws its cards then.
class CreateFitDataLapanganController : public StateHolder
{
    Q_OBJECT
public:
    CreateFitDataLapanganController(QWidget *context, std::optional<FitDataLapanganModel> existingRecord,
                                    QObject *parent = nullptr);
    ~CreateFitDataLapanganController() override;

    const std::optional<FitDataLapanganModel> &existingRecord() const { return m_existingRecord; }
    bool isEditing() const { return m_existingRecord.has_value(); }

    LabeledTextField *kodeSampelController() const { return m_kodeSampel; }
    LabeledTextField *latitudeController() const { return m_latitude; }
    LabeledTextField *longitudeController() const { return m_longitude; }
    LabeledTextField *suhuController() const { return m_suhu; }
    LabeledTextField *kelembabanController() const { return m_kelembaban; }

    bool isSaving() const { return m_isSaving; }
    bool isGettingLocation() const { return m_isGettingLocation; }
    QString selectedProvinsi() const { return m_selectedProvinsi; }
    QString selectedProvinsiId() const { return m_selectedProvinsiId; }
    QString selectedKabupaten() const { return m_selectedKabupaten; }
    QString selectedKabupatenId() const { return m_selectedKabupatenId; }
    QString selectedKecamatan() const { return m_selectedKecamatan; }
    QString selectedKecamatanId() const { return m_selectedKecamatanId; }
    QString selectedKelurahan() const { return m_selectedKelurahan; }
    QString selectedKelurahanId() const { return m_selectedKelurahanId; }
    QString selectedEkosistem() const { return m_selectedEkosistem; }
    QString selectedTanaman() const { return m_selectedTanaman; }
    QString selectedBagianSampel() const { return m_selectedBagianSampel; }
    QStringList selectedOPTTargets() const { return m_selectedOPTTargets; }

    // A choice of a higher region level clears the levels below it: a
    // village of another regency is never kept.
    void setProvinsi(const QString &name, const QString &id);
    void setKabupaten(const QString &name, const QString &id);
    void setKecamatan(const QString &name, const QString &id);
    void setKelurahan(const QString &name, const QString &id);
    void setEkosistem(const QString &name);
    void setTanaman(const QString &name);
    void setBagianSampel(const QString &name);
    void setOPTTargets(const QStringList &names);

    // Whether the sample card types the code by hand (its rule applies
    // only then).
    void setManualKode(bool manual) { m_manualKode = manual; }
    bool isManualKode() const { return m_manualKode; }

    // Reads the position into the latitude and longitude fields. Never
    // fails: failures are shown in a snack bar, the fields keep their text.
    QCoro::Task<void> getCurrentLocation();
    // Validates and saves. Never fails: failures are shown as
    // "Error: {error}" and the form keeps its content. A second call while
    // one runs does nothing.
    QCoro::Task<void> submit();
    void clearForm();

    // A new record could not be saved because the server was out of reach
    // (no answer at all, not a refusal): the form offers "Simpan offline".
    bool isOfflineOffered() const { return m_offlineOffered; }
    QString offlineReason() const { return m_offlineReason; }
    // Validates like submit() and writes the record with its target-pest
    // links into the local database, to be uploaded by the next
    // synchronisation run; then opens its detail screen. Never fails:
    // failures are shown as "Error: {error}".
    QCoro::Task<void> saveOffline();
    // Whether the record being edited waits for upload (it is then saved
    // locally again).
    bool isEditingPending() const { return m_existingRecord && !m_existingRecord->isSynced; }

    // After the first frame: master data, and for an edit the record's
    // names, target pests and region lists. Called by the screen once it
    // is shown; safe to call once only.
    void start();
    // The start-up loads have finished.
    bool hasStarted() const { return m_startFinished; }

    // The created record whose target-pest links could not be stored yet;
    // the next submit completes it instead of creating another one.
    const std::optional<FitDataLapanganModel> &pendingRecord() const { return m_pendingRecord; }

    // The field rules; an empty text means valid.
    static QString validateLatitude(const QString &text);
    static QString validateLongitude(const QString &text);
    static QString validateKode(const QString &text);
    // "Exception: " stripped, the server's field messages appended.
    static QString errorForDisplay(const std::exception &e);

Q_SIGNALS:
    // After a successful save (the screen has been left by then when it was
    // in a navigator).
    void saved(const FitDataLapanganModel &record, bool created);

private:
    QCoro::Task<void> _initializeMasterData();
    void _initFromExisting();
    void _lookUpMasterNames(bool keepRecordNames);
    QCoro::Task<void> _loadExistingOPTTargets();
    QCoro::Task<void> _initializeAdminRegionsForEdit();
    QCoro::Task<void> runStart();
    bool validateForm();
    // Form checks of submit() steps 1 and 2; false when the form is not ready.
    bool checkReady();
    FitDataLapanganFields buildFields(QStringList &targetIds) const;
    void setOfflineOffer(bool offered, const QString &reason = {});
    void finishSaved(const FitDataLapanganModel &record, bool creating);
    void setSaving(bool saving);
    void setGettingLocation(bool getting);
    LabeledTextField *makeField(const QString &name, const QString &label, const QString &hint);

    QPointer<QWidget> m_context;
    std::optional<FitDataLapanganModel> m_existingRecord;
    std::optional<FitDataLapanganModel> m_pendingRecord;
    // The id of the new record, made at its first save attempt and sent
    // with every attempt until one succeeds (also by "Simpan offline"): an
    // attempt whose answer was lost cannot leave a second copy behind.
    QString m_newRecordId;

    QPointer<AuthProvider> m_auth;
    QPointer<AdminRegionProvider> m_regions;
    QPointer<EkosistemProvider> m_ekosistem;
    QPointer<TanamanProvider> m_tanaman;
    QPointer<BagianSampelProvider> m_bagianSampel;
    QPointer<OPTTargetProvider> m_optTargets;
    QPointer<FitDataLapanganProvider> m_records;
    FitDataLapanganRepository *m_repository = nullptr;
    FitDataLapanganLocalStore *m_store = nullptr;
    bool m_offlineOffered = false;
    QString m_offlineReason;
    LocationService *m_location = nullptr;

    QPointer<LabeledTextField> m_kodeSampel;
    QPointer<LabeledTextField> m_latitude;
    QPointer<LabeledTextField> m_longitude;
    QPointer<LabeledTextField> m_suhu;
    QPointer<LabeledTextField> m_kelembaban;

    bool m_isSaving = false;
    bool m_isGettingLocation = false;
    bool m_manualKode = false;
    bool m_started = false;
    bool m_startFinished = false;
    QString m_selectedProvinsi, m_selectedProvinsiId;
    QString m_selectedKabupaten, m_selectedKabupatenId;
    QString m_selectedKecamatan, m_selectedKecamatanId;
    QString m_selectedKelurahan, m_selectedKelurahanId;
    QString m_selectedEkosistem;
    QString m_selectedTanaman;
    QString m_selectedBagianSampel;
    QStringList m_selectedOPTTargets;
};

#pragma once

#include "data/models/fit_data_lapangan_model.h"

#include <QWidget>

#include <optional>

class CreateFitDataActionButtons;
class CreateFitDataAdminRegionCard;
class CreateFitDataEnvironmentalCard;
class CreateFitDataLapanganController;
class CreateFitDataLocationCard;
class CreateFitDataSampleCard;
class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SyncButtonWidget;

// The capture form: "Formulir Data" for a new sampling event, "Edit Sample
// Data" for an existing one. Pushed onto a navigator (the desktop page
// area); "Kembali" closes it without a result. Top to bottom: the master
// data refresh, the sample, location, region and environment cards, and
// "Clear" / "SIMPAN".
//
// Saving a new record replaces this screen by the record's detail screen;
// saving an edit pops it with the saved record (a FitDataLapanganModel in
// the QVariant). A failed save keeps everything typed.
//
// Build it with the navigator it goes into as its parent: a styled tree
// that moves to another parent is styled again.
//
// When saving a new record finds the server out of reach, a box above
// "SIMPAN" offers "Simpan offline": the record waits on this device and goes
// up with the next synchronisation.
//
// Object names: "createFitDataLapanganScreen", "captureBack",
// "captureOfflineOffer", "saveOffline", "captureLocalCopyNote", and those of
// the cards.
class CreateFitDataLapanganScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxContentWidth = 1240;
    static constexpr int TwoColumnWidth = 960;

    explicit CreateFitDataLapanganScreen(std::optional<FitDataLapanganModel> record = std::nullopt,
                                         QWidget *parent = nullptr);

    CreateFitDataLapanganController *controller() const { return m_controller; }
    CreateFitDataSampleCard *sampleCard() const { return m_sampleCard; }
    CreateFitDataLocationCard *locationCard() const { return m_locationCard; }
    // The region and environment cards and the action row exist from the
    // second turn of the event loop after construction on.
    CreateFitDataAdminRegionCard *adminRegionCard() const { return m_adminCard; }
    CreateFitDataEnvironmentalCard *environmentalCard() const { return m_environmentCard; }
    CreateFitDataActionButtons *actionButtons() const { return m_actions; }
    SyncButtonWidget *syncButton() const { return m_sync; }
    // The offer to keep a new record on this device when the server was out
    // of reach ("captureOfflineOffer", button "saveOffline"); hidden unless
    // the controller offers it.
    QFrame *offlineOffer() const { return m_offlineOffer; }
    // One quiet line under the master data refresh ("captureLocalCopyNote"),
    // shown while a list of the form comes from the local copy because the
    // server gave no answer.
    QLabel *localCopyNote() const { return m_localCopyNote; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildRightColumn();
    void refresh();
    void refreshLocalCopyNote();

    CreateFitDataLapanganController *m_controller = nullptr;
    SyncButtonWidget *m_sync = nullptr;
    CreateFitDataSampleCard *m_sampleCard = nullptr;
    CreateFitDataLocationCard *m_locationCard = nullptr;
    CreateFitDataAdminRegionCard *m_adminCard = nullptr;
    CreateFitDataEnvironmentalCard *m_environmentCard = nullptr;
    CreateFitDataActionButtons *m_actions = nullptr;
    QFrame *m_offlineOffer = nullptr;
    QLabel *m_localCopyNote = nullptr;
    QLabel *m_offlineReason = nullptr;
    QPushButton *m_saveOffline = nullptr;
    QBoxLayout *m_columns = nullptr;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_right = nullptr;
    QWidget *m_form = nullptr;
    class QScrollArea *m_scroll = nullptr;
    bool m_started = false;
};

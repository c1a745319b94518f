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
// Object names: "createFitDataLapanganScreen", "captureBack", and those of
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
    CreateFitDataAdminRegionCard *adminRegionCard() const { return m_adminCard; }
    CreateFitDataEnvironmentalCard *environmentalCard() const { return m_environmentCard; }
    CreateFitDataActionButtons *actionButtons() const { return m_actions; }
    SyncButtonWidget *syncButton() const { return m_sync; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    CreateFitDataLapanganController *m_controller = nullptr;
    SyncButtonWidget *m_sync = nullptr;
    CreateFitDataSampleCard *m_sampleCard = nullptr;
    CreateFitDataLocationCard *m_locationCard = nullptr;
    CreateFitDataAdminRegionCard *m_adminCard = nullptr;
    CreateFitDataEnvironmentalCard *m_environmentCard = nullptr;
    CreateFitDataActionButtons *m_actions = nullptr;
    QBoxLayout *m_columns = nullptr;
    bool m_started = false;
};

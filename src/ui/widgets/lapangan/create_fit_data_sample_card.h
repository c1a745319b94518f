#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "ui/widgets/common/app_card.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class FitDataLapanganProvider;
class LabeledTextField;
class QLabel;
class QStackedWidget;
class ToggleSwitch;

// "Info Sampel": the field sample code, generated from the date, the
// regency and the plant ("Auto Generate" on), or typed by hand (off).
//
// Generated codes have the form DDMMYYYY-KAB-TAN-NNN, NNN one more than the
// highest number among the loaded field records with the same prefix.
//
// Object names: "sampleCard", "autoGenerateSwitch", "autoKodeBox",
// "autoKodeValue", "autoKodeFormat", and the code field given to it.
class CreateFitDataSampleCard : public AppCard
{
    Q_OBJECT
public:
    // `kodeField` is the form's code field (its rule is set by the form);
    // `records` the loaded field records the sequence counts.
    CreateFitDataSampleCard(LabeledTextField *kodeField, FitDataLapanganProvider *records, bool autoGenerate,
                            QWidget *parent = nullptr);

    bool autoGenerate() const { return m_autoGenerate; }
    void setAutoGenerate(bool on);
    // The regency and plant names of the form; a change regenerates the
    // code while "Auto Generate" is on.
    void update(const QString &kabupaten, const QString &tanaman);
    // Called when the mode changes (true: typed by hand).
    void setOnManualChanged(std::function<void(bool)> callback) { m_onManualChanged = std::move(callback); }

    QString shownCode() const;

    // The pieces of the code.
    static QString _getKabupatenInitial(const QString &name);
    static QString _getTanamanCode(const QString &name);
    static QString _getCurrentDate(const QDate &date);
    // The whole code for `date`; empty when the regency or the plant is
    // empty. Codes of `loaded` that do not end in a number after at least
    // four parts are ignored.
    static QString generateSampleCode(const QString &kabupaten, const QString &tanaman, const QDate &date,
                                      const QList<FitDataLapanganModel> &loaded);

    void _generateSampleCode();

private:
    void refreshMode();

    QPointer<LabeledTextField> m_field;
    QPointer<FitDataLapanganProvider> m_records;
    ToggleSwitch *m_switch = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_autoValue = nullptr;
    QLabel *m_autoFormat = nullptr;
    bool m_autoGenerate = true;
    bool m_firstUpdate = true;
    QString m_kabupaten;
    QString m_tanaman;
    std::function<void(bool)> m_onManualChanged;
};

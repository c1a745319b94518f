#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;

// The year, regional and UPT filters of the field record pages: three
// rounded drop-downs. "Tahun" offers 2026 to 2028; "Regional" starts with
// "Semua Regional" (no filter), "UPT" with "Semua UPT" and stays disabled
// while no regional is chosen. Options come from the local tables, or the
// server when those are empty (RegionFilterOptions); failures are only
// logged ("{logPrefix}: ERROR loading regional data: {error}").
//
// A choice by the user changes the selection and emits filtersChanged();
// choosing a regional clears the UPT and its options first.
//
// Object names: "filterYear", "filterRegional", "filterUpt".
class SamplingFilterBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ResetYear = 2026;

    explicit SamplingFilterBar(QString logPrefix, QWidget *parent = nullptr);

    // Takes a selection (from the state holder) without emitting anything.
    void setSelection(std::optional<int> year, std::optional<QString> regional, std::optional<QString> upt);
    std::optional<int> selectedYear() const { return m_year; }
    std::optional<QString> selectedRegional() const { return m_regional; }
    std::optional<QString> selectedUpt() const { return m_upt; }

    const QList<QVariantMap> &regionalOptions() const { return m_regionals; }
    const QList<QVariantMap> &uptOptions() const { return m_upts; }

    QComboBox *yearBox() const { return m_yearBox; }
    QComboBox *regionalBox() const { return m_regionalBox; }
    QComboBox *uptBox() const { return m_uptBox; }

    // Year back to 2026, no regional and no UPT; `clearUptOptions` also
    // empties the UPT list. Emits filtersChanged().
    void reset(bool clearUptOptions);

    QCoro::Task<void> _loadFilterData();
    QCoro::Task<void> _loadUptData(QString regionalId);

Q_SIGNALS:
    void filtersChanged();
    // The options were replaced (after a load).
    void optionsChanged();

private:
    void fillYears();
    void fillRegionals();
    void fillUpts();
    void onYearChosen(int index);
    void onRegionalChosen(int index);
    void onUptChosen(int index);

    QString m_logPrefix;
    std::optional<int> m_year;
    std::optional<QString> m_regional;
    std::optional<QString> m_upt;
    QList<QVariantMap> m_regionals;
    QList<QVariantMap> m_upts;
    quint64 m_uptGeneration = 0;
    QComboBox *m_yearBox;
    QComboBox *m_regionalBox;
    QComboBox *m_uptBox;
};

/*
 * Holds the year, regional and UPT filter selection in optional members and mirrors it into three
 * combo boxes. The fill methods rebuild or reselect their box under a QSignalBlocker, so
 * programmatic updates send no combo signals. activated fires only on user choices, so only those,
 * plus reset(), emit filtersChanged. Options arrive through _loadFilterData (regionals, then the
 * UPTs of a selected regional) and _loadUptData. A generation counter lets only the newest UPT
 * request store its answer.
 */
#include "ui/widgets/lapangan/sampling_filter_bar.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "data/database_service.h"
#include "data/region_filter_options.h"
#include "data/repositories/error_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace
{

// %1 is the minimum width, filled in for each box by box().
const QString kBox =
    QStringLiteral("QComboBox { background: #F5F5F5; color: #1B1B1B; border: 1px solid #E0E0E0; border-radius: 10px;"
                   " padding: 7px 12px; min-width: %1px; }"
                   "QComboBox:disabled { background: #EEEEEE; color: #9E9E9E; }");

// The hint serves as both placeholder and accessible name. The placeholder shows while no item is
// current, at index -1.
QComboBox *box(const QString &name, const QString &hint, int minWidth, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setPlaceholderText(hint);
    combo->setAccessibleName(hint);
    combo->setStyleSheet(kBox.arg(minWidth));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// An invalid value selects index 0, the "Semua ..." entry. A value missing from the list gets -1
// from findData, which leaves the placeholder showing.
void selectValue(QComboBox *combo, const QVariant &value)
{
    const int index = value.isValid() ? combo->findData(value) : 0;
    combo->setCurrentIndex(index);
}

} // namespace

SamplingFilterBar::SamplingFilterBar(QString logPrefix, QWidget *parent)
    : QWidget(parent), m_logPrefix(std::move(logPrefix))
{
    setObjectName(QStringLiteral("samplingFilterBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_yearBox = box(QStringLiteral("filterYear"), QStringLiteral("Tahun"), 70, this);
    m_regionalBox = box(QStringLiteral("filterRegional"), QStringLiteral("Regional"), 140, this);
    m_uptBox = box(QStringLiteral("filterUpt"), QStringLiteral("UPT"), 140, this);
    row->addWidget(m_yearBox);
    row->addWidget(m_regionalBox);
    row->addWidget(m_uptBox);
    // Filled before the connections are made. The selection is still empty here, so year shows its
    // placeholder and the other two boxes select their "Semua" entries.
    fillYears();
    fillRegionals();
    fillUpts();
    connect(m_yearBox, &QComboBox::activated, this, &SamplingFilterBar::onYearChosen);
    connect(m_regionalBox, &QComboBox::activated, this, &SamplingFilterBar::onRegionalChosen);
    connect(m_uptBox, &QComboBox::activated, this, &SamplingFilterBar::onUptChosen);
}

// Replaces the whole selection and reselects the boxes without emitting anything. The option lists
// are kept, so an id not yet in them shows the placeholder until a load fills the box again and
// selects it.
void SamplingFilterBar::setSelection(std::optional<int> year, std::optional<QString> regional,
                                     std::optional<QString> upt)
{
    m_year = year;
    m_regional = std::move(regional);
    m_upt = std::move(upt);
    fillYears();
    fillRegionals();
    fillUpts();
}

void SamplingFilterBar::fillYears()
{
    const QSignalBlocker blocker(m_yearBox);
    // Years are added only once; later calls only reselect. For example, m_year 2027 selects index
    // 1, and no year gives -1 with the "Tahun" placeholder.
    if (m_yearBox->count() == 0) {
        for (int year : {2026, 2027, 2028})
            m_yearBox->addItem(QString::number(year), year);
    }
    m_yearBox->setCurrentIndex(m_year ? m_yearBox->findData(*m_year) : -1);
}

void SamplingFilterBar::fillRegionals()
{
    const QSignalBlocker blocker(m_regionalBox);
    // Rebuilt from m_regionals on every call. The first item carries invalid data and stands for
    // no filter.
    m_regionalBox->clear();
    m_regionalBox->addItem(QStringLiteral("Semua Regional"), QVariant());
    for (const QVariantMap &option : m_regionals)
        m_regionalBox->addItem(RegionFilterOptions::label(option, QStringLiteral("Unknown Regional")),
                               option.value(QStringLiteral("id")).toString());
    selectValue(m_regionalBox, m_regional ? QVariant(*m_regional) : QVariant());
}

void SamplingFilterBar::fillUpts()
{
    const QSignalBlocker blocker(m_uptBox);
    m_uptBox->clear();
    m_uptBox->addItem(QStringLiteral("Semua UPT"), QVariant());
    for (const QVariantMap &option : m_upts)
        m_uptBox->addItem(RegionFilterOptions::label(option, QStringLiteral("Unknown UPT")),
                          option.value(QStringLiteral("id")).toString());
    selectValue(m_uptBox, m_upt ? QVariant(*m_upt) : QVariant());
    // Enabled only while a regional is selected, whatever m_upt holds.
    m_uptBox->setEnabled(m_regional.has_value());
}

void SamplingFilterBar::onYearChosen(int index)
{
    const QVariant value = m_yearBox->itemData(index);
    m_year = value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt;
    Q_EMIT filtersChanged();
}

void SamplingFilterBar::onRegionalChosen(int index)
{
    const QVariant value = m_regionalBox->itemData(index);
    m_regional = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    // The UPT state is cleared and the generation raised before anything else, so an answer still
    // pending for the previous regional is discarded.
    m_upt.reset();
    m_upts.clear();
    ++m_uptGeneration;
    fillUpts();
    // Not awaited here: filtersChanged goes out at once, and the UPT options follow later with
    // optionsChanged.
    if (m_regional)
        _loadUptData(*m_regional);
    Q_EMIT filtersChanged();
}

void SamplingFilterBar::onUptChosen(int index)
{
    const QVariant value = m_uptBox->itemData(index);
    m_upt = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    Q_EMIT filtersChanged();
}

// With clearUptOptions false the old UPT list is kept, but the box is disabled because no regional
// is left selected.
void SamplingFilterBar::reset(bool clearUptOptions)
{
    m_year = ResetYear;
    m_regional.reset();
    m_upt.reset();
    if (clearUptOptions) {
        m_upts.clear();
        ++m_uptGeneration;
    }
    fillYears();
    fillRegionals();
    fillUpts();
    Q_EMIT filtersChanged();
}

QCoro::Task<void> SamplingFilterBar::_loadFilterData()
{
    // The widget can be destroyed while the coroutine is suspended, so self is checked after each
    // await before any member is touched.
    QPointer<SamplingFilterBar> self(this);
    QString failure;
    try {
        DatabaseService &store = sl.get<DatabaseService>();
        PocketBaseService &service = sl.get<PocketBaseService>();
        const QList<QVariantMap> rows = co_await RegionFilterOptions::regionals(store, service);
        if (!self)
            co_return;
        m_regionals = rows;
        fillRegionals();
        Q_EMIT optionsChanged();
    } catch (const std::exception &e) {
        // The failure is only recorded here. It is logged after the try block, and no exception
        // leaves the coroutine.
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        TLOG << m_logPrefix << ": ERROR loading regional data: " << failure;
        co_return;
    }
    // When a regional is already selected, for example through setSelection, its UPTs are loaded
    // once the regionals have arrived.
    if (m_regional)
        co_await _loadUptData(*m_regional);
}

QCoro::Task<void> SamplingFilterBar::_loadUptData(QString regionalId)
{
    QPointer<SamplingFilterBar> self(this);
    // For example, choosing regional A and then B starts two loads, and B's load raises the
    // counter past A's value. A's answer then sees a mismatch and is dropped.
    const quint64 generation = ++m_uptGeneration;
    QString failure;
    try {
        DatabaseService &store = sl.get<DatabaseService>();
        PocketBaseService &service = sl.get<PocketBaseService>();
        const QList<QVariantMap> rows = co_await RegionFilterOptions::upts(store, service, regionalId);
        // A newer choice of regional wins over this answer.
        if (!self || generation != m_uptGeneration)
            co_return;
        m_upts = rows;
        fillUpts();
        Q_EMIT optionsChanged();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // Only logged. The UPT list keeps whatever it held before.
    if (self && !failure.isEmpty())
        TLOG << m_logPrefix << ": ERROR loading UPT data: " << failure;
}

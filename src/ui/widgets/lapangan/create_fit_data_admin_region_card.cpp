/*
 * Shows the four nested region levels as drop-downs filled from the region holder, and keeps each
 * selection in step with the names the form holds. The holder's changed signal and update() both
 * lead to refreshLists. It reloads a level only when that level's list signature changed, and then
 * reselects the held name. A user choice goes through choose, which reports the entry's name and
 * id and then asks the holder for the next level's list, so the lower lists follow the upper
 * choice.
 */
#include "ui/widgets/lapangan/create_fit_data_admin_region_card.h"

#include "providers/admin_region_provider.h"
#include "ui/widgets/common/dropdown_field.h"

#include <QComboBox>
#include <QGridLayout>

namespace
{

template <typename List> QList<DropdownField::Item> itemsOf(const List &list)
{
    // Each entry's name becomes the shown text and its id becomes the value.
    QList<DropdownField::Item> items;
    items.reserve(list.size());
    for (const auto &entry : list)
        items.append({entry.name, entry.id});
    return items;
}

// Enough to tell a new list from the one shown.
template <typename List> QString signatureOf(const List &list)
{
    // The signature is the count plus the first and last ids: three entries with ids 11 to 13 give
    // "3|11|13", and an empty list gives "0".
    if (list.isEmpty())
        return QStringLiteral("0");
    return QStringLiteral("%1|%2|%3").arg(list.size()).arg(list.first().id, list.last().id);
}

} // namespace

CreateFitDataAdminRegionCard::CreateFitDataAdminRegionCard(AdminRegionProvider *regions, Callback onProvinsi,
                                                           Callback onKabupaten, Callback onKecamatan,
                                                           Callback onKelurahan, QWidget *parent)
    : AppCard(QStringLiteral("Wilayah Administrasi"), parent),
      m_regions(regions), m_callbacks{std::move(onProvinsi), std::move(onKabupaten), std::move(onKecamatan),
                                      std::move(onKelurahan)}
{
    setObjectName(QStringLiteral("adminRegionCard"));
    static const char *labels[] = {"Provinsi", "Kabupaten", "Kecamatan", "Kelurahan"};
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    for (int level = 0; level < 4; ++level) {
        const QString label = QString::fromLatin1(labels[level]);
        auto *dropdown = new DropdownField(label, QStringLiteral("Select ") + label, this);
        dropdown->setObjectName(QStringLiteral("dropdown") + label);
        // activated fires only on a user's choice, so the selections that refreshLists sets do not
        // call choose again.
        connect(dropdown->comboBox(), &QComboBox::activated, this, [this, level](int index) { choose(level, index); });
        m_dropdowns[level] = dropdown;
        // The drop-downs go two per row: level 2 (Kecamatan) lands at row 1, column 0.
        grid->addWidget(dropdown, level / 2, level % 2);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    contentLayout()->addLayout(grid);
    if (m_regions)
        connect(m_regions, &AdminRegionProvider::changed, this, &CreateFitDataAdminRegionCard::refreshLists);
    refreshLists();
}

void CreateFitDataAdminRegionCard::update(const QString &provinsi, const QString &kabupaten, const QString &kecamatan,
                                          const QString &kelurahan)
{
    m_names[0] = provinsi;
    m_names[1] = kabupaten;
    m_names[2] = kecamatan;
    m_names[3] = kelurahan;
    refreshLists();
}

void CreateFitDataAdminRegionCard::refreshLists()
{
    if (!m_regions)
        return;
    const bool loading[4] = {m_regions->isLoadingProvinsi(), m_regions->isLoadingKabupaten(),
                             m_regions->isLoadingKecamatan(), m_regions->isLoadingKelurahan()};
    const QString signatures[4] = {signatureOf(m_regions->provinsiList()), signatureOf(m_regions->kabupatenList()),
                                   signatureOf(m_regions->kecamatanList()), signatureOf(m_regions->kelurahanList())};
    for (int level = 0; level < 4; ++level) {
        DropdownField *dropdown = m_dropdowns[level];
        // A loading level shows its loading state and leaves its selection untouched until the
        // list arrives.
        if (loading[level]) {
            dropdown->setLoading();
            continue;
        }
        if (signatures[level] != m_signatures[level]) {
            m_signatures[level] = signatures[level];
            switch (level) {
            case 0:
                dropdown->setItems(itemsOf(m_regions->provinsiList()));
                break;
            case 1:
                dropdown->setItems(itemsOf(m_regions->kabupatenList()));
                break;
            case 2:
                dropdown->setItems(itemsOf(m_regions->kecamatanList()));
                break;
            default:
                dropdown->setItems(itemsOf(m_regions->kelurahanList()));
                break;
            }
        } else if (dropdown->state() != DropdownField::State::Ready) {
            // When the list is unchanged but the drop-down has left its ready state, setting its
            // own items again brings it back.
            dropdown->setItems(dropdown->items());
        }
        // The first entry with the held name, or nothing.
        QVariant value;
        for (const DropdownField::Item &item : dropdown->items()) {
            if (item.text == m_names[level]) {
                value = item.value;
                break;
            }
        }
        // An empty held name, or one missing from the list, clears the selection; a matching value
        // is set only when it differs from the current one.
        if (!value.isValid() || m_names[level].isEmpty())
            dropdown->clearSelection();
        else if (dropdown->currentValue() != value)
            dropdown->setCurrentValue(value);
    }
}

void CreateFitDataAdminRegionCard::choose(int level, int index)
{
    DropdownField *dropdown = m_dropdowns[level];
    const QList<DropdownField::Item> items = dropdown->items();
    // An index outside the list, such as -1, is ignored.
    if (index < 0 || index >= items.size())
        return;
    const QString name = items[index].text;
    const QString id = items[index].value.toString();
    // The callback may destroy this card or the holder, so a local guard is taken first and only
    // that guard is used afterwards.
    QPointer<AdminRegionProvider> regions = m_regions;
    if (m_callbacks[level])
        m_callbacks[level](name, id);
    if (!regions)
        return;
    // Not awaited: the holder reports through its own state.
    if (level == 0)
        regions->fetchKabupaten(id);
    else if (level == 1)
        regions->fetchKecamatan(id);
    else if (level == 2)
        regions->fetchKelurahan(id);
}

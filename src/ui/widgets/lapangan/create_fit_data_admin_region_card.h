#pragma once

#include "ui/widgets/common/app_card.h"

#include <QPointer>
#include <QString>

#include <functional>

class AdminRegionProvider;
class DropdownField;

// "Wilayah Administrasi": province, regency, district and village, each
// listing the level the region state holder holds. Choosing an entry
// reports (name, id) and asks for the next level's list; a level that is
// loading cannot be opened.
//
// Object names: "adminRegionCard", "dropdownProvinsi", "dropdownKabupaten",
// "dropdownKecamatan", "dropdownKelurahan".
class CreateFitDataAdminRegionCard : public AppCard
{
    Q_OBJECT
public:
    using Callback = std::function<void(const QString &name, const QString &id)>;

    CreateFitDataAdminRegionCard(AdminRegionProvider *regions, Callback onProvinsi, Callback onKabupaten,
                                 Callback onKecamatan, Callback onKelurahan, QWidget *parent = nullptr);

    // The names the form holds; each drop-down selects the first entry of
    // that name, or nothing.
    void update(const QString &provinsi, const QString &kabupaten, const QString &kecamatan, const QString &kelurahan);

    DropdownField *dropdown(int level) const { return m_dropdowns[level]; }

private:
    void choose(int level, int index);
    void refreshLists();

    QPointer<AdminRegionProvider> m_regions;
    Callback m_callbacks[4];
    DropdownField *m_dropdowns[4] = {};
    QString m_signatures[4];
    QString m_names[4];
};

#pragma once

#include "ui/desktop/pages/master_data_desktop_page.h"

#include "models/tanaman_model.h"

#include <QList>
#include <QPointer>

class TanamanProvider;

// "Data Inang": the host plants of TanamanProvider, with a detail panel, a
// form dialog ("Tambah Data Inang" / "Edit Data Inang") and deletion.
//
// Object names (besides those of MasterDataDesktopPage): "tanamanPage"; in
// the form "fieldNamaUmum", "fieldNamaIlmiah", "fieldStatusAsal" and
// "yearChip_{year}"; in the detail panel "tanamanDetail".
class TanamanDesktopPage : public MasterDataDesktopPage
{
    Q_OBJECT
public:
    explicit TanamanDesktopPage(QWidget *parent = nullptr);

    // The detail panel's content for one plant.
    static QWidget *buildDetail(const TanamanModel &tanaman);
    // The form for a new plant (null) or an existing one.
    void openForm(const TanamanModel *tanaman);

protected:
    int listSize() const override;
    int takeRows() override;
    QCoro::Task<void> reload() override;
    void openCreate() override { openForm(nullptr); }
    void onAction(int row, const QString &key) override;

private:
    QPointer<TanamanProvider> m_provider;
    QList<TanamanModel> m_rows;
};

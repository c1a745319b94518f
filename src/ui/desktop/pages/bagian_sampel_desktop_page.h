#pragma once

#include "ui/desktop/pages/master_data_desktop_page.h"

#include "models/bagian_sampel_model.h"

#include <QList>
#include <QPointer>

class BagianSampelProvider;

// "Data Bagian Sampel": the sample parts of BagianSampelProvider, with a
// form dialog ("Tambah Bagian Sampel" / "Edit Bagian Sampel") and deletion.
//
// Object names: "bagianSampelPage"; in the form "fieldNamaBagianSampel".
class BagianSampelDesktopPage : public MasterDataDesktopPage
{
    Q_OBJECT
public:
    explicit BagianSampelDesktopPage(QWidget *parent = nullptr);

    void openForm(const BagianSampelModel *bagian);

protected:
    int listSize() const override;
    int takeRows() override;
    QCoro::Task<void> reload() override;
    void openCreate() override { openForm(nullptr); }
    void onAction(int row, const QString &key) override;
    void onRowActivated(int) override {}

private:
    QPointer<BagianSampelProvider> m_provider;
    QList<BagianSampelModel> m_rows;
};

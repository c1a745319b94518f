#pragma once

#include "ui/desktop/pages/master_data_desktop_page.h"

#include "models/opt_target_model.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class OPTTargetProvider;
class QPushButton;

// "Data OPT Target": the target pests of OPTTargetProvider, filtered by
// organism group with a row of chips ("Semua" and the seven groups), with a
// form dialog ("Tambah OPT Target" / "Edit OPT Target") and deletion.
//
// Object names: "optTargetPage", "categoryChip_Semua", "categoryChip_{group}";
// in the form "fieldNamaOptTarget", "fieldGolongan".
class OptTargetDesktopPage : public MasterDataDesktopPage
{
    Q_OBJECT
public:
    // The organism groups, in the order offered.
    static const QStringList &categories();

    explicit OptTargetDesktopPage(QWidget *parent = nullptr);

    // The chosen group; empty: "Semua".
    QString selectedCategory() const { return m_category; }
    void setSelectedCategory(const QString &category);
    void openForm(const OPTTargetModel *opt);

protected:
    int listSize() const override;
    int takeRows() override;
    QCoro::Task<void> reload() override;
    void openCreate() override { openForm(nullptr); }
    void onAction(int row, const QString &key) override;
    void onRowActivated(int) override {}

private:
    QPointer<OPTTargetProvider> m_provider;
    QString m_category;
    QList<OPTTargetModel> m_rows; // after the category filter
    QList<QPushButton *> m_chips;
};

#pragma once

#include "data/models/lab_list_item_model.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>

// The rows of the lab work list: one target pest of one field sample per
// row, with the columns "Id Sampel", "Kabupaten", "Tanggal", "Target OPTK",
// "Nama OPT/K", "Hasil Analisa" and "Aksi". The action column reads
// "Input Hasil" for a row without a result when the signed-in account may
// enter results (setCanEnterResults(), from Permissions), nothing for such a
// row otherwise, and "Detail" for a row with a result.
class LabListTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { IdSampel, Kabupaten, Tanggal, TargetOptk, NamaOptk, HasilAnalisa, Aksi, ColumnCount };
    // The whole LabListItemModel of a row (QVariant of the item's index).
    static constexpr int ItemRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    static const QStringList &columns();
    // The items whose `golongan_optk` equals `category` exactly; all of them
    // for "Semua".
    static QList<LabListItemModel> filtered(const QList<LabListItemModel> &items, const QString &category);

    // Whether the row's result is verified. The server stores the status as
    // "Verified"; any letter case counts.
    static bool isVerified(const LabListItemModel &item);

    // Shows `items`. When they begin with the rows already shown (a page
    // was appended) only the new rows are inserted, so the view keeps its
    // place and lays out only those; a list equal to the shown one changes
    // nothing.
    void setItems(QList<LabListItemModel> items);
    // Whether rows without a result offer "Input Hasil"; false until set.
    void setCanEnterResults(bool can);
    bool canEnterResults() const { return m_canEnterResults; }
    // The row offers an action: "Detail" for a result, "Input Hasil" when
    // results may be entered.
    bool offersAction(int row) const;
    const QList<LabListItemModel> &items() const { return m_items; }
    const LabListItemModel &item(int row) const { return m_items.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<LabListItemModel> m_items;
    bool m_canEnterResults = false;
};

// Draws the action column of the lab work list as buttons: "Input Hasil"
// (dark teal, plus sign) for a row without a result (nothing when the model
// offers none); for a row with one
// either the text button "Detail" (blue-grey, eye) or, in the compact form
// of the desktop page, a green verified mark when verified and an eye.
class LabActionDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    LabActionDelegate(bool compact, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_compact;
};

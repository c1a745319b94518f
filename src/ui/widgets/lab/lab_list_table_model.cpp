/*
 * Supplies the lab result list as a table and paints its action column. LabListTableModel holds
 * the rows, turns each into per-column text, and picks the action label from whether the row has a
 * result and whether entering results is allowed. LabActionDelegate does not read the rows. It
 * reads the Aksi cell's display and tooltip text back from the model and draws either a coloured
 * pill or, in compact mode, bare icons.
 */
#include "ui/widgets/lab/lab_list_table_model.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace
{

// Fill colours of the action pill: teal for "Input Hasil", blue-grey for "Detail" and the compact
// eye icon.
const QColor kTeal(0x00, 0x4D, 0x40);
const QColor kBlueGrey(0x60, 0x7D, 0x8B);

} // namespace

const QStringList &LabListTableModel::columns()
{
    static const QStringList list{QStringLiteral("Id Sampel"),  QStringLiteral("Kabupaten"),
                                  QStringLiteral("Tanggal"),    QStringLiteral("Target OPTK"),
                                  QStringLiteral("Nama OPT/K"), QStringLiteral("Hasil Analisa"),
                                  QStringLiteral("Aksi")};
    return list;
}

// "Semua" returns the list unchanged. Any other category keeps only items whose golonganOptk
// matches it exactly and case-sensitively, so items without one are dropped.
QList<LabListItemModel> LabListTableModel::filtered(const QList<LabListItemModel> &items, const QString &category)
{
    if (category == QLatin1String("Semua"))
        return items;
    QList<LabListItemModel> out;
    for (const LabListItemModel &item : items) {
        if (item.golonganOptk && *item.golonganOptk == category)
            out.append(item);
    }
    return out;
}

bool LabListTableModel::isVerified(const LabListItemModel &item)
{
    // The comparison ignores case, and a missing status counts as not verified.
    return item.statusVerifikasi && item.statusVerifikasi->compare(QLatin1String("verified"), Qt::CaseInsensitive) == 0;
}

namespace
{

// Only these fields are compared, so a row whose other fields changed still counts as the same and
// sends no update signal.
bool sameRow(const LabListItemModel &a, const LabListItemModel &b)
{
    return a.id == b.id && a.idLab == b.idLab && a.statusVerifikasi == b.statusVerifikasi &&
           a.golonganOptk == b.golonganOptk && a.namaOptk == b.namaOptk;
}

} // namespace

void LabListTableModel::setItems(QList<LabListItemModel> items)
{
    qsizetype common = 0;
    // Counts the leading rows that are unchanged between the old and new lists.
    while (common < m_items.size() && common < items.size() && sameRow(m_items.at(common), items.at(common)))
        ++common;
    if (common == m_items.size() && common == items.size())
        return;
    // A pure append gets an insert signal for the tail, so views keep their state. With 20 old
    // rows and 30 new whose first 20 match, rows 20..29 are inserted. Filling an empty model, a
    // shrinking list or any changed row falls through to a full reset.
    if (common == m_items.size() && common > 0) {
        beginInsertRows({}, int(common), int(items.size() - 1));
        m_items = std::move(items);
        endInsertRows();
        return;
    }
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void LabListTableModel::setCanEnterResults(bool can)
{
    if (m_canEnterResults == can)
        return;
    m_canEnterResults = can;
    // Only the Aksi column depends on this flag, so only that column is announced as changed.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0, Aksi), index(int(m_items.size()) - 1, Aksi));
}

bool LabListTableModel::offersAction(int row) const
{
    if (row < 0 || row >= m_items.size())
        return false;
    // Rows with a result always offer an action; rows without one offer it only while entering
    // results is allowed.
    return m_items.at(row).hasResult() || m_canEnterResults;
}

int LabListTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int LabListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LabListTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const LabListItemModel &item = m_items.at(index.row());
    // Returns the row number, not the item; callers look the item up themselves.
    if (role == ItemRole)
        return index.row();
    if (role == Qt::FontRole && index.column() == IdSampel) {
        QFont font;
        font.setWeight(QFont::DemiBold);
        return font;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case IdSampel:
        return item.kodeSampelLapangan;
    case Kabupaten:
        return item.namaKabupaten;
    case Tanggal:
        return item.displayTanggal();
    case TargetOptk:
        return item.namaOptTarget;
    case NamaOptk:
        return item.namaOptk && !item.namaOptk->isEmpty() ? *item.namaOptk : QStringLiteral("-");
    case HasilAnalisa:
        return item.golonganOptk && !item.golonganOptk->isEmpty() ? *item.golonganOptk : QStringLiteral("-");
    case Aksi:
        // An empty string tells the delegate to draw nothing in this cell.
        if (!offersAction(index.row()))
            return QString();
        // The tooltip differs from the display text only for verified results. The delegate relies
        // on this "Verified" text to draw the shield.
        if (role == Qt::ToolTipRole)
            return item.hasResult() ? (isVerified(item) ? QStringLiteral("Verified") : QStringLiteral("Detail"))
                                    : QStringLiteral("Input Hasil");
        return item.hasResult() ? QStringLiteral("Detail") : QStringLiteral("Input Hasil");
    }
    return {};
}

QVariant LabListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return columns().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

LabActionDelegate::LabActionDelegate(bool compact, QObject *parent) : QStyledItemDelegate(parent), m_compact(compact) {}

QSize LabActionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // At least 140 pixels wide so the widest pill fits.
    size.setWidth(qMax(size.width(), 140));
    return size;
}

void LabActionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Clearing the text lets the base paint draw background and selection without the raw label
    // under the pill.
    QStyleOptionViewItem base(option);
    initStyleOption(&base, index);
    base.text.clear();
    QStyledItemDelegate::paint(painter, base, index);

    const QString action = index.data(Qt::DisplayRole).toString();
    if (action.isEmpty())
        return;
    // The state is inferred from the model's label strings, so renaming them in data() changes
    // what is painted here.
    const bool hasResult = action == QLatin1String("Detail");
    const bool verified = index.data(Qt::ToolTipRole).toString() == QLatin1String("Verified");
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect cell = option.rect.adjusted(12, 0, -8, 0);
    // In compact mode a verified result gets a 20-pixel shield, and the eye icon moves 28 pixels
    // right to follow it.
    if (hasResult && m_compact) {
        int x = cell.left();
        const int y = cell.center().y() - 10;
        if (verified) {
            painter->drawPixmap(
                x, y, DesktopIcons::pixmap(QStringLiteral("shield_check"), AppTheme::color(AppTheme::Success), 20));
            x += 28;
        }
        painter->drawPixmap(x, y, DesktopIcons::pixmap(QStringLiteral("lab_eye"), kBlueGrey, 20));
        painter->restore();
        return;
    }
    const QString text = hasResult ? QStringLiteral("Detail") : QStringLiteral("Input Hasil");
    const QColor colour = hasResult ? kBlueGrey : kTeal;
    QFont font = option.font;
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    // The width is padding, icon, gap, text and right padding. Text 60 pixels wide gives
    // 16+16+6+60+12 = 106.
    const int width = 16 + 16 + 6 + metrics.horizontalAdvance(text) + 12;
    const QRect pill(cell.left(), cell.center().y() - 15, width, 30);
    QPainterPath path;
    path.addRoundedRect(pill, 6, 6);
    painter->fillPath(path, colour);
    painter->drawPixmap(
        pill.left() + 12, pill.center().y() - 8,
        DesktopIcons::pixmap(hasResult ? QStringLiteral("lab_eye") : QStringLiteral("lab_plus"), Qt::white, 16));
    painter->setFont(font);
    painter->setPen(Qt::white);
    // Text starts 34 pixels in: the icon spans 12..28 and 6 pixels of gap follow.
    painter->drawText(pill.adjusted(34, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
}

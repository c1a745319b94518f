/*
 * Serves a table whose cells are computed on request. Each Column holds a heading and a function
 * from row number to DesktopCell, and the model itself stores only the row count. cell() chooses
 * the column's function or builds the Actions cell, and data() and headerData() translate that
 * cell into Qt roles. Every setter resets the whole model, so views re-query everything.
 */
#include "ui/desktop/widgets/desktop_record_table_model.h"

#include "ui/theme/app_theme.h"

#include <QFont>

DesktopCell DesktopCell::plain(const QString &text)
{
    DesktopCell c;
    c.text = text;
    return c;
}

DesktopCell DesktopCell::strong(const QString &text)
{
    DesktopCell c = plain(text);
    c.bold = true;
    return c;
}

DesktopCell DesktopCell::emphasis(const QString &text)
{
    DesktopCell c = plain(text);
    c.italic = true;
    return c;
}

DesktopCell DesktopCell::muted(const QString &text)
{
    DesktopCell c = plain(text);
    c.foreground = AppTheme::color(AppTheme::Hint);
    return c;
}

DesktopCell DesktopCell::chip(const QString &text, const QColor &background, const QColor &foreground)
{
    DesktopCell c = plain(text);
    c.kind = Chip;
    c.background = background;
    c.foreground = foreground;
    return c;
}

DesktopCell DesktopCell::initial(const QString &text)
{
    DesktopCell c = strong(text);
    c.kind = Initial;
    c.background = AppTheme::color(AppTheme::Primary);
    return c;
}

QString DesktopCell::initialOf(const QString &text)
{
    // Empty text gives "?"; otherwise the first UTF-16 unit is upper-cased, e.g. "budi" gives "B".
    return text.isEmpty() ? QStringLiteral("?") : text.left(1).toUpper();
}

DesktopRecordTableModel::DesktopRecordTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void DesktopRecordTableModel::setColumns(QList<Column> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

void DesktopRecordTableModel::setActions(QList<DesktopRowAction> actions)
{
    beginResetModel();
    m_actions = std::move(actions);
    endResetModel();
}

int DesktopRecordTableModel::actionsColumn() const
{
    // The actions column sits right after the page's columns: with three columns and at least one
    // action it is column 3.
    return m_actions.isEmpty() ? -1 : int(m_columns.size());
}

void DesktopRecordTableModel::setRowCount(int rows)
{
    beginResetModel();
    // A negative count is clamped to zero rows.
    m_rows = qMax(0, rows);
    endResetModel();
}

int DesktopRecordTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DesktopRecordTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size()) + (m_actions.isEmpty() ? 0 : 1);
}

DesktopCell DesktopRecordTableModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0)
        return {};
    // Tested before the range check below, which would reject this index since it equals
    // m_columns.size(). The text joins the action labels with spaces, e.g. "Edit Hapus".
    if (column == actionsColumn()) {
        DesktopCell c;
        c.kind = DesktopCell::Actions;
        QStringList texts;
        for (const DesktopRowAction &a : m_actions)
            texts << a.text;
        c.text = texts.join(QLatin1Char(' '));
        return c;
    }
    // A column without a cell function gives an empty default cell rather than failing.
    if (column >= m_columns.size() || !m_columns[column].cell)
        return {};
    return m_columns[column].cell(row);
}

QVariant DesktopRecordTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const DesktopCell c = cell(index.row(), index.column());
        // The Actions cell shows its joined labels but offers no tooltip.
        if (role == Qt::ToolTipRole && c.kind == DesktopCell::Actions)
            return {};
        return c.text;
    }
    case Qt::FontRole: {
        const DesktopCell c = cell(index.row(), index.column());
        // No font is returned for a cell that is neither bold nor italic, so the view keeps its
        // own font.
        if (!c.bold && !c.italic)
            return {};
        QFont font;
        font.setBold(c.bold);
        font.setItalic(c.italic);
        return font;
    }
    case Qt::ForegroundRole: {
        const DesktopCell c = cell(index.row(), index.column());
        // Only text cells get a foreground here; chips and initials keep their colours in the
        // DesktopCell reached through CellRole.
        return c.kind == DesktopCell::Text && c.foreground.isValid() ? QVariant(c.foreground) : QVariant();
    }
    case CellRole:
        return QVariant::fromValue(cell(index.row(), index.column()));
    default:
        return {};
    }
}

QVariant DesktopRecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The actions heading is checked first, since its section lies past m_columns.
    if (section == actionsColumn())
        return QStringLiteral("Actions");
    if (section >= 0 && section < m_columns.size())
        return m_columns[section].header;
    return {};
}

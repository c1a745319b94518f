/*
 * Shows a paged, sortable and filterable grid of report-view records for one chosen year, and
 * opens the LHU files behind two of its columns. The page fetches one page at a time from the
 * backend's list call and turns the records into MonitoringGridRow values with _buildRows.
 * MonitoringGridModel either replaces its rows or appends to them, and a DesktopDataTable shows it
 * through its proxy. A generation counter ties each fetch to the reset that started it, so answers
 * still in flight after a year change or refresh are dropped. Loading flags drive redraw, which
 * switches between spinner and grid and shows or hides the load-more strip; clicks and Enter on
 * LHU cells build a file URL and hand it to LinkOpener.
 */
#include "ui/desktop/pages/monitoring_pusat_desktop_page.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "data/repositories/error_text.h"
#include "data/repositories/view_report_service.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/widgets/desktop_column_filter_row.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/desktop/widgets/desktop_frozen_column.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/chip_row.h"
#include "ui/widgets/common/link_opener.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

// Uses the PocketBaseService registered in the service locator when there is one, and otherwise
// falls back to the process-wide instance.
PocketBaseService &backend()
{
    PocketBaseService *service = sl.tryGet<PocketBaseService>();
    return service ? *service : PocketBaseService::instance();
}

// An absent optional and an empty text both become "-"; any other text is returned as it is.
QString orDash(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("-");
}

// The model, the delegate, openCell and the Enter key filter all call this one test, so they agree
// on which cells can hold a file.
bool isLhuColumn(int column)
{
    return column == MonitoringGridModel::ColLhuMandiri || column == MonitoringGridModel::ColLhuKonfirmasi;
}

// The LHU cells: a centred "-" when there is nothing to open, otherwise
// the column's download icon.
class LhuDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the normal item ground with the text blanked, so selection and focus look the same as
    // in other columns without the file name showing. It then draws either a centred icon or a
    // centred dash. The choice rests on LhuFileRole, which the model leaves empty unless the cell
    // has a file name and the row has a lab id.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cell's ground (selection, focus) without its text.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        const QWidget *widget = option.widget;
        // option.widget can be null; the application style is used then.
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        const bool openable = !index.data(MonitoringGridModel::LhuFileRole).toString().isEmpty();
        // save and restore keep the pen set in the dash branch from carrying over to the next cell
        // painted with the same painter.
        painter->save();
        if (openable) {
            const bool mandiri = index.column() == MonitoringGridModel::ColLhuMandiri;
            const QPixmap icon =
                DesktopIcons::pixmap(mandiri ? QStringLiteral("download") : QStringLiteral("download_done"),
                                     QColor::fromRgba(mandiri ? 0xFF1976D2 : 0xFF388E3C), 20);
            // When the pixmap carries a device pixel ratio above 1, its pixel size is larger than
            // the logical size. Centring on the device-independent size keeps a 20-unit icon at 20
            // by 20 logical units on any screen.
            const QSize size = icon.deviceIndependentSize().toSize();
            QRect target(QPoint(0, 0), size);
            target.moveCenter(option.rect.center());
            painter->drawPixmap(target, icon);
        } else {
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(option.rect, Qt::AlignCenter, QStringLiteral("-"));
        }
        painter->restore();
    }
};

} // namespace

// ---- model ----

const QList<MonitoringGridModel::ColumnInfo> &MonitoringGridModel::columns()
{
    // Built once on the first call and then shared. The order must follow the Column enum, because
    // headerData and the page's width list index it by column number.
    static const QList<ColumnInfo> list = {
        {QStringLiteral("No"), QStringLiteral("no"), 60},
        {QStringLiteral("ID Lab"), QStringLiteral("id_lab_text"), 120},
        {QStringLiteral("Nama User"), QStringLiteral("nama_user"), 150},
        {QStringLiteral("UPT"), QStringLiteral("nama_upt"), 150},
        {QStringLiteral("Regional"), QStringLiteral("nama_regional"), 150},
        {QStringLiteral("Kode Sampel"), QStringLiteral("kode_sampel"), 150},
        {QStringLiteral("Lokasi"), QStringLiteral("lokasi"), 250},
        {QStringLiteral("Inang"), QStringLiteral("inang"), 150},
        {QStringLiteral("Metode"), QStringLiteral("metode"), 120},
        {QStringLiteral("Hasil"), QStringLiteral("hasil"), 100},
        {QStringLiteral("Golongan"), QStringLiteral("golongan"), 120},
        {QStringLiteral("Target"), QStringLiteral("target"), 150},
        {QStringLiteral("Temuan"), QStringLiteral("temuan"), 150},
        {QStringLiteral("LHU Mandiri"), QStringLiteral("lhu_mandiri"), 120},
        {QStringLiteral("LHU Konf"), QStringLiteral("lhu_konfirmasi"), 120},
        {QStringLiteral("Dibuat Pada"), QStringLiteral("created_at"), 180},
    };
    return list;
}

void MonitoringGridModel::setRows(QList<MonitoringGridRow> rows)
{
    // A full reset makes attached views drop their selection and any proxy rebuild its mapping.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void MonitoringGridModel::appendRows(const QList<MonitoringGridRow> &rows)
{
    // An empty batch returns before beginInsertRows, which would otherwise announce a last row one
    // below the first.
    if (rows.isEmpty())
        return;
    // Announces rows at the end only. With 50 rows present and 50 arriving, rows 50 to 99 are
    // inserted, and a proxy keeps its sort and filters.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows.append(rows);
    endInsertRows();
}

int MonitoringGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MonitoringGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MonitoringGridModel::data(const QModelIndex &index, int role) const
{
    // Rejects indices for rows past the end, as a stale view can still hold after setRows shrinks
    // the list.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const MonitoringGridRow &row = m_rows.at(index.row());
    const int column = index.column();
    // QStringList::value gives an empty string for a column beyond the row's cells, so a short row
    // shows blanks.
    const QString cell = row.cells.value(column);
    // An LHU cell opens only with a file name and a lab record.
    const bool openable = isLhuColumn(column) && !cell.isEmpty() && !row.idLab.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
        // Formats with the English locale, so 1234 shows as "1,234" whatever the system locale is.
        if (column == ColNo)
            return QLocale(QLocale::English).toString(row.no);
        if (isLhuColumn(column))
            return openable ? cell : QStringLiteral("-");
        return cell;
    // "No" sorts on the int, so 10 comes after 9; as text, "10" would sort before "9".
    case SortRole:
        if (column == ColNo)
            return row.no;
        return cell;
    case LhuFileRole:
        return openable ? cell : QString();
    // Tooltips appear only on the file name of an openable LHU cell and on the location text,
    // which can be long.
    case Qt::ToolTipRole:
        if (openable)
            return cell;
        if (column == ColLokasi)
            return cell;
        return {};
    case Qt::TextAlignmentRole:
        if (column == ColNo)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant MonitoringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal display titles come from columns(); vertical headers and other roles go
    // to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return columns().at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- page ----

MonitoringPusatDesktopPage::MonitoringPusatDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("monitoringPage"));

    m_chips = new ChipRow;
    m_chips->setObjectName(QStringLiteral("yearChips"));
    QList<ChipRow::Option> options;
    // One chip per year in m_years, carrying the year as its value. The selection signal reports a
    // chip index, which is mapped back through m_years.
    for (int year : m_years)
        options.append({QString::number(year), year});
    m_chips->setOptions(options);
    m_chips->setSelectedValue(m_selectedYear);
    m_chips->setStyleSheet(QStringLiteral("QPushButton[chip=\"true\"] { color: %1; }"
                                          "QPushButton[chip=\"true\"]:checked { background: #003B46; color: white;"
                                          " border-color: #003B46; font-weight: bold; }")
                               .arg(AppTheme::css(AppTheme::color(AppTheme::TextPrimary))));
    connect(m_chips, &ChipRow::selectionChanged, this, [this](int index) {
        // A negative index means no chip is selected and is ignored. For an index out of range,
        // m_years.value returns 0.
        if (index >= 0)
            selectYear(m_years.value(index));
    });

    m_refresh = new QPushButton;
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setIcon(AppIcons::icon(AppIcons::Refresh, AppTheme::color(AppTheme::Primary)));
    m_refresh->setProperty("variant", QStringLiteral("text"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    // Refresh is always a reset: a new generation, page 1, and cleared sort and filters.
    connect(m_refresh, &QPushButton::clicked, this, [this] { _loadData(true); });

    auto *actions = new QWidget;
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(8);
    actionsLayout->addWidget(m_chips);
    actionsLayout->addWidget(m_refresh);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new DesktopPageScaffold(QStringLiteral("Monitoring Pusat"),
                                             QStringLiteral("Data grid monitoring nasional"), {actions}, nullptr, this);
    layout->addWidget(scaffold);

    // The loading view is added first and the grid area second, so redraw can use indices 0 and 1.
    m_body = new QStackedWidget(scaffold->bodyParent());
    scaffold->setBody(m_body);

    auto *loading = new QWidget(m_body);
    loading->setObjectName(QStringLiteral("monitoringLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(40, AppTheme::color(AppTheme::Primary), loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    auto *gridArea = new QWidget(m_body);
    auto *gridLayout = new QVBoxLayout(gridArea);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    m_grid = new DesktopDataTable(gridArea);
    m_grid->setObjectName(QStringLiteral("monitoringGrid"));
    m_model = new MonitoringGridModel(m_grid);
    m_grid->setSourceModel(m_model);
    // The proxy sorts on SortRole, so "No" compares as a number and the other columns as text.
    m_grid->proxyModel()->setSortRole(MonitoringGridModel::SortRole);
    QList<int> widths;
    for (const MonitoringGridModel::ColumnInfo &column : MonitoringGridModel::columns())
        widths << column.width;
    m_grid->setColumnWidths(widths);
    QTableView *view = m_grid->view();
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSortingEnabled(true);
    view->horizontalHeader()->setSortIndicatorShown(true);
    // -1 means no sorted column, so rows first appear in server order, newest first.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // "No" stays at the left edge while the other columns scroll.
    new DesktopFrozenColumn(view);
    // One delegate, owned by the view, serves both LHU columns.
    auto *lhu = new LhuDelegate(view);
    view->setItemDelegateForColumn(MonitoringGridModel::ColLhuMandiri, lhu);
    view->setItemDelegateForColumn(MonitoringGridModel::ColLhuKonfirmasi, lhu);
    // The page watches key presses on the view so that Enter can open an LHU cell; see
    // eventFilter.
    view->installEventFilter(this);
    // clicked reports proxy indices; openCell maps them back to source rows.
    connect(view, &QTableView::clicked, this, &MonitoringPusatDesktopPage::openCell);

    m_filterRow = new DesktopColumnFilterRow(view, gridArea);
    m_filterRow->rebuild({MonitoringGridModel::ColNo});
    m_filterRow->setFrozenColumns(1);
    connect(m_filterRow, &DesktopColumnFilterRow::filterChanged, this, [this](int column, const QString &text) {
        // Each field edit sets that column's filter on the proxy. The cast relies on the table's
        // proxy being a DesktopFilterProxyModel.
        static_cast<DesktopFilterProxyModel *>(m_grid->proxyModel())->setColumnFilter(column, text);
    });
    gridLayout->addWidget(m_filterRow);
    gridLayout->addWidget(m_grid, 1);

    m_moreStrip = new QWidget(gridArea);
    m_moreStrip->setObjectName(QStringLiteral("loadMoreStrip"));
    auto *moreLayout = new QHBoxLayout(m_moreStrip);
    moreLayout->setContentsMargins(0, 8, 0, 0);
    m_moreButton = new QPushButton(QStringLiteral("Muat lebih banyak..."), m_moreStrip);
    m_moreButton->setObjectName(QStringLiteral("loadMoreButton"));
    m_moreButton->setProperty("variant", QStringLiteral("text"));
    m_moreButton->setIcon(DesktopIcons::icon(QStringLiteral("expand_more"), AppTheme::color(AppTheme::Primary)));
    m_moreButton->setCursor(Qt::PointingHandCursor);
    // Without reset, _loadData appends the next page.
    connect(m_moreButton, &QPushButton::clicked, this, [this] { _loadData(); });
    m_moreRing = new ProgressRing(24, AppTheme::color(AppTheme::Primary), m_moreStrip);
    m_moreRing->setObjectName(QStringLiteral("loadMoreProgress"));
    moreLayout->addStretch(1);
    moreLayout->addWidget(m_moreButton);
    moreLayout->addWidget(m_moreRing);
    moreLayout->addStretch(1);
    gridLayout->addWidget(m_moreStrip);
    m_body->addWidget(gridArea);

    // redraw runs before the first load so that the stack, the strip and the buttons match the
    // starting flags.
    redraw();
    _loadData(true);
}

const QList<MonitoringGridModel::ColumnInfo> &MonitoringPusatDesktopPage::_buildColumns()
{
    return MonitoringGridModel::columns();
}

// Converts records to rows whose running numbers continue from offset: with offset 50, the first
// record gets no 51. The location joins the non-empty place names from smallest to largest, so a
// record with only a kabupaten and a provinsi gives "Kab, Prov", and one with none gives "-". The
// LHU cells keep empty strings rather than dashes, so the model can tell a file from nothing.
QList<MonitoringGridRow> MonitoringPusatDesktopPage::_buildRows(const QList<FitViewReportModel> &records, int offset)
{
    QList<MonitoringGridRow> rows;
    rows.reserve(records.size());
    for (int i = 0; i < records.size(); ++i) {
        const FitViewReportModel &r = records.at(i);
        MonitoringGridRow row;
        row.id = r.id;
        row.idLab = r.idLab.value_or(QString());
        row.no = offset + i + 1;
        QStringList places;
        for (const auto *name : {&r.namaKelurahan, &r.namaKecamatan, &r.namaKabupaten, &r.namaProvinsi}) {
            if (*name && !(*name)->isEmpty())
                places << **name;
        }
        // The view sends false, not null, for a target pest without a lab
        // result: without a lab record there is no result to show.
        QString hasil = QStringLiteral("-");
        if (r.hasilCek.isBool() && !row.idLab.isEmpty())
            hasil = r.hasilCek.toBool() ? QStringLiteral("Positif") : QStringLiteral("Negatif");
        row.cells = {
            QString::number(row.no),
            orDash(r.idLab),
            orDash(r.namaUser),
            orDash(r.namaUpt),
            orDash(r.namaRegional),
            orDash(r.kodeSampelLapangan),
            places.isEmpty() ? QStringLiteral("-") : places.join(QStringLiteral(", ")),
            orDash(r.namaTanaman),
            orDash(r.metodeUji),
            hasil,
            orDash(r.golonganOptk),
            orDash(r.namaOptTarget),
            orDash(r.namaOptk),
            r.lhuMandiriRujukan.value_or(QString()),
            r.lhuKonfirmasi.value_or(QString()),
            orDash(r.lapanganCreated),
        };
        rows.append(std::move(row));
    }
    return rows;
}

// Picking the current year again does nothing. Otherwise the chip selection is updated, for calls
// that did not come from the chip row, and the grid reloads from page 1.
void MonitoringPusatDesktopPage::selectYear(int year)
{
    if (year == m_selectedYear)
        return;
    m_selectedYear = year;
    m_chips->setSelectedValue(year);
    _loadData(true);
}

// Derives everything visible from the flags. The strip shows while more pages exist or one is
// loading, and inside it the button and the ring never show together. changed is emitted on every
// call.
void MonitoringPusatDesktopPage::redraw()
{
    m_body->setCurrentIndex(m_isLoading ? 0 : 1);
    m_moreStrip->setVisible(m_hasMore || m_isLoadingMore);
    m_moreButton->setVisible(!m_isLoadingMore);
    m_moreRing->setVisible(m_isLoadingMore);
    Q_EMIT changed();
}

// Fetches the next page, or page 1 after clearing everything when reset is true. A call without
// reset does nothing once m_hasMore is false or while another page is loading. A reset call goes
// ahead even then, and its new generation makes the older fetch's answer be ignored.
QCoro::Task<void> MonitoringPusatDesktopPage::_loadData(bool reset)
{
    // The QPointer lets the coroutine tell whether the page was destroyed while it waited.
    QPointer<MonitoringPusatDesktopPage> self(this);
    if (reset) {
        // A new grid: pages still on their way belong to the old one.
        ++m_generation;
        m_currentPage = 1;
        m_hasMore = true;
        m_gridReady = false;
        m_isLoadingMore = false;
        m_model->setRows({});
        m_grid->view()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        // sort(-1) returns the proxy to source order, to match the cleared header indicator.
        m_grid->proxyModel()->sort(-1);
        for (int c = 0; c < MonitoringGridModel::ColumnCount; ++c) {
            // Columns without a filter field return null here and are skipped.
            if (QLineEdit *field = m_filterRow->field(c))
                field->clear();
        }
    }
    // After a reset m_hasMore is true, so this stops only appends.
    if (!m_hasMore)
        co_return;
    if (m_isLoadingMore && !reset)
        co_return;
    if (reset)
        m_isLoading = true;
    else
        m_isLoadingMore = true;
    redraw();

    // These are captured before the await. offset is the current row count, so numbering continues
    // across pages.
    const int generation = m_generation;
    const int page = m_currentPage;
    const int offset = int(m_model->rows().size());
    QList<MonitoringGridRow> rows;
    int totalPages = 0;
    std::optional<QString> failure;
    try {
        PbListOptions opts;
        opts.filter = ViewReportService::createdInYearFilter(m_selectedYear);
        opts.sort = QStringLiteral("-lapangan_created");
        const QString view = QStringLiteral("view_report");
        // A throw here or during parsing leaves rows empty and sets failure.
        const PbListResult result = co_await backend().client()->getList(view, page, PageSize, opts);
        QList<FitViewReportModel> records;
        records.reserve(result.items.size());
        for (const QJsonObject &item : result.items)
            records.append(FitViewReportModel::fromJson(item));
        rows = _buildRows(records, offset);
        totalPages = result.totalPages;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // A destroyed page or a newer reset drops this answer and leaves the loading flags to the
    // newer call.
    if (!self || generation != m_generation)
        co_return;
    m_isLoading = false;
    m_isLoadingMore = false;
    // On failure the grid stays as it was, and m_hasMore and m_currentPage do not change, so "Muat
    // lebih banyak" asks for the same page again.
    if (failure) {
        TLOG << "MonitoringPusat: Error loading data: " << *failure;
        SnackBar::show(this, QStringLiteral("Error loading data: ") + *failure, SnackBar::Error);
        redraw();
        co_return;
    }
    if (reset) {
        // The grid emptied at the start of the reset gets the whole page in one model reset.
        m_model->setRows(rows);
        m_gridReady = true;
    } else {
        // Appended to the live grid: its scroll position, sorting and
        // filters stay.
        m_model->appendRows(rows);
    }
    // More pages exist only if this page was full and the server reports further pages. 50 rows on
    // page 2 of 3 gives true; 50 rows on page 3 of 3, or 37 rows on any page, gives false.
    m_hasMore = rows.size() == PageSize && page < totalPages;
    m_currentPage = page + 1;
    redraw();
}

// Builds the file URL from the collection, the lab record id and the file name through the backend
// client. A throw or an empty URL ends in an error snack bar instead of opening anything.
QCoro::Task<void> MonitoringPusatDesktopPage::_openFile(QString fileName, QString labId)
{
    // {server}/api/files/fit_data_laboratorium/{lab id}/{file name}. The
    // link opener adds the file token these protected files need and
    // reports a failure as "Gagal membuka file: {error}".
    const QString collection = QStringLiteral("fit_data_laboratorium");
    QUrl url;
    try {
        url = backend().client()->fileUrl(collection, labId, fileName);
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("Gagal membuka file: ") + errorText(e), SnackBar::Error);
        co_return;
    }
    if (url.isEmpty()) {
        SnackBar::show(this, QStringLiteral("Gagal membuka file: Could not launch %1").arg(fileName), SnackBar::Error);
        co_return;
    }
    const QString address = url.toString();
    const QString failureText = QStringLiteral("Gagal membuka file: {error}");
    co_await LinkOpener::openOrReport(this, address, failureText);
}

// Reads the file name through LhuFileRole on the proxy index. It then maps to the source row for
// the lab id, because proxy rows differ from model rows once the grid is sorted or filtered. Cells
// that are not LHU cells, or have no file, do nothing.
void MonitoringPusatDesktopPage::openCell(const QModelIndex &proxyIndex)
{
    if (!proxyIndex.isValid() || !isLhuColumn(proxyIndex.column()))
        return;
    const QString file = proxyIndex.data(MonitoringGridModel::LhuFileRole).toString();
    if (file.isEmpty())
        return;
    const QModelIndex source = m_grid->proxyModel()->mapToSource(proxyIndex);
    // The returned task is not awaited; the coroutine carries on by itself.
    _openFile(file, m_model->rows().at(source.row()).idLab);
}

// Enter on an LHU cell is consumed even when the cell has nothing to open. Other keys and cells go
// on to the base class and the view.
bool MonitoringPusatDesktopPage::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on an LHU cell opens it, like a click.
    if (watched == m_grid->view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex current = m_grid->view()->currentIndex();
            if (current.isValid() && isLhuColumn(current.column())) {
                openCell(current);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

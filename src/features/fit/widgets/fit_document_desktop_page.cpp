/*
 * Builds the page shared by every surveillance document type: a scaffold whose body is a four-page
 * stack (loading, error, empty, table), which showState picks from the load state and the row
 * count. refresh runs the subclass's fetchRows and uses a generation counter to drop the outcome
 * of a load that a newer refresh has overtaken. The row delegate sends detail, edit and delete
 * requests here, and they reach the document list through the virtual hooks. A saved form and a
 * successful delete both end in a reload.
 */
#include "features/fit/widgets/fit_document_desktop_page.h"

#include "providers/state_holder.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/widgets/desktop_cell_delegate.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/desktop/widgets/desktop_detail_rows.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/desktop/widgets/desktop_record_table_model.h"
#include "ui/signed_in.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

FitDocumentPageBase::FitDocumentPageBase(const QString &title, const QString &subtitle, const QString &emptyIcon,
                                         QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("fitDocumentPage"));
    // Read once, when the page is built. The add button, the edit and delete row actions and the
    // guards in openForm and deleteRow all depend on it, so a change of permission only shows on a
    // new page.
    m_canManage = SignedIn::permissions(parent).canManageDocuments();

    QList<QWidget *> actions;
    if (m_canManage) {
        auto *add = new QPushButton(QStringLiteral("Tambah ") + title);
        add->setObjectName(QStringLiteral("addDocumentButton"));
        add->setIcon(DesktopIcons::icon(QStringLiteral("add"), Qt::white));
        // -1 asks for a new document: runForm passes no document for any row outside the list.
        connect(add, &QPushButton::clicked, this, [this] { openForm(-1); });
        actions << add;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new DesktopPageScaffold(title, subtitle, actions, nullptr, this);
    layout->addWidget(scaffold);
    m_body = new QStackedWidget(scaffold->bodyParent());
    scaffold->setBody(m_body);

    // This is stack index 0. showState switches pages by index, so the order loading, error,
    // empty, table must stay as it is.
    auto *loading = new QWidget(m_body);
    loading->setObjectName(QStringLiteral("documentsLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(40, AppTheme::color(AppTheme::Primary), loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    auto *error = new QWidget(m_body);
    error->setObjectName(QStringLiteral("documentsError"));
    auto *errorLayout = new QVBoxLayout(error);
    errorLayout->addStretch(1);
    auto *errorIcon = new PlainLabel(error);
    errorIcon->setPixmap(AppIcons::pixmap(AppIcons::Error, AppTheme::color(AppTheme::Error), 48));
    errorLayout->addWidget(errorIcon, 0, Qt::AlignHCenter);
    m_errorText = new PlainLabel(error);
    m_errorText->setObjectName(QStringLiteral("documentsErrorText"));
    m_errorText->setProperty("role", QStringLiteral("errorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(m_errorText);
    auto *retry = new QPushButton(QStringLiteral("Retry"), error);
    retry->setObjectName(QStringLiteral("documentsRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { refresh(); });
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(2);
    m_body->addWidget(error);

    auto *empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("documentsEmpty"));
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto *emptyIconLabel = new PlainLabel(empty);
    emptyIconLabel->setObjectName(QStringLiteral("documentsEmptyIcon"));
    emptyIconLabel->setPixmap(DesktopIcons::pixmap(emptyIcon, AppTheme::color(AppTheme::Hint), 64));
    emptyIconLabel->setProperty("icon", emptyIcon);
    emptyLayout->addWidget(emptyIconLabel, 0, Qt::AlignHCenter);
    auto *emptyText = new PlainLabel(QStringLiteral("Tidak ada data"), empty);
    emptyText->setProperty("role", QStringLiteral("emptyText"));
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);
    m_body->addWidget(empty);

    m_table = new DesktopDataTable(m_body);
    m_model = new DesktopRecordTableModel(m_table);
    // Detail is offered to everyone; edit and delete are offered only to users who manage
    // documents, and the handler below checks m_canManage again.
    QList<DesktopRowAction> rowActions{DesktopDetailRows::detailAction()};
    if (m_canManage)
        rowActions << DesktopDetailRows::editAction() << DesktopDetailRows::deleteAction();
    m_model->setActions(rowActions);
    DesktopCellDelegate *delegate = DesktopCellDelegate::install(m_table, m_model);
    connect(delegate, &DesktopCellDelegate::rowActivated, this, &FitDocumentPageBase::openDetail);
    connect(delegate, &DesktopCellDelegate::actionTriggered, this, [this](int row, const QString &key) {
        if (key == QLatin1String("detail"))
            openDetail(row);
        else if (key == QLatin1String("edit") && m_canManage)
            openForm(row);
        else if (key == QLatin1String("delete") && m_canManage)
            deleteRow(row);
    });
    m_body->addWidget(m_table);
    showState();
}

void FitDocumentPageBase::setColumnHeaders(const QStringList &headers)
{
    QList<DesktopRecordTableModel::Column> columns;
    // The running number comes from the row index, so it reads 1..n. Table column c+1 shows data
    // column c of the subclass.
    columns.append({QStringLiteral("No"), [](int row) { return DesktopCell::plain(QString::number(row + 1)); }});
    for (int c = 0; c < headers.size(); ++c)
        columns.append({headers[c], [this, c](int row) { return cell(row, c); }});
    m_model->setColumns(columns);
}

void FitDocumentPageBase::showState()
{
    switch (m_state) {
    case LoadState::Loading:
        m_body->setCurrentIndex(0);
        break;
    case LoadState::Failed:
        m_errorText->setText(QStringLiteral("Error: ") + m_error);
        m_body->setCurrentIndex(1);
        break;
    case LoadState::Done:
        // The model learns the row count only when a load is done. While loading or after a
        // failure, the table is hidden and keeps its old count.
        m_model->setRowCount(rowCount());
        // Index 2 is the empty page and index 3 the table, so a load with no documents shows
        // "Tidak ada data".
        m_body->setCurrentIndex(rowCount() == 0 ? 2 : 3);
        break;
    }
}

QCoro::Task<void> FitDocumentPageBase::refresh()
{
    QPointer<FitDocumentPageBase> self(this);
    // Each call takes a new number. A load that ends after a newer refresh has started finds a
    // different number and leaves the state alone, e.g. refresh A gets 1 and refresh B gets 2, so
    // A ending last keeps B's outcome.
    const int generation = ++m_generation;
    m_state = LoadState::Loading;
    showState();
    QString failure;
    try {
        co_await fetchRows();
    } catch (const std::exception &e) {
        failure = StateHolder::failureText(e);
    }
    // Also stops when the page was destroyed during the load, since self then reads null.
    if (!self || generation != m_generation)
        co_return;
    m_error = failure;
    // Success is recognised only by an empty failure text.
    m_state = failure.isEmpty() ? LoadState::Done : LoadState::Failed;
    showState();
}

void FitDocumentPageBase::openDetail(int row)
{
    // Rows are ignored while a load runs or after it failed, because the kept documents may not
    // match the table then.
    if (m_state != LoadState::Done || row < 0 || row >= rowCount())
        return;
    DesktopSlidePanel::open(this, m_title, detail(row), 520);
}

QCoro::Task<void> FitDocumentPageBase::openForm(int row)
{
    // Any negative row means a new document, so only the upper bound is checked; a row past the
    // list is dropped.
    if (!m_canManage || (row >= rowCount()))
        co_return;
    QPointer<FitDocumentPageBase> self(this);
    // The page may be closed while the form is open, which is why self is checked before
    // reloading.
    const bool saved = co_await runForm(row);
    if (self && saved)
        co_await refresh();
}

QCoro::Task<void> FitDocumentPageBase::deleteRow(int row)
{
    if (!m_canManage || row < 0 || row >= rowCount())
        co_return;
    QPointer<FitDocumentPageBase> self(this);
    // The id is taken before the dialog opens, so a refresh ending while the user decides does not
    // change which record is deleted.
    const QString id = idOf(row);
    auto *dialog =
        new AlertDialog(this, QStringLiteral("Hapus"), QStringLiteral("Apakah Anda yakin ingin menghapus data ini?"));
    dialog->addAction(QStringLiteral("Batal"), false, AlertDialog::TextAction);
    dialog->addAction(QStringLiteral("Hapus"), true, AlertDialog::DangerAction);
    dialog->open();
    // Only "Hapus" answers true; "Batal" or closing the dialog ends here without a request.
    const QVariant answer = co_await dialog->result();
    if (!self || !answer.toBool())
        co_return;
    QString failure;
    try {
        co_await runDelete(id);
    } catch (const std::exception &e) {
        failure = StateHolder::failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // Strips the exception prefix for the message, e.g. "Exception: not found" becomes "not
        // found".
        failure.remove(QStringLiteral("Exception: "));
        SnackBar::show(this, QStringLiteral("Gagal menghapus data: ") + failure, SnackBar::Error);
        co_return;
    }
    // The list is reloaded only after a successful delete; a failure leaves the rows as they were.
    co_await refresh();
}

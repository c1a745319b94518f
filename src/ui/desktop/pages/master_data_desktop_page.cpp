/*
 * Base page for the master data lists. The constructor builds a scaffold whose body is a
 * QStackedWidget holding the loading view (index 0), the error view (index 1) and the table.
 * bind() connects StateHolder::changed to refresh(), which picks one of these three each time the
 * holder changes, and queues reload(). Subclasses supply rows through takeRows() and listSize()
 * and handle row clicks in onAction(). confirmDelete() and openForm() build AlertDialogs whose
 * buttons run through runDialogAction(). That method greys the panel while the awaited action
 * runs, closes the dialog on success, and otherwise shows friendlyFailure() under the fields.
 */
#include "ui/desktop/pages/master_data_desktop_page.h"

#include "providers/state_holder.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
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
#include "ui/widgets/common/state_views.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

MasterDataDesktopPage::MasterDataDesktopPage(const QString &objectName, const QString &title, const QString &subtitle,
                                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    // The permission is read once, from the parent, when the page is built.
    m_canManage = SignedIn::permissions(parent).canManageMasterData();
    m_add = new QPushButton(QStringLiteral("Tambah Data"));
    m_add->setObjectName(QStringLiteral("addButton"));
    m_add->setIcon(DesktopIcons::icon(QStringLiteral("add"), Qt::white));
    m_add->setVisible(m_canManage);
    // The handler checks m_canManage again, so even a click() from code cannot open the form for
    // an account that may not manage data.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_canManage)
            openCreate();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new DesktopPageScaffold(title, subtitle, {m_add}, nullptr, this);
    layout->addWidget(m_scaffold);

    m_body = new QStackedWidget(m_scaffold->bodyParent());
    m_scaffold->setBody(m_body);

    // The order matters: refresh() selects the loading view as index 0 and the error view as index
    // 1.
    m_body->addWidget(StateViews::loading(QStringLiteral("master"), m_body));
    const StateViews::ErrorView error = StateViews::error(QStringLiteral("master"), m_body);
    m_errorText = error.text;
    connect(error.retry, &QPushButton::clicked, this, [this] { reload(); });
    m_body->addWidget(error.widget);

    m_table = new DesktopDataTable(m_body);
    m_model = new DesktopRecordTableModel(m_table);
    m_delegate = DesktopCellDelegate::install(m_table, m_model);
    connect(m_delegate, &DesktopCellDelegate::actionTriggered, this, &MasterDataDesktopPage::onAction);
    connect(m_delegate, &DesktopCellDelegate::rowActivated, this, &MasterDataDesktopPage::onRowActivated);
    m_body->addWidget(m_table);
}

void MasterDataDesktopPage::bind(StateHolder *holder)
{
    m_holder = holder;
    // With a null holder nothing is connected, and refresh() treats the page as failed.
    if (holder)
        connect(holder, &StateHolder::changed, this, &MasterDataDesktopPage::refresh);
    refresh();
    // After the first frame, every time the page opens.
    QTimer::singleShot(0, this, [this] { reload(); });
}

void MasterDataDesktopPage::setRowActions(bool withDetail)
{
    // Managers get detail (optional), edit and delete. Everyone else gets the detail action alone,
    // or no actions when withDetail is false.
    if (m_canManage) {
        m_model->setActions(DesktopDetailRows::detailEditDeleteActions(withDetail));
        return;
    }
    QList<DesktopRowAction> actions;
    if (withDetail)
        actions << DesktopDetailRows::detailAction();
    m_model->setActions(actions);
}

void MasterDataDesktopPage::setLeadingHeaderWidgets(const QList<QWidget *> &widgets)
{
    QList<QWidget *> actions = widgets;
    // "Tambah Data" always stays last; setActions() replaces the whole header row.
    actions << m_add;
    m_scaffold->setActions(actions);
}

void MasterDataDesktopPage::refresh()
{
    // Loading with no rows shows the ring, and failing with no rows shows the error; anything else
    // shows the table. So a reload or an error with rows already loaded keeps the table in view.
    const bool loading = m_holder && m_holder->isLoading();
    const bool failed = !m_holder || m_holder->hasError();
    // takeRows() runs first, so the model's row count is current before a view is chosen.
    m_model->setRowCount(takeRows());
    // The holder's whole list decides: an empty filtered list is a table.
    const bool empty = listSize() == 0;
    if (loading && empty) {
        m_body->setCurrentIndex(0);
    } else if (failed && empty) {
        m_errorText->setText(m_holder ? m_holder->error() : QStringLiteral("Data master tidak tersedia."));
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentWidget(m_table);
    }
}

QString MasterDataDesktopPage::friendlyFailure(const QString &holderError, bool deleting, const QString &thing)
{
    // PocketBase refuses to delete a row that a required relation of
    // another record points to.
    if (deleting && holderError.contains(QLatin1String("required relation reference"), Qt::CaseInsensitive)) {
        // The first letter of thing is raised, e.g. "data inang" starts the message as "Data inang
        // ini masih dipakai…".
        return QStringLiteral("%1 ini masih dipakai oleh data lain (misalnya data sampling lapangan), sehingga "
                              "tidak dapat dihapus. Ubah atau hapus data yang memakainya terlebih dahulu.")
            .arg(thing.left(1).toUpper() + thing.mid(1));
    }
    // Every "Exception: " is removed, then one leading "Failed to <verb> <words>: ". For example,
    // "Exception: Failed to update host plant: name taken" becomes "Gagal menyimpan data: name
    // taken".
    QString reason = holderError;
    reason.remove(QStringLiteral("Exception: "));
    static const QRegularExpression holderPrefix(QStringLiteral("^Failed to \\w+ [\\w ]+: "));
    reason.remove(holderPrefix);
    return (deleting ? QStringLiteral("Gagal menghapus data: ") : QStringLiteral("Gagal menyimpan data: ")) + reason;
}

QLabel *MasterDataDesktopPage::addFailureLabel(AlertDialog *dialog)
{
    // Parented to the dialog's panel, hidden until an action fails.
    auto *failure = new PlainLabel(dialog->panel());
    failure->setObjectName(QStringLiteral("dialogFailure"));
    failure->setWordWrap(true);
    failure->setProperty("role", QStringLiteral("errorText"));
    failure->hide();
    dialog->contentLayout()->addWidget(failure);
    return failure;
}

void MasterDataDesktopPage::confirmDelete(const QString &question, const QString &thing,
                                          std::function<QCoro::Task<bool>()> remove)
{
    auto *dialog = new AlertDialog(this, QStringLiteral("Hapus Data?"), question);
    QLabel *failure = addFailureLabel(dialog);
    dialog->addAction(QStringLiteral("Batal"), false, AlertDialog::TextAction);
    QPushButton *confirm = dialog->addButton(QStringLiteral("Hapus"), AlertDialog::DangerAction);
    // Guarded pointers let the slot and the coroutine see when the dialog or its label is gone.
    QPointer<AlertDialog> guard(dialog);
    QPointer<QLabel> failureGuard(failure);
    connect(confirm, &QPushButton::clicked, this,
            [this, guard, failureGuard, remove, thing] { runDialogAction(guard, failureGuard, remove, true, thing); });
    dialog->open();
}

AlertDialog *MasterDataDesktopPage::openForm(const QString &title, QWidget *fields, QLineEdit *nameField,
                                             const QString &thing, std::function<QCoro::Task<bool>()> save)
{
    auto *dialog = new AlertDialog(this, title, QString());
    dialog->panel()->setMinimumWidth(440);
    fields->setParent(dialog->panel());
    dialog->contentLayout()->addWidget(fields);
    QLabel *failure = addFailureLabel(dialog);
    dialog->addAction(QStringLiteral("Batal"), false, AlertDialog::TextAction);
    QPushButton *submit = dialog->addButton(QStringLiteral("Simpan"), AlertDialog::PrimaryAction);
    submit->setDefault(true);
    QPointer<AlertDialog> guard(dialog);
    QPointer<QLabel> failureGuard(failure);
    QPointer<QLineEdit> name(nameField);
    // A blank name is ignored without a message. Both "Simpan" and Return in the name field take
    // this path.
    auto run = [this, guard, failureGuard, name, save, thing] {
        if (!name || name->text().trimmed().isEmpty())
            return;
        runDialogAction(guard, failureGuard, save, false, thing);
    };
    connect(submit, &QPushButton::clicked, this, run);
    connect(nameField, &QLineEdit::returnPressed, this, run);
    dialog->open();
    return dialog;
}

QCoro::Task<void> MasterDataDesktopPage::runDialogAction(QPointer<AlertDialog> dialog, QPointer<QLabel> failure,
                                                         std::function<QCoro::Task<bool>()> action, bool deleting,
                                                         QString thing)
{
    // A disabled panel marks a request already running, so a second click or Return during it does
    // nothing. The same happens once the dialog is gone or finished.
    if (!dialog || dialog->isFinished() || !dialog->panel()->isEnabled())
        co_return;
    // Copied into the coroutine frame, so the error is read after the await through a pointer that
    // becomes null if the holder is destroyed.
    QPointer<StateHolder> holder = m_holder;
    // One request at a time: the dialog waits, greyed, for the answer.
    dialog->panel()->setEnabled(false);
    if (failure)
        failure->hide();
    const bool ok = co_await action();
    // The dialog may be closed or destroyed while the action runs; then nothing more is done.
    if (!dialog || dialog->isFinished())
        co_return;
    dialog->panel()->setEnabled(true);
    if (ok) {
        dialog->done(true);
        co_return;
    }
    if (failure) {
        // With no holder left, the reason is empty and only the "Gagal …" prefix shows.
        failure->setText(friendlyFailure(holder ? holder->error() : QString(), deleting, thing));
        failure->show();
    }
}

#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class AlertDialog;
class DesktopCellDelegate;
class DesktopDataTable;
class DesktopPageScaffold;
class DesktopRecordTableModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class StateHolder;

// What the three master data pages (host plants, sample parts, target
// pests) share: the scaffold with the button "Tambah Data", a body that shows
// a progress ring, the error view or the table bound to the page's state
// holder, the delete confirmation and the form dialog. The pages write only
// through their state holder. "Tambah Data" and the rows' edit and delete
// actions are offered only to the accounts that may change master data
// (Permissions); everyone else only reads.
//
// A failed save or delete keeps its dialog open with the reason in words a
// person understands under the fields (friendlyFailure()).
//
// Object names: "addButton", "masterLoading", "masterError", "masterErrorText",
// "masterRetry", "dataTable"; in the dialogs "dialogFailure" and the
// AlertDialog buttons ("alertAction_Batal", "alertAction_Simpan",
// "alertAction_Hapus").
class MasterDataDesktopPage : public QWidget
{
    Q_OBJECT
public:
    DesktopDataTable *table() const { return m_table; }
    DesktopRecordTableModel *tableModel() const { return m_model; }

    // The reason of a failed save or delete as the dialog shows it. A row
    // that other records still point to is named as such; anything else is
    // "Gagal menyimpan data: …" / "Gagal menghapus data: …" with the
    // holder's prefixes and every "Exception: " removed.
    static QString friendlyFailure(const QString &holderError, bool deleting, const QString &thing);

protected:
    MasterDataDesktopPage(const QString &objectName, const QString &title, const QString &subtitle, QWidget *parent);

    // Binds the page to its holder and starts the forced reload after the
    // first frame.
    void bind(StateHolder *holder);
    // The signed-in account may add, edit and delete rows here.
    bool canManage() const { return m_canManage; }
    // The row actions: detail (when `withDetail`), edit and delete; only
    // the detail for an account that may not change master data.
    void setRowActions(bool withDetail);
    // Widgets placed in the header before "Tambah Data".
    void setLeadingHeaderWidgets(const QList<QWidget *> &widgets);
    DesktopCellDelegate *delegate() const { return m_delegate; }

    // The size of the holder's whole list.
    virtual int listSize() const = 0;
    // Copies (shares) the rows the table is to show from the holder and
    // answers their number; the table's cells read only this copy, so they
    // never see a list that changed under them.
    virtual int takeRows() = 0;
    virtual QCoro::Task<void> reload() = 0;
    virtual void openCreate() = 0;
    virtual void onAction(int row, const QString &key) = 0;
    virtual void onRowActivated(int row) { onAction(row, QStringLiteral("detail")); }

    // Redraws the body from the holder; pages call it after a change of
    // their own filter.
    void refresh();

    // "Hapus Data?" with `question`; "Hapus" runs `remove` and closes the
    // dialog only when it answers true. `thing` names the row in messages
    // ("data inang").
    void confirmDelete(const QString &question, const QString &thing, std::function<QCoro::Task<bool>()> remove);

    // A form dialog titled `title` with the page's fields in `fields`:
    // "Batal" closes it, "Simpan" does nothing while `nameField` holds only
    // blanks, otherwise runs `save` and closes on true.
    AlertDialog *openForm(const QString &title, QWidget *fields, QLineEdit *nameField, const QString &thing,
                          std::function<QCoro::Task<bool>()> save);

private:
    QCoro::Task<void> runDialogAction(QPointer<AlertDialog> dialog, QPointer<QLabel> failure,
                                      std::function<QCoro::Task<bool>()> action, bool deleting, QString thing);
    QLabel *addFailureLabel(AlertDialog *dialog);

    QPointer<StateHolder> m_holder;
    bool m_canManage = false;
    DesktopPageScaffold *m_scaffold;
    QPushButton *m_add;
    QStackedWidget *m_body;
    QLabel *m_errorText;
    DesktopDataTable *m_table;
    DesktopRecordTableModel *m_model;
    DesktopCellDelegate *m_delegate;
};

/*
 * Builds two-button confirmation dialogs on AlertDialog and turns the dialog's answer into a bool
 * for coroutine callers. The delete variants go through showDeleteConfirmation, which takes an
 * open dialog from openDeleteConfirmation and awaits its result. showConfirmation builds its own
 * dialog with texts and a style chosen by the caller.
 */
#include "ui/widgets/common/dialog_helper.h"

#include "ui/widgets/common/alert_dialog.h"

AlertDialog *DialogHelper::openDeleteConfirmation(QWidget *context, const QString &message, const QString &title)
{
    auto *dialog = new AlertDialog(context, title, message);
    // The boolean passed with each action is the value the dialog's result carries when that
    // action is chosen.
    dialog->addAction(QStringLiteral("Cancel"), false, AlertDialog::TextAction);
    dialog->addAction(QStringLiteral("Delete"), true, AlertDialog::DangerAction);
    dialog->open();
    return dialog;
}

QCoro::Task<bool> DialogHelper::showDeleteConfirmation(QWidget *context, QString message, QString title)
{
    AlertDialog *dialog = openDeleteConfirmation(context, message, title);
    const QVariant answer = co_await dialog->result();
    // toBool() turns an invalid QVariant into false, so closing the dialog without choosing
    // "Delete" answers no.
    co_return answer.toBool();
}

QCoro::Task<bool> DialogHelper::showDeletePhotoConfirmation(QWidget *context)
{
    return showDeleteConfirmation(context, QStringLiteral("Are you sure you want to delete this photo?"),
                                  QStringLiteral("Delete Photo"));
}

QCoro::Task<bool> DialogHelper::showDeleteRecordConfirmation(QWidget *context)
{
    return showDeleteConfirmation(
        context,
        QStringLiteral(
            "Are you sure you want to delete this sample record? All associated photos will also be deleted."),
        QStringLiteral("Delete Sample"));
}

QCoro::Task<bool> DialogHelper::showConfirmation(QWidget *context, QString title, QString message, QString confirmText,
                                                 bool destructive, QString cancelText)
{
    auto *dialog = new AlertDialog(context, title, message);
    dialog->addAction(cancelText, false, AlertDialog::TextAction);
    // `destructive` only picks the red style; the confirming action yields true either way.
    dialog->addAction(confirmText, true, destructive ? AlertDialog::DangerAction : AlertDialog::PrimaryAction);
    dialog->open();
    const QVariant answer = co_await dialog->result();
    co_return answer.toBool();
}

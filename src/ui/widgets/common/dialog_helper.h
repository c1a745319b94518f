#pragma once

#include <QString>

#include <QCoroTask>

class AlertDialog;
class QWidget;

// The shared confirmation dialogs. Each opens a modal alert over the window
// of `context` and yields the user's answer; closing the dialog in any other
// way (Escape, a click outside it) counts as "no".
//
//   if (!co_await DialogHelper::showDeletePhotoConfirmation(this))
//       co_return;
class DialogHelper
{
public:
    // Title and message as given; actions "Cancel" (false) and "Delete" in red (true).
    static QCoro::Task<bool> showDeleteConfirmation(QWidget *context, QString message, QString title);
    // "Delete Photo" / "Are you sure you want to delete this photo?"
    static QCoro::Task<bool> showDeletePhotoConfirmation(QWidget *context);
    // "Delete Sample" / "Are you sure you want to delete this sample record? All associated photos will also be
    // deleted."
    static QCoro::Task<bool> showDeleteRecordConfirmation(QWidget *context);

    // Any yes/no question: "Cancel" (false) and `confirmText` (true), the
    // latter in red when `destructive`.
    static QCoro::Task<bool> showConfirmation(QWidget *context, QString title, QString message, QString confirmText,
                                              bool destructive = false, QString cancelText = QStringLiteral("Cancel"));

    // The dialog behind showDeleteConfirmation, already open; its result is
    // true for "Delete" and invalid otherwise.
    static AlertDialog *openDeleteConfirmation(QWidget *context, const QString &message, const QString &title);
};

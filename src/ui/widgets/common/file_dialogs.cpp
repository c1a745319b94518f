#include "ui/widgets/common/file_dialogs.h"

#include "ui/widgets/common/pending_result.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace FileDialogs
{

QString startFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QCoro::Task<QString> openFile(QWidget *context, QString title, QString filter)
{
    // The answer is kept apart from the dialog: awaiting a signal of the
    // dialog itself would never resume once the dialog is deleted, and a
    // dialog deleted with its window must still answer (with nothing).
    PendingResult answer;
    auto *dialog = new QFileDialog(context ? context->window() : nullptr, title, startFolder(), filter);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->selectFile(QString());
    QObject::connect(dialog, &QFileDialog::finished, dialog, [answer, dialog](int code) mutable {
        const QStringList files = dialog->selectedFiles();
        answer.deliver(code == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.deliver(QString()); });
    dialog->open();
    const QVariant chosen = co_await answer.wait();
    co_return chosen.toString();
}

} // namespace FileDialogs

#pragma once

// Drives the program's own file dialog (FileDialogs::openFile: Qt's widget
// dialog, object name "fileDialog") as a person does: waits until it is
// shown, types the file's path into its file name field and accepts it, or
// cancels it. Only for test programs that link the widget library.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace FileDialogDriver
{

// What the dialog showed before the test touched it.
struct Shown {
    bool found = false;
    QString directory; // the folder it opened in
    QString fileName;  // the text of its file name field
};

// The visible file dialog; null when none appears within `timeoutMs`.
inline QFileDialog *waitForDialog(int timeoutMs = 10000)
{
    QFileDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                if (dialog && dialog->isVisible() && dialog->objectName() == QLatin1String("fileDialog")) {
                    found = dialog;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

inline Shown shownState(QFileDialog *dialog)
{
    Shown shown;
    shown.found = dialog != nullptr;
    if (!dialog)
        return shown;
    shown.directory = dialog->directory().absolutePath();
    if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        shown.fileName = edit->text();
    return shown;
}

// Types `path` into the open dialog and accepts it.
inline Shown choose(const QString &path, int timeoutMs = 10000)
{
    QFileDialog *dialog = waitForDialog(timeoutMs);
    const Shown shown = shownState(dialog);
    if (!dialog)
        return shown;
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (edit)
        edit->setText(path);
    else
        dialog->selectFile(path);
    // As the "Open" button does (QFileDialog's override is not public).
    static_cast<QDialog *>(dialog)->accept();
    return shown;
}

// Cancels the open dialog.
inline Shown cancel(int timeoutMs = 10000)
{
    QFileDialog *dialog = waitForDialog(timeoutMs);
    const Shown shown = shownState(dialog);
    if (dialog)
        dialog->reject();
    return shown;
}

// Whether no file dialog is shown any more (it closes when answered and is
// deleted soon after).
inline bool closed(int timeoutMs = 5000)
{
    return QTest::qWaitFor(
        [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<QFileDialog *>(w) && w->isVisible())
                    return false;
            }
            return true;
        },
        timeoutMs);
}

} // namespace FileDialogDriver

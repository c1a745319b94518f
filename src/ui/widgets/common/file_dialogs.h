#pragma once

#include <QString>

#include <QCoroTask>

class QWidget;

// The file dialogs of the program, opened without a nested event loop.
namespace FileDialogs
{

// Lets the person choose one existing file; the full path, or empty text
// when the dialog is cancelled or goes away with its window. The dialog
// (object name "fileDialog") is window-modal over the window of `context`,
// starts in startFolder() with an empty file name, and is deleted after its
// answer has been taken; the caller resumes one turn of the event loop
// after the dialog closed, whatever became of the dialog.
QCoro::Task<QString> openFile(QWidget *context, QString title, QString filter);

// The folder the dialogs start in: the pictures folder when it exists, else
// the home folder.
QString startFolder();

} // namespace FileDialogs

#pragma once

#include <QString>

#include <QCoroTask>

class QWidget;

// Lets the user choose one JPEG or PNG picture file in the file dialog of
// FileDialogs::openFile. Empty text when cancelled.
namespace ImageFilePicker
{

QCoro::Task<QString> pick(QWidget *parent);

} // namespace ImageFilePicker

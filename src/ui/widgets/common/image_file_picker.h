#pragma once

#include <QString>

#include <functional>

class QWidget;

// Lets the user choose one picture file (the system file dialog). Empty
// text when cancelled. Tests replace the dialog with a function of their own.
namespace ImageFilePicker
{

QString pick(QWidget *parent);
void setPickerForTesting(std::function<QString(QWidget *)> picker);

} // namespace ImageFilePicker

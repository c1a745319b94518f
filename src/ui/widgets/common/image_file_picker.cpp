/*
 * Opens the shared file dialog with a fixed title and a filter listing the JPEG and PNG extensions
 * in both cases.
 */
#include "ui/widgets/common/image_file_picker.h"

#include "ui/widgets/common/file_dialogs.h"

namespace ImageFilePicker
{

QCoro::Task<QString> pick(QWidget *parent)
{
    const QString title = QStringLiteral("Pilih Foto");
    const QString filter = QStringLiteral("Gambar (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)");
    co_return co_await FileDialogs::openFile(parent, title, filter);
}

} // namespace ImageFilePicker

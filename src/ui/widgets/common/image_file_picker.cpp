#include "ui/widgets/common/image_file_picker.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace ImageFilePicker
{

namespace
{
std::function<QString(QWidget *)> & override()
{
    static std::function<QString(QWidget *)> picker;
    return picker;
}
} // namespace

QString pick(QWidget *parent)
{
    if (override())
        return override()(parent);
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Pilih Foto"),
                                        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                        QStringLiteral("Images (*.jpg *.jpeg *.png)"));
}

void setPickerForTesting(std::function<QString(QWidget *)> picker)
{
    override() = std::move(picker);
}

} // namespace ImageFilePicker

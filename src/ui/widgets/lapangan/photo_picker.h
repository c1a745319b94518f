#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

// One picture chosen by the officer: its encoded bytes and a file name, or,
// when the chosen file could not be read, no bytes and why.
struct PickedPhoto {
    QByteArray bytes;
    QString fileName;
    QString readError = {};
};

// Where record photos come from: the camera (Qt Multimedia) when the
// machine has one, and always a file picker for JPEG and PNG pictures
// (ImageFilePicker).
// Both answer nothing when the officer cancels. Neither decodes the
// picture: that is the photo processing's job, which refuses what it
// cannot read.
class PhotoPicker
{
public:
    virtual ~PhotoPicker() = default;

    virtual bool hasCamera() const;
    virtual QCoro::Task<std::optional<PickedPhoto>> takePicture(QWidget *context);
    virtual QCoro::Task<std::optional<PickedPhoto>> pickFile(QWidget *context);

    // The picker in use (the platform's unless replaced, e.g. in tests);
    // setInstance(nullptr) goes back to the platform's.
    static PhotoPicker &instance();
    static void setInstance(PhotoPicker *picker);
};

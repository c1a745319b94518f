#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_foto_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class FitDataLapanganRepository;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
struct PickedPhoto;

// The photos of one field record: the heading "Photos" with "{count}
// photos", the buttons that add a picture (camera when the machine has
// one, and a file picker), and a grid of two columns of square cells 12
// apart, each with a dark round "×" that deletes the photo after the
// delete-photo confirmation. Tapping a photo shows it full size.
//
// A photo is shown from its file when it is local, otherwise from the
// server; when the server cannot give it, from the local copy
// "{photos}/{id}.jpg" if there is one, else a broken-image placeholder.
//
// Adding reduces and stamps the picture (off the interface thread),
// uploads it and keeps the local copy, through the field data
// repository; a picture that cannot be decoded is refused with a red
// message and nothing is uploaded.
//
// The buttons that add a picture and the "×" marks are offered only to the
// accounts that may change the record's photos (Permissions: the officer
// who captured the record and the UPT head of its unit); everyone else
// sees the photos only.
//
// The widget holds the record's photo list: it loads it with reload(), or
// takes one given with setPhotos(). photosChanged() tells the screen.
//
// Object names: "photoSection", "photoCount", "addPhotoCamera",
// "addPhotoFile", "photoProcessing", "photoEmpty", "photoGrid",
// "photoCell" (property "photoId") with "photoImage" and "photoDelete"
// inside.
class FitDataLapanganDetailPhotoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FitDataLapanganDetailPhotoWidget(const FitDataLapanganModel &record, QWidget *parent = nullptr);

    const FitDataLapanganModel &record() const { return m_record; }
    void setRecord(const FitDataLapanganModel &record);
    // Whether the signed-in account is offered adding and deleting photos.
    bool offersAdding() const { return m_mayAdd; }
    bool offersDeleting() const { return m_mayDelete; }
    const QList<FitFotoModel> &photos() const { return m_photos; }
    void setPhotos(const QList<FitFotoModel> &photos);
    bool isProcessing() const { return m_isProcessing; }
    bool isLoading() const { return m_isLoading; }
    // The folder of local copies (null until known).
    std::optional<QString> localPhotosPath() const { return m_localPhotosPath; }

    // Loads the record's photos from the server; a failure shows a red
    // snack bar and keeps the list.
    QCoro::Task<void> reload();
    // Camera (or file picker when there is no camera) then upload.
    QCoro::Task<void> _addPhoto();
    QCoro::Task<void> _addPhotoFromFile();
    // The upload step on its own, with a picture at hand.
    QCoro::Task<void> _uploadPhoto(PickedPhoto picked);
    QCoro::Task<void> _deletePhoto(FitFotoModel photo);
    // The full-size view of a photo.
    void _openPhoto(const FitFotoModel &photo);

    // Where to show a photo from first (file path or address).
    QString imageSourceFor(const FitFotoModel &photo) const;
    // The local copy of a photo when it exists, else empty.
    QString localCopyFor(const FitFotoModel &photo) const;

Q_SIGNALS:
    void photosChanged();

private:
    void rebuildGrid();
    void setProcessing(bool processing);
    // Reads the signed-in account's permissions for the record and shows or
    // hides the add buttons and delete marks accordingly.
    void applyPermissions();

    FitDataLapanganModel m_record;
    QList<FitFotoModel> m_photos;
    FitDataLapanganRepository *m_repository = nullptr;
    QString m_baseUrl;
    std::optional<QString> m_localPhotosPath;
    bool m_isProcessing = false;
    bool m_isLoading = false;
    bool m_mayAdd = false;
    bool m_mayDelete = false;

    QLabel *m_count = nullptr;
    QPushButton *m_camera = nullptr;
    QPushButton *m_file = nullptr;
    QWidget *m_processing = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
};

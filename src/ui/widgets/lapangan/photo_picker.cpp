/*
 * Supplies record photos from a live camera preview or from a picture file, and returns the
 * encoded bytes with a file name through coroutines. takePicture opens a CameraCaptureOverlay,
 * awaits the value it closes with, and encodes the captured QImage as JPEG on a worker thread.
 * pickFile awaits ImageFilePicker and reads the chosen file on a worker thread. A read failure
 * becomes a PickedPhoto with empty bytes and a readError rather than nullopt. instance() returns
 * the picker installed with setInstance, or else a function-local platform picker, so callers and
 * tests share one static slot.
 */
#include "ui/widgets/lapangan/photo_picker.h"

#include "core/utils/app_log.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/image_file_picker.h"
#include "ui/widgets/common/modal_overlay.h"

#include <QBuffer>
#include <QCamera>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include <QtConcurrent>
#include <memory>
#include <utility>

#include <QCoroFuture>
#include <QCoroSignal>

namespace
{

// Function-local static slot for the picker installed by setInstance. It is returned by reference
// so setInstance can write it and instance can read it; null means the platform picker is in use.
PhotoPicker *&current()
{
    static PhotoPicker *picker = nullptr;
    return picker;
}

// A live preview of the default camera with "Ambil Foto" and "Batal";
// closes with the captured picture (a QImage) or nothing.
class CameraCaptureOverlay : public ModalOverlay
{
public:
    // Builds the panel, then links camera, image capture and video sink in one session and starts
    // the camera at once. The shoot button starts disabled and is enabled only when the capture
    // reports it is ready.
    explicit CameraCaptureOverlay(QWidget *anyWidgetInWindow) : ModalOverlay(anyWidgetInWindow)
    {
        setObjectName(QStringLiteral("cameraOverlay"));
        auto *panel = new QFrame;
        panel->setObjectName(QStringLiteral("cameraPanel"));
        panel->setAttribute(Qt::WA_StyledBackground);
        panel->setStyleSheet(QStringLiteral("QFrame#cameraPanel { background: white; border-radius: 12px; }"));
        panel->setFixedSize(680, 540);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(16, 16, 16, 16);
        auto *title = new QLabel(QStringLiteral("Ambil Foto"), panel);
        title->setProperty("role", "sectionTitle");
        column->addWidget(title);
        m_preview = new QLabel(panel);
        m_preview->setObjectName(QStringLiteral("cameraPreview"));
        m_preview->setAlignment(Qt::AlignCenter);
        m_preview->setMinimumSize(640, 400);
        m_preview->setStyleSheet(QStringLiteral("background: #111; color: white; border-radius: 8px;"));
        m_preview->setText(QStringLiteral("Menyiapkan kamera..."));
        column->addWidget(m_preview, 1);
        auto *row = new QHBoxLayout;
        auto *cancel = new QPushButton(QStringLiteral("Batal"), panel);
        cancel->setProperty("variant", QStringLiteral("outlined"));
        m_shoot = new QPushButton(QStringLiteral("Ambil Foto"), panel);
        m_shoot->setObjectName(QStringLiteral("cameraShoot"));
        m_shoot->setEnabled(false);
        row->addWidget(cancel, 1);
        row->addWidget(m_shoot, 1);
        column->addLayout(row);
        setPanel(panel);

        m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
        m_capture = new QImageCapture(this);
        m_sink = new QVideoSink(this);
        m_session.setCamera(m_camera);
        m_session.setImageCapture(m_capture);
        m_session.setVideoSink(m_sink);
        // Each preview frame is converted and scaled to the label's current size, keeping its
        // aspect ratio. A frame that converts to a null image is dropped, so the last picture or
        // the placeholder text stays.
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            const QImage image = frame.toImage();
            if (image.isNull())
                return;
            m_preview->setPixmap(
                QPixmap::fromImage(image.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
        });
        // Shooting is possible only while the capture is ready, so a click before the camera is up
        // cannot reach capture().
        connect(m_capture, &QImageCapture::readyForCaptureChanged, m_shoot, &QPushButton::setEnabled);
        // The overlay closes with the captured QImage as its value. Cancel closes with no value,
        // which takePicture reads as an invalid QVariant.
        connect(m_capture, &QImageCapture::imageCaptured, this,
                [this](int, const QImage &image) { done(QVariant::fromValue(image)); });
        // Capture and camera errors only replace the preview text. The overlay stays open, so the
        // user can still cancel.
        connect(m_capture, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString &text) {
            m_preview->setText(QStringLiteral("Kamera gagal: ") + text);
        });
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
            m_preview->setText(QStringLiteral("Kamera gagal: ") + text);
        });
        connect(cancel, &QPushButton::clicked, this, [this] { done(); });
        connect(m_shoot, &QPushButton::clicked, this, [this] {
            // Disabled before capturing so a second click cannot request another capture. The
            // readyForCaptureChanged connection may enable it again.
            m_shoot->setEnabled(false);
            m_capture->capture();
        });
        m_camera->start();
    }
    // Stops the camera when the overlay goes away. The camera, capture and sink are children of
    // the overlay.
    ~CameraCaptureOverlay() override { m_camera->stop(); }

private:
    // A plain member rather than a child object, so the session lives exactly as long as the
    // overlay that owns its three parts.
    QMediaCaptureSession m_session;
    QCamera *m_camera = nullptr;
    QImageCapture *m_capture = nullptr;
    QVideoSink *m_sink = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_shoot = nullptr;
};

} // namespace

// The platform picker is a function-local static that lasts for the whole program. It is used only
// while no replacement is installed.
PhotoPicker &PhotoPicker::instance()
{
    static PhotoPicker platform;
    return current() ? *current() : platform;
}

void PhotoPicker::setInstance(PhotoPicker *picker)
{
    current() = picker;
}

bool PhotoPicker::hasCamera() const
{
    // True when at least one video input is listed. takePicture checks this first and answers
    // nullopt without opening any overlay.
    return !QMediaDevices::videoInputs().isEmpty();
}

QCoro::Task<std::optional<PickedPhoto>> PhotoPicker::takePicture(QWidget *context)
{
    if (!hasCamera())
        co_return std::nullopt;
    // Opened over the window of context. result() resumes with the value passed to done().
    auto *overlay = new CameraCaptureOverlay(context);
    overlay->open();
    const QVariant value = co_await overlay->result();
    if (!value.isValid())
        co_return std::nullopt;
    const QImage image = value.value<QImage>();
    // Encoding a full camera frame takes a while: off the interface thread.
    // The future is a named local: g++ 12 may destroy a lambda captured by
    // value inside a co_await expression twice.
    QFuture<QByteArray> encoding = QtConcurrent::run([image] {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        // Encodes JPEG at quality 92. If saving fails, out stays empty, and takePicture treats
        // that as no picture.
        image.save(&buffer, "JPEG", 92);
        return out;
    });
    const QByteArray bytes = co_await encoding;
    if (bytes.isEmpty())
        co_return std::nullopt;
    // The name is the local time in yyyyMMdd_HHmmss form, so two captures within the same second
    // get the same name.
    const QString name =
        QStringLiteral("camera_%1.jpg").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    co_return PickedPhoto{bytes, name};
}

QCoro::Task<std::optional<PickedPhoto>> PhotoPicker::pickFile(QWidget *context)
{
    // An empty path means the user cancelled the picker.
    const QString path = co_await ImageFilePicker::pick(context);
    if (path.isEmpty())
        co_return std::nullopt;
    // A camera-sized file takes a moment to read: off the interface thread.
    // (A named future, as in takePicture.)
    QFuture<std::pair<QByteArray, QString>> reading = QtConcurrent::run([path]() -> std::pair<QByteArray, QString> {
        // Open and read errors come back as text in the pair instead of being thrown, so the
        // worker's future always completes with a value.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {QByteArray(), file.errorString()};
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return {QByteArray(), file.errorString()};
        return {bytes, QString()};
    });
    const std::pair<QByteArray, QString> read = co_await reading;
    const QString name = QFileInfo(path).fileName();
    // A read failure still yields a PickedPhoto, with empty bytes and "name: reason" as readError,
    // so the caller can report it. Only a cancel gives nullopt.
    if (!read.second.isEmpty()) {
        TLOG << "PhotoPicker: cannot read " << path << ": " << read.second;
        co_return PickedPhoto{QByteArray(), name, QStringLiteral("%1: %2").arg(name, read.second)};
    }
    co_return PickedPhoto{read.first, name, QString()};
}

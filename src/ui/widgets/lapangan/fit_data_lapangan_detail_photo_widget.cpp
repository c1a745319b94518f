/*
 * Shows and manages a record's photos: a header with the count and add buttons, a busy row, an
 * empty placeholder and a two-column grid of square cells. The repository, base URL and local
 * photos folder are fixed at construction. reload and setPhotos replace the list, while uploads
 * and deletions change m_photos in place. Each change goes through rebuildGrid, which recreates
 * every cell, and emits photosChanged. Permissions decide which add buttons and delete marks
 * appear. The coroutines hold a QPointer to the widget and return without touching it if it was
 * destroyed while they waited.
 */
#include "ui/widgets/lapangan/fit_data_lapangan_detail_photo_widget.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "data/repositories/base/fit_data_lapangan_repository.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "providers/state_holder.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/signed_in.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dialog_helper.h"
#include "ui/widgets/common/image_view.h"
#include "ui/widgets/common/modal_overlay.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/lapangan/photo_picker.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace
{

// A square cell: the photo, cropped to cover it, and the delete mark.
class PhotoCell : public QWidget
{
public:
    // heightForWidth returns the width, so in the grid each cell is a square. The image fills the
    // cell and the delete mark sits in its top-right corner.
    PhotoCell(const QString &source, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("photoCell"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        image = new ImageView(this);
        image->setObjectName(QStringLiteral("photoImage"));
        image->setScaleMode(ImageView::ScaleMode::Cover);
        image->setCornerRadius(10);
        image->setCursor(Qt::PointingHandCursor);
        image->setSource(source);
        remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("photoDelete"));
        remove->setText(QStringLiteral("×"));
        remove->setToolTip(QStringLiteral("Hapus foto"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setFixedSize(28, 28);
        remove->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,160); color: white; border: none;"
                                             " border-radius: 14px; font-size: 18px; font-weight: 700; padding: 0; }"
                                             "QToolButton:hover { background: rgba(211,47,47,220); }"));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {240, 240}; }
    QSize minimumSizeHint() const override { return {80, 80}; }

    ImageView *image = nullptr;
    QToolButton *remove = nullptr;

protected:
    // The image covers the whole cell, and the mark is kept 8 pixels from the top and right edges.
    // Raising the mark keeps it above the image, which was created first.
    void resizeEvent(QResizeEvent *) override
    {
        image->setGeometry(rect());
        remove->move(width() - remove->width() - 8, 8);
        remove->raise();
    }
};

// The full-size view: zoom with the wheel from 0.5 to 4 times, drag to
// pan, a white close button in the top-right corner.
class PhotoZoomView : public QGraphicsView
{
public:
    // The scene rect adds a 20-pixel margin around the picture, so fitting leaves a border around
    // it.
    explicit PhotoZoomView(const QImage &image, QWidget *parent) : QGraphicsView(parent)
    {
        setObjectName(QStringLiteral("photoZoomView"));
        setScene(new QGraphicsScene(this));
        m_item = scene()->addPixmap(QPixmap::fromImage(image));
        m_item->setTransformationMode(Qt::SmoothTransformation);
        scene()->setSceneRect(m_item->boundingRect().adjusted(-20, -20, 20, 20));
        setDragMode(QGraphicsView::ScrollHandDrag);
        setRenderHint(QPainter::SmoothPixmapTransform);
        setFrameShape(QFrame::NoFrame);
        setStyleSheet(QStringLiteral("background: transparent;"));
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    }
    // Every resize fits the picture again, which resets the zoom to 1 and drops any zoom the user
    // had applied.
    void resizeEvent(QResizeEvent *event) override
    {
        QGraphicsView::resizeEvent(event);
        fit();
    }
    void fit()
    {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        // m_base stores the fitted scale, and zoom() reports the current scale relative to it.
        m_base = transform().m11();
    }
    qreal zoom() const { return m_base > 0 ? transform().m11() / m_base : 1.0; }

protected:
    // Wheel up multiplies by 1.15 and anything else divides by it, clamped between 0.5 and 4 times
    // the fitted scale. Only the ratio is applied: at zoom 3.9, one step up would give 4.485, so
    // it is clamped to 4 and a scale of 4 / 3.9 is applied. The event is not passed on, so the
    // wheel never scrolls.
    void wheelEvent(QWheelEvent *event) override
    {
        const qreal factor = event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
        const qreal next = qBound(0.5, zoom() * factor, 4.0);
        const qreal apply = next / zoom();
        scale(apply, apply);
    }

private:
    QGraphicsPixmapItem *m_item = nullptr;
    qreal m_base = 1;
};

// A dark modal layer that shows the zoom view, or a broken-image icon when the image is null. The
// close button shares the same grid cell, aligned to its top right.
class PhotoOverlay : public ModalOverlay
{
public:
    PhotoOverlay(QWidget *anyWidgetInWindow, const QImage &image) : ModalOverlay(anyWidgetInWindow)
    {
        setObjectName(QStringLiteral("photoOverlay"));
        setBarrierColor(QColor(0, 0, 0, 200));
        auto *panel = new QWidget;
        panel->setObjectName(QStringLiteral("photoOverlayPanel"));
        auto *layout = new QGridLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        if (image.isNull()) {
            auto *broken = new PlainLabel(panel);
            broken->setPixmap(AppIcons::pixmap(AppIcons::BrokenImage, QColor(0xBD, 0xBD, 0xBD), 96));
            broken->setAlignment(Qt::AlignCenter);
            layout->addWidget(broken, 0, 0);
        } else {
            m_view = new PhotoZoomView(image, panel);
            layout->addWidget(m_view, 0, 0);
        }
        auto *close = new QToolButton(panel);
        close->setObjectName(QStringLiteral("photoOverlayClose"));
        close->setIcon(AppIcons::icon(AppIcons::Close, Qt::white, 24));
        close->setIconSize(QSize(24, 24));
        close->setFixedSize(40, 40);
        close->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,120); border-radius: 20px; }"));
        connect(close, &QToolButton::clicked, this, [this] { done(); });
        layout->addWidget(close, 0, 0, Qt::AlignTop | Qt::AlignRight);
        setPanel(panel);
    }

protected:
    // The panel is always inset 40 pixels from the area, whatever the progress, so it does not
    // change size while the overlay opens.
    QRect panelRect(const QRect &area, qreal progress) const override
    {
        Q_UNUSED(progress);
        return area.adjusted(40, 40, -40, -40);
    }

private:
    PhotoZoomView *m_view = nullptr;
};

} // namespace

// The repository and the service are both optional. Without a repository, reload, upload and
// delete return early. Without the service the base URL stays empty.
FitDataLapanganDetailPhotoWidget::FitDataLapanganDetailPhotoWidget(const FitDataLapanganModel &record, QWidget *parent)
    : QWidget(parent), m_record(record)
{
    setObjectName(QStringLiteral("photoSection"));
    m_repository = sl.tryGet<FitDataLapanganRepository>();
    if (auto *service = sl.tryGet<PocketBaseService>())
        m_baseUrl = service->baseUrl().toString();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new PlainLabel(QStringLiteral("Photos"), this);
    title->setProperty("role", "sectionTitle");
    header->addWidget(title);
    m_count = new PlainLabel(this);
    m_count->setObjectName(QStringLiteral("photoCount"));
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    header->addStretch(1);
    header->addWidget(m_count);
    m_camera = new QPushButton(QStringLiteral("Kamera"), this);
    m_camera->setObjectName(QStringLiteral("addPhotoCamera"));
    m_camera->setToolTip(QStringLiteral("Ambil foto dengan kamera"));
    m_camera->setIcon(DesktopIcons::icon(QStringLiteral("camera"), Qt::white));
    m_file = new QPushButton(QStringLiteral("Pilih File"), this);
    m_file->setObjectName(QStringLiteral("addPhotoFile"));
    m_file->setProperty("variant", QStringLiteral("outlined"));
    m_file->setToolTip(QStringLiteral("Pilih foto JPEG atau PNG"));
    m_file->setIcon(AppIcons::icon(AppIcons::Image, AppTheme::color(AppTheme::Primary)));
    header->addWidget(m_camera);
    header->addWidget(m_file);
    column->addLayout(header);
    connect(m_camera, &QPushButton::clicked, this, [this] { _addPhoto(); });
    connect(m_file, &QPushButton::clicked, this, [this] { _addPhotoFromFile(); });

    m_processing = new QWidget(this);
    m_processing->setObjectName(QStringLiteral("photoProcessing"));
    auto *processingRow = new QHBoxLayout(m_processing);
    processingRow->setContentsMargins(0, 0, 0, 0);
    processingRow->addWidget(new ProgressRing(18, AppTheme::color(AppTheme::Primary), m_processing));
    processingRow->addWidget(new PlainLabel(QStringLiteral("Memproses dan mengunggah foto..."), m_processing), 1);
    m_processing->hide();
    column->addWidget(m_processing);

    auto *empty = new QFrame(this);
    empty->setObjectName(QStringLiteral("photoEmpty"));
    empty->setFixedHeight(150);
    empty->setAttribute(Qt::WA_StyledBackground);
    empty->setStyleSheet(QStringLiteral("QFrame#photoEmpty { background: %1; border: 1px dashed #BDBDBD;"
                                        " border-radius: 10px; }")
                             .arg(AppTheme::css(AppTheme::color(AppTheme::PageBackground))));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto *emptyIcon = new PlainLabel(empty);
    emptyIcon->setPixmap(AppIcons::pixmap(AppIcons::Image, AppTheme::color(AppTheme::Hint), 40));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    auto *emptyText = new PlainLabel(QStringLiteral("No photos attached yet"), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setStyleSheet(QStringLiteral("border: none; background: transparent; color: %1;")
                                 .arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    column->addWidget(empty);

    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("photoGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(12);
    m_gridLayout->setColumnStretch(0, 1);
    m_gridLayout->setColumnStretch(1, 1);
    column->addWidget(m_grid);

    // The folder of local copies: the repository's, else the documents
    // folder's "photos".
    if (auto *remote = dynamic_cast<FitDataLapanganRepositoryRemote *>(m_repository))
        m_localPhotosPath = remote->photosDirectory();
    else
        m_localPhotosPath = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                .filePath(QStringLiteral("photos"));
    // Besides setting the buttons, this makes the first rebuildGrid call, which shows the empty
    // placeholder and "0 photos".
    applyPermissions();
}

void FitDataLapanganDetailPhotoWidget::setRecord(const FitDataLapanganModel &record)
{
    m_record = record;
    applyPermissions();
}

// Permissions are checked against the current record. The camera button also needs the picker to
// report a camera.
void FitDataLapanganDetailPhotoWidget::applyPermissions()
{
    const Permissions permissions = SignedIn::permissions(this);
    m_mayAdd = permissions.canAddPhoto(m_record);
    m_mayDelete = permissions.canDeletePhoto(m_record);
    m_camera->setVisible(m_mayAdd && PhotoPicker::instance().hasCamera());
    m_file->setVisible(m_mayAdd);
    rebuildGrid();
}

void FitDataLapanganDetailPhotoWidget::setPhotos(const QList<FitFotoModel> &photos)
{
    m_photos = photos;
    rebuildGrid();
    Q_EMIT photosChanged();
}

QString FitDataLapanganDetailPhotoWidget::localCopyFor(const FitFotoModel &photo) const
{
    // A local copy is looked up only for ids that pass pbIsRecordId, as "<id>.jpg" in the photos
    // folder. The result is empty when that file does not exist.
    if (!m_localPhotosPath || photo.id.isEmpty() || !pbIsRecordId(photo.id))
        return {};
    const QString path = QDir(*m_localPhotosPath).filePath(photo.id + QStringLiteral(".jpg"));
    return QFileInfo::exists(path) ? path : QString();
}

QString FitDataLapanganDetailPhotoWidget::imageSourceFor(const FitFotoModel &photo) const
{
    // A local photo is shown from its file name; any other photo from the URL built on the base
    // URL.
    if (photo.isLocal())
        return photo.fileName;
    return photo.getImageUrl(m_baseUrl);
}

void FitDataLapanganDetailPhotoWidget::rebuildGrid()
{
    m_count->setText(QStringLiteral("%1 photos").arg(m_photos.size()));
    // The placeholder is found by its object name, since no member points to it.
    findChild<QFrame *>(QStringLiteral("photoEmpty"))->setVisible(m_photos.isEmpty());
    m_grid->setVisible(!m_photos.isEmpty());
    // Removes every old cell and layout item before new cells are created.
    while (QLayoutItem *item = m_gridLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Out of the tree at once, so that nothing finds an old cell.
            w->hide();
            w->setParent(nullptr);
            // deleteLater defers destruction to the event loop, so a cell is not destroyed while
            // one of its own signals is still being delivered.
            w->deleteLater();
        }
        delete item;
    }
    // Cells are placed row by row: photo i goes to row i / 2, column i % 2. Five photos fill rows
    // 0 and 1, plus column 0 of row 2.
    for (int i = 0; i < m_photos.size(); ++i) {
        // The photo is copied and captured by value, so the handlers stay valid after m_photos
        // changes.
        const FitFotoModel photo = m_photos[i];
        auto *cell = new PhotoCell(imageSourceFor(photo), m_grid);
        cell->setProperty("photoId", photo.id);
        // A QPointer, because a failure may be reported after the cell has been removed.
        QPointer<ImageView> view = cell->image;
        // A photo the server cannot give is shown from its local copy.
        connect(cell->image, &ImageView::failed, this, [this, photo, view] {
            const QString local = localCopyFor(photo);
            // Comparing with the current source stops a loop when the local copy fails to load
            // too.
            if (view && !local.isEmpty() && view->source() != local)
                view->setSource(local);
        });
        connect(cell->image, &ImageView::clicked, this, [this, photo] { _openPhoto(photo); });
        cell->remove->setVisible(m_mayDelete);
        connect(cell->remove, &QToolButton::clicked, this, [this, photo] { _deletePhoto(photo); });
        m_gridLayout->addWidget(cell, i / 2, i % 2);
    }
}

// Disabling both add buttons and setting m_isProcessing keeps a second upload from starting while
// one runs.
void FitDataLapanganDetailPhotoWidget::setProcessing(bool processing)
{
    m_isProcessing = processing;
    m_processing->setVisible(processing);
    m_camera->setEnabled(!processing);
    m_file->setEnabled(!processing);
}

// Returns without a repository or a saved record id. The repository and the id are copied before
// the await, because the record can change meanwhile. A failure is shown in a snack bar and leaves
// the current photos in place.
QCoro::Task<void> FitDataLapanganDetailPhotoWidget::reload()
{
    if (!m_repository || m_record.id.isEmpty())
        co_return;
    QPointer<FitDataLapanganDetailPhotoWidget> self(this);
    FitDataLapanganRepository *repository = m_repository;
    const QString id = m_record.id;
    m_isLoading = true;
    std::optional<QList<FitFotoModel>> loaded;
    QString failure;
    try {
        loaded = co_await repository->getPhotosByDataId(id);
    } catch (const std::exception &e) {
        failure = AppException::stripPrefix(StateHolder::failureText(e));
    }
    if (!self)
        co_return;
    m_isLoading = false;
    if (loaded)
        setPhotos(*loaded);
    else
        SnackBar::show(this, QStringLiteral("Error loading photos: ") + failure, SnackBar::Error);
}

// Uses the camera when the picker has one and falls back to picking a file otherwise.
QCoro::Task<void> FitDataLapanganDetailPhotoWidget::_addPhoto()
{
    if (m_isProcessing)
        co_return;
    QPointer<FitDataLapanganDetailPhotoWidget> self(this);
    PhotoPicker &picker = PhotoPicker::instance();
    std::optional<PickedPhoto> picked;
    if (picker.hasCamera())
        picked = co_await picker.takePicture(this);
    else
        picked = co_await picker.pickFile(this);
    // Nothing happens if the widget is gone or the user cancelled.
    if (!self || !picked)
        co_return;
    co_await _uploadPhoto(*picked);
}

QCoro::Task<void> FitDataLapanganDetailPhotoWidget::_addPhotoFromFile()
{
    if (m_isProcessing)
        co_return;
    QPointer<FitDataLapanganDetailPhotoWidget> self(this);
    std::optional<PickedPhoto> picked = co_await PhotoPicker::instance().pickFile(this);
    if (!self || !picked)
        co_return;
    co_await _uploadPhoto(*picked);
}

// Refuses while an upload runs or without a repository, and reports a read error from the picker
// without uploading.
QCoro::Task<void> FitDataLapanganDetailPhotoWidget::_uploadPhoto(PickedPhoto picked)
{
    if (m_isProcessing || !m_repository)
        co_return;
    if (!picked.readError.isEmpty()) {
        SnackBar::show(this, QStringLiteral("Error uploading photo: ") + picked.readError, SnackBar::Error);
        co_return;
    }
    QPointer<FitDataLapanganDetailPhotoWidget> self(this);
    FitDataLapanganRepository *repository = m_repository;
    // The id and coordinates are captured after the busy state is set and before the await, so a
    // later setRecord does not change what this upload sends.
    setProcessing(true);
    const QString id = m_record.id;
    const double latitude = m_record.latitude;
    const double longitude = m_record.longitude;
    // The upload name is ours: the picture becomes a JPEG whatever it was.
    QString name = QFileInfo(picked.fileName).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("photo");
    name += QStringLiteral(".jpg");
    std::optional<FitFotoModel> created;
    QString failure;
    bool refused = false;
    try {
        created = co_await repository->createPhotoRecord(picked.bytes, name, id, latitude, longitude);
    } catch (const std::exception &e) {
        failure = AppException::stripPrefix(StateHolder::failureText(e));
        // For a refusal the failure text is shown alone, without the "Error uploading photo"
        // prefix.
        refused = StateHolder::isRefusal(e);
    }
    if (!self)
        co_return;
    // The busy state ends on both success and failure, but only while the widget still exists.
    setProcessing(false);
    if (created) {
        // The created record is appended to the local list instead of reloading from the
        // repository.
        m_photos.append(*created);
        rebuildGrid();
        Q_EMIT photosChanged();
        SnackBar::show(this, QStringLiteral("Photo uploaded successfully!"), SnackBar::Success);
    } else {
        TLOG << "Photo upload failed: " << failure;
        SnackBar::show(this, refused ? failure : QStringLiteral("Error uploading photo: ") + failure, SnackBar::Error);
    }
}

// Asks for confirmation first and checks the repository only afterwards. ok is set only when the
// delete returns without throwing. removeIf then drops every photo with that id.
QCoro::Task<void> FitDataLapanganDetailPhotoWidget::_deletePhoto(FitFotoModel photo)
{
    QPointer<FitDataLapanganDetailPhotoWidget> self(this);
    const bool confirmed = co_await DialogHelper::showDeletePhotoConfirmation(this);
    if (!self || !confirmed || !m_repository)
        co_return;
    FitDataLapanganRepository *repository = m_repository;
    const QString id = photo.id;
    QString failure;
    bool ok = false;
    bool refused = false;
    try {
        co_await repository->deletePhotoRecord(id);
        ok = true;
    } catch (const std::exception &e) {
        failure = AppException::stripPrefix(StateHolder::failureText(e));
        refused = StateHolder::isRefusal(e);
    }
    if (!self)
        co_return;
    if (ok) {
        m_photos.removeIf([&id](const FitFotoModel &p) { return p.id == id; });
        rebuildGrid();
        Q_EMIT photosChanged();
        SnackBar::show(this, QStringLiteral("Photo deleted"));
    } else {
        SnackBar::show(this, refused ? failure : QStringLiteral("Error deleting photo: ") + failure, SnackBar::Error);
    }
}

// Takes the picture from a cell whose image has already finished loading. If none has, the image
// stays null and the overlay shows the broken-image icon. The direct children named "photoCell"
// are the cells made by rebuildGrid, since removed cells have already left the tree.
void FitDataLapanganDetailPhotoWidget::_openPhoto(const FitFotoModel &photo)
{
    QImage image;
    for (QWidget *w : m_grid->findChildren<QWidget *>(QStringLiteral("photoCell"), Qt::FindDirectChildrenOnly)) {
        auto *cell = static_cast<PhotoCell *>(w);
        if (cell->property("photoId").toString() == photo.id && cell->image->state() == ImageView::State::Loaded)
            image = cell->image->image();
    }
    auto *overlay = new PhotoOverlay(this, image);
    overlay->open();
}

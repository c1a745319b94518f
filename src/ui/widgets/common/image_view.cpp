/*
 * A widget that loads a picture from the network, the resources or disk, decodes it on a worker
 * thread, and paints it scaled to its own size. setSource bumps a generation counter and starts
 * the load coroutine; the coroutine checks that the widget still exists and finishLoad checks the
 * generation, so only the result for the latest source is kept. setState drives the progress ring
 * and repaints, while paintEvent caches the scaled picture in m_scaled, which each change of
 * image, mode or size resets. A single network manager serves all views: it is created lazily
 * under qApp or set from outside.
 */
#include "ui/widgets/common/image_view.h"

#include "core/utils/app_log.h"
#include "core/utils/picture_budget.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/progress_ring.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroNetworkReply>

namespace
{

QPointer<QNetworkAccessManager> &sharedManager()
{
    // Held by a QPointer, so a manager set from outside that is later destroyed reads as null and
    // network() makes a new one.
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

QNetworkAccessManager *network()
{
    auto &manager = sharedManager();
    if (!manager) {
        manager = new QNetworkAccessManager(qApp);
        // NoLessSafeRedirectPolicy follows redirects but refuses one from https to http.
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return manager;
}

struct Decoded {
    QImage image;
    QString error;
};

// A picture decodes only when what its header claims is within the budget
// of one decode.
const QString overBudgetText = QStringLiteral("The picture claims more pixels than can be decoded");

// Runs on a worker thread. The whole file is read and checked against PictureBudget first, so a
// picture whose header claims too many pixels fails before any decode.
Decoded decodeFile(const QString &path)
{
    Decoded result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (!PictureBudget::allows(bytes)) {
        result.error = overBudgetText;
        return result;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Applies the orientation stored in the picture's metadata, so a rotated photo is shown
    // upright.
    reader.setAutoTransform(true);
    result.image = reader.read();
    if (result.image.isNull())
        result.error = reader.errorString();
    return result;
}

Decoded decodeBytes(const QByteArray &bytes)
{
    Decoded result;
    // Downloaded bytes get the same budget check before QImage decodes them.
    if (!PictureBudget::allows(bytes))
        result.error = overBudgetText;
    else if (!result.image.loadFromData(bytes))
        result.error = QStringLiteral("The picture could not be decoded");
    return result;
}

} // namespace

ImageView::ImageView(QWidget *parent) : QWidget(parent)
{
    m_ring = new ProgressRing(28, AppTheme::color(AppTheme::Primary), this);
    m_ring->setObjectName(QStringLiteral("imageProgress"));
    m_ring->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ImageView::setNetworkAccessManager(QNetworkAccessManager *manager)
{
    sharedManager() = manager;
}

void ImageView::setSource(const QString &source)
{
    m_source = source;
    // The new generation makes any load still running for an older source be ignored when it
    // finishes.
    const int generation = ++m_generation;
    if (source.isEmpty()) {
        m_image = QImage();
        m_scaled = QPixmap();
        m_error.clear();
        setState(State::Empty);
        return;
    }
    m_image = QImage();
    m_scaled = QPixmap();
    m_error.clear();
    setState(State::Loading);
    load(source, generation);
}

void ImageView::setImage(const QImage &image)
{
    // setImage bumps the generation too, so a load in flight cannot overwrite a picture set
    // directly.
    ++m_generation;
    m_source.clear();
    m_image = image;
    m_scaled = QPixmap();
    m_error.clear();
    setState(image.isNull() ? State::Empty : State::Loaded);
    if (!image.isNull())
        Q_EMIT loaded();
}

void ImageView::clear()
{
    setSource(QString());
}

QCoro::Task<void> ImageView::load(QString source, int generation)
{
    QPointer<ImageView> self(this);
    Decoded decoded;
    const QUrl url(source);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        QNetworkRequest request(url);
        // A transfer that stays idle for 30000 ms, that is 30 seconds, ends with an error reply.
        request.setTransferTimeout(30000);
        // unique_ptr owns the reply and deletes it on every path out of the coroutine, including
        // the early returns.
        std::unique_ptr<QNetworkReply> reply(co_await network()->get(request));
        // After the await the widget may be gone or the source replaced; members are read only
        // after both checks pass.
        if (!self || generation != m_generation)
            co_return;
        if (!reply || reply->error() != QNetworkReply::NoError) {
            decoded.error = reply ? reply->errorString() : QStringLiteral("No reply");
        } else {
            const QByteArray bytes = reply->readAll();
            decoded = co_await QtConcurrent::run(decodeBytes, bytes);
        }
    } else {
        QString path = source;
        if (scheme == QLatin1String("qrc"))
            path = QLatin1Char(':') + url.path();
        else if (scheme == QLatin1String("file"))
            path = url.toLocalFile();
        decoded = co_await QtConcurrent::run(decodeFile, path);
    }
    // Only the widget's existence is checked here; finishLoad compares the generation.
    if (!self)
        co_return;
    finishLoad(generation, decoded.image, decoded.error);
}

void ImageView::finishLoad(int generation, const QImage &image, const QString &error)
{
    if (generation != m_generation)
        return;
    if (image.isNull()) {
        // Falls back to a generic text when the decoder gave no error message.
        m_error = error.isEmpty() ? QStringLiteral("The picture could not be loaded") : error;
        TLOG << "ImageView: could not load " << m_source << ": " << m_error;
        setState(State::Failed);
        Q_EMIT failed(m_error);
        return;
    }
    m_image = image;
    m_scaled = QPixmap();
    setState(State::Loaded);
    Q_EMIT loaded();
}

void ImageView::setState(State state)
{
    const bool changed = m_state != state;
    m_state = state;
    m_ring->setVisible(state == State::Loading);
    // Centres the ring on each state change; resizeEvent does the same when the size changes.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
    update();
    if (changed)
        Q_EMIT stateChanged(state);
}

void ImageView::setScaleMode(ScaleMode mode)
{
    m_mode = mode;
    m_scaled = QPixmap();
    update();
}

void ImageView::setCornerRadius(int radius)
{
    m_radius = radius;
    update();
}

void ImageView::setPlaceholderColor(const QColor &color)
{
    m_placeholder = color;
    update();
}

void ImageView::setPreferredSize(const QSize &size)
{
    m_preferred = size;
    updateGeometry();
}

QSize ImageView::sizeHint() const
{
    return m_preferred;
}

void ImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scaled = QPixmap();
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Counts as a click only when the left button is released inside the widget, so pressing and
    // dragging out cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The rounded clip applies to the placeholder and the picture alike.
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(clip);
    }
    if (m_state != State::Loaded || m_image.isNull()) {
        p.fillRect(rect(), m_placeholder);
        if (m_state == State::Loading)
            return;
        // The sign is a third of the shorter side, bounded to 16–48: 160x120 gives 40, 300x300
        // gives 100 and so 48.
        const int side = qBound(16, qMin(width(), height()) / 3, 48);
        const QColor tint = m_state == State::Failed ? QColor(0x9E, 0x9E, 0x9E) : QColor(0xBD, 0xBD, 0xBD);
        const QPixmap sign =
            AppIcons::pixmap(m_state == State::Failed ? AppIcons::BrokenImage : AppIcons::Image, tint, side);
        p.drawPixmap((width() - side) / 2, (height() - side) / 2, sign);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The cache is built in device pixels, e.g. 100x80 at ratio 2 targets 200x160, and it is
    // rebuilt whenever the size or the ratio changes that target.
    const QSize target = size() * ratio;
    if (m_scaled.isNull() || m_scaled.size() != target) {
        // Fit scales inside the target; Cover fills it and lets the canvas crop the overflow. E.g.
        // a 400x200 picture in a 200x200 view under Cover becomes 400x200 and is drawn at x -100.
        const QSize fitted = m_image.size().scaled(target, m_mode == ScaleMode::Cover ? Qt::KeepAspectRatioByExpanding
                                                                                      : Qt::KeepAspectRatio);
        QImage scaled = m_image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPixmap canvas(target);
        canvas.fill(Qt::transparent);
        QPainter cp(&canvas);
        cp.drawImage((target.width() - scaled.width()) / 2, (target.height() - scaled.height()) / 2, scaled);
        cp.end();
        // With the ratio set, drawing at 0,0 covers the widget in logical pixels.
        canvas.setDevicePixelRatio(ratio);
        m_scaled = canvas;
    }
    p.drawPixmap(0, 0, m_scaled);
}

#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

class QNetworkAccessManager;
class ProgressRing;

// A picture from a file, the resources or an http(s) address. While it
// loads a progress ring turns in the middle; a picture that cannot be
// loaded shows a broken-image sign; an empty view shows a faint picture
// sign. Files are decoded off the GUI thread.
//
// Object names: "imageProgress" (the ring).
class ImageView : public QWidget
{
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Failed };
    Q_ENUM(State)
    enum class ScaleMode {
        Fit,   // the whole picture, with margins
        Cover, // fills the view, cropped
    };

    explicit ImageView(QWidget *parent = nullptr);

    // "http://…"/"https://…": downloaded; ":/…" or "qrc:/…": a resource;
    // anything else: a local file path. An empty source empties the view.
    void setSource(const QString &source);
    QString source() const { return m_source; }
    void setImage(const QImage &image);
    void clear();

    State state() const { return m_state; }
    QImage image() const { return m_image; }
    QString errorText() const { return m_error; }

    void setScaleMode(ScaleMode mode);
    void setCornerRadius(int radius);
    void setPlaceholderColor(const QColor &color);
    // Size hint of the view (the picture adapts to any size).
    void setPreferredSize(const QSize &size);
    QSize sizeHint() const override;

    // The network access used for addresses (one for the whole application
    // unless set).
    static void setNetworkAccessManager(QNetworkAccessManager *manager);

Q_SIGNALS:
    void stateChanged(ImageView::State state);
    void loaded();
    void failed(const QString &error);
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> load(QString source, int generation);
    void setState(State state);
    void finishLoad(int generation, const QImage &image, const QString &error);

    ProgressRing *m_ring = nullptr;
    QString m_source;
    QImage m_image;
    QPixmap m_scaled;
    QString m_error;
    State m_state = State::Empty;
    ScaleMode m_mode = ScaleMode::Fit;
    int m_radius = 0;
    QColor m_placeholder{0xEE, 0xEE, 0xEE};
    QSize m_preferred{160, 120};
    int m_generation = 0;
};

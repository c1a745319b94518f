#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class SnackBarHost;

// Short messages at the bottom of the window.
//
//   SnackBar::show(this, "Data berhasil disimpan", SnackBar::Success);
//   SnackBar::show(this, message, SnackBar::Error);
//
// Messages of one window are queued: each shows for its duration (4 s
// unless given), then the next one follows. Red for failures, green for
// successes, the brand colour for neutral confirmations, dark grey for
// information.
class SnackBar
{
public:
    enum Kind { Info, Success, Error, Brand, Warning };
    static constexpr int DefaultDurationMs = 4000;

    static void show(QWidget *anyWidgetInWindow, const QString &text, Kind kind = Info,
                     int durationMs = DefaultDurationMs);
    // With an action button at the right end; clicking it runs `action`
    // and closes the message.
    static void show(QWidget *anyWidgetInWindow, const QString &text, Kind kind, int durationMs,
                     const QString &actionText, std::function<void()> action);

    // The snack bar of the window of `anyWidgetInWindow`, created on first use.
    static SnackBarHost *host(QWidget *anyWidgetInWindow);
    // The existing one, or null.
    static SnackBarHost *existingHost(QWidget *anyWidgetInWindow);
};

// The one snack bar of a window (object name "snackBar"): shows the current
// message ("snackBarText", optional "snackBarAction") and keeps the queue.
class SnackBarHost : public QFrame
{
    Q_OBJECT
public:
    struct Message {
        QString text;
        SnackBar::Kind kind = SnackBar::Info;
        int durationMs = SnackBar::DefaultDurationMs;
        QString actionText;
        std::function<void()> action;
    };

    explicit SnackBarHost(QWidget *window);

    void enqueue(Message message);
    bool isShowing() const { return m_showing; }
    QString currentText() const;
    SnackBar::Kind currentKind() const { return m_current.kind; }
    int currentDurationMs() const { return m_current.durationMs; }
    QStringList pendingTexts() const;
    // Hides the current message now and shows the next one, if any.
    void dismissCurrent();
    // Hides the current message and drops the queue.
    void clearAll();

Q_SIGNALS:
    void messageShown(const QString &text);
    void messageHidden(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNext();
    void place();

    QPointer<QWidget> m_window;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_action = nullptr;
    QTimer *m_timer = nullptr;
    QList<Message> m_queue;
    Message m_current;
    bool m_showing = false;
};

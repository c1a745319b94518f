#pragma once

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include "ui/widgets/common/pending_result.h"

class QVariantAnimation;

// A modal layer over the whole window: it dims the window, holds one panel
// and blocks the mouse for everything under it. The base of the in-window
// dialogs (AlertDialog), the bottom sheet, the progress dialog and the
// slide-in side panel.
//
// - open() shows it above everything else in the window and focuses the
//   panel's first field; Tab stays inside the panel.
// - done(result) closes it: finished(result) is emitted at once, then the
//   layer animates out and deletes itself. result() awaits that value; the
//   awaiting coroutine resumes on the next turn of the event loop.
// - When dismissible (the default), Escape and a click outside the panel
//   close it with an invalid QVariant.
// - If the window goes away first, finished() is still emitted (invalid).
//
// Subclasses place the panel with panelRect() (centred by default); the
// enter animation passes `progress` from 0 to 1, the exit from 1 to 0.
class ModalOverlay : public QWidget
{
    Q_OBJECT
public:
    // The layer belongs to the window of `anyWidgetInWindow` (the active
    // window when null).
    explicit ModalOverlay(QWidget *anyWidgetInWindow);
    ~ModalOverlay() override;

    // Takes ownership of `panel`.
    void setPanel(QWidget *panel);
    QWidget *panel() const { return m_panel; }

    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible; }
    void setBarrierColor(const QColor &color);
    void setAnimationDuration(int ms) { m_durationMs = ms; }

    void open();
    void done(const QVariant &result = {});
    // Closing by Escape or a click outside (only when dismissible).
    void dismiss();
    bool isFinished() const { return m_finished; }
    QVariant resultValue() const { return m_result; }
    QCoro::Task<QVariant> result();

    // The window the layer covers.
    QWidget *hostWindow() const { return m_window; }
    // The open layer whose panel contains `widget`; null when none does.
    static ModalOverlay *containing(QWidget *widget);
    // The top-most open layer of the window of `anyWidgetInWindow`.
    static ModalOverlay *topmost(QWidget *anyWidgetInWindow);
    // The window a layer or a snack bar of `anyWidgetInWindow` goes into.
    static QWidget *windowFor(QWidget *anyWidgetInWindow);

Q_SIGNALS:
    void finished(const QVariant &result);

protected:
    virtual QRect panelRect(const QRect &area, qreal progress) const;
    void layoutPanel();
    qreal progress() const { return m_progress; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void animateTo(qreal target);

    QPointer<QWidget> m_window;
    QWidget *m_panel = nullptr;
    QPointer<QWidget> m_previousFocus;
    QVariantAnimation *m_animation = nullptr;
    QColor m_barrier{0, 0, 0, 102};
    qreal m_progress = 0;
    int m_durationMs = 200;
    bool m_dismissible = true;
    bool m_finished = false;
    QVariant m_result;
    PendingResult m_pending;
};

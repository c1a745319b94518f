#pragma once

#include "ui/desktop/widgets/desktop_surface.h"
#include "ui/widgets/common/modal_overlay.h"

#include <QString>
#include <QVariant>

#include <QCoroTask>

class QLabel;
class QScrollArea;

// A detail or form panel that slides in from the right edge of the window.
//
// It is a modal layer (ModalOverlay) over the whole window: everything
// outside the panel is dimmed, and a click there (or Escape) closes it
// without a value. The panel is a raised sheet of the given width and the
// full window height, aligned to the right edge; it enters from one panel
// width off-screen over 250 ms on an ease-out curve and leaves the same way.
// Inside: a header with the title and a close button ("Tutup"), and the child
// in a vertically scrolling area.
//
// Content closes its own panel (for example after saving) by closing the top
// layer: ModalOverlay::containing(this)->done(value).
//
// Object names: "slidePanelLayer" (this), "slidePanel" (the sheet),
// "slidePanelTitle", "slidePanelClose", "slidePanelScroll".
class DesktopSlidePanel : public ModalOverlay
{
    Q_OBJECT
public:
    static constexpr int AnimationMs = 250;

    // Opens the panel over the window of `context` and returns at once.
    static DesktopSlidePanel *open(QWidget *context, const QString &title, QWidget *child, int width);
    // Opens the panel and completes with the value it was closed with.
    static QCoro::Task<QVariant> show(QWidget *context, QString title, QWidget *child, int width);

    // The open panel that holds `widget`, or null.
    static DesktopSlidePanel *of(QWidget *widget);

    QString title() const;
    QWidget *child() const { return m_child; }
    QWidget *sheet() const { return m_sheet; }
    int panelWidth() const { return m_width; }

protected:
    QRect panelRect(const QRect &area, qreal progress) const override;

private:
    DesktopSlidePanel(QWidget *context, const QString &title, QWidget *child, int width);

    QWidget *m_child;
    DesktopSurface *m_sheet;
    QLabel *m_title;
    int m_width;
};

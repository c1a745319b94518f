#pragma once

#include "ui/widgets/common/modal_overlay.h"

class QLabel;
class QVBoxLayout;

// A modal panel anchored to the bottom edge of the window (at most 720
// wide, centred), sliding up when it opens. Escape or a click above it
// dismisses it. Content goes into contentLayout(); content that wants to
// close the sheet with a value calls ModalOverlay::containing(this)->done(v).
//
// Object names: "bottomSheet" (the layer), "bottomSheetPanel",
// "bottomSheetTitle".
class BottomSheet : public ModalOverlay
{
    Q_OBJECT
public:
    explicit BottomSheet(QWidget *anyWidgetInWindow, const QString &title = {});

    QVBoxLayout *contentLayout() const { return m_content; }
    void setTitle(const QString &title);
    void setMaximumPanelWidth(int width) { m_maxWidth = width; }

    // Opens a sheet holding `content` and awaits the value it closes with.
    static QCoro::Task<QVariant> present(QWidget *anyWidgetInWindow, QWidget *content, const QString &title = {});

protected:
    QRect panelRect(const QRect &area, qreal progress) const override;

private:
    QLabel *m_title = nullptr;
    QVBoxLayout *m_content = nullptr;
    int m_maxWidth = 720;
};

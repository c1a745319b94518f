/*
 * Implements a dimming layer that is a child of the window it covers, follows that window's size
 * through an event filter, and animates m_progress between 0 and 1 to fade the barrier and let
 * subclasses move the panel. open() shows, raises and focuses the layer. done() marks it finished
 * once, restores the earlier focus, delivers the result to the shared PendingResult and emits
 * finished(), then animates out and deletes itself. The destructor delivers an invalid result when
 * done() never ran. Mouse presses, key presses and Tab are consumed so the widgets under the layer
 * do not get them.
 */
#include "ui/widgets/common/modal_overlay.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

ModalOverlay::ModalOverlay(QWidget *anyWidgetInWindow) : QWidget(windowFor(anyWidgetInWindow))
{
    m_window = parentWidget();
    setObjectName(QStringLiteral("modalOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    hide();
    // With no window found, the layer has no parent and an arbitrary 800x600 size, and there is no
    // window resize to follow.
    if (m_window) {
        m_window->installEventFilter(this);
        setGeometry(m_window->rect());
    } else {
        resize(800, 600);
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step re-places the panel through panelRect(progress) and repaints the barrier
    // with the new alpha.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        layoutPanel();
        update();
    });
    // The enter animation also emits finished, but m_finished is still false then, so only the
    // exit animation leads to deletion.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_finished) {
            hide();
            deleteLater();
        }
    });
}

ModalOverlay::~ModalOverlay()
{
    // Reached when something deletes the layer before done(); without this delivery, coroutines
    // awaiting result() would never resume.
    if (!m_finished) {
        m_finished = true;
        m_pending.deliver(QVariant());
        Q_EMIT finished(QVariant());
    }
}

QWidget *ModalOverlay::windowFor(QWidget *anyWidgetInWindow)
{
    if (anyWidgetInWindow)
        return anyWidgetInWindow->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            return top;
    }
    return nullptr;
}

void ModalOverlay::setPanel(QWidget *panel)
{
    if (m_panel && m_panel != panel)
        m_panel->deleteLater();
    m_panel = panel;
    if (m_panel) {
        m_panel->setParent(this);
        m_panel->show();
        layoutPanel();
    }
}

void ModalOverlay::setBarrierColor(const QColor &color)
{
    m_barrier = color;
    update();
}

void ModalOverlay::open()
{
    if (m_finished)
        return;
    // Remembered so that done() can give focus back to the widget that had it before the layer
    // opened.
    m_previousFocus = QApplication::focusWidget();
    if (m_window)
        setGeometry(m_window->rect());
    show();
    raise();
    // Focus the first field of the panel, or the layer itself.
    QWidget *first = nullptr;
    if (m_panel) {
        for (QWidget *w : m_panel->findChildren<QWidget *>()) {
            // Picks the first enabled, Tab-focusable descendant that was not explicitly hidden, in
            // findChildren order.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden()) {
                first = w;
                break;
            }
        }
    }
    (first ? first : static_cast<QWidget *>(this))->setFocus(Qt::PopupFocusReason);
    // With a zero duration, or when the layer could not be shown, progress jumps straight to 1.
    if (isVisible() && m_durationMs > 0) {
        animateTo(1.0);
    } else {
        m_animation->stop();
        m_progress = 1.0;
        layoutPanel();
        update();
    }
}

void ModalOverlay::done(const QVariant &result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_result = result;
    if (m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    // While it fades out, the finished layer lets clicks pass through to the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pending.deliver(result);
    // A slot connected to finished() may delete the layer; the guard stops any further use of it.
    QPointer<ModalOverlay> self(this);
    Q_EMIT finished(result);
    if (!self)
        return;
    // When progress is still 0, for example after done() is called before open(), there is nothing
    // to fade, so the layer is hidden and deleted at once.
    if (isVisible() && m_durationMs > 0 && m_progress > 0) {
        animateTo(0.0);
    } else {
        hide();
        deleteLater();
    }
}

void ModalOverlay::dismiss()
{
    if (m_dismissible)
        done(QVariant());
}

QCoro::Task<QVariant> ModalOverlay::result()
{
    // Only the shared result is used after the wait: the layer may be gone.
    const PendingResult pending = m_pending;
    const QVariant value = co_await pending.wait();
    co_return value;
}

ModalOverlay *ModalOverlay::containing(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        // Stops at the nearest layer: a widget inside a finished layer gets null even if an outer
        // open layer holds it.
        if (auto *overlay = qobject_cast<ModalOverlay *>(w))
            return overlay->m_finished ? nullptr : overlay;
    }
    return nullptr;
}

ModalOverlay *ModalOverlay::topmost(QWidget *anyWidgetInWindow)
{
    QWidget *window = windowFor(anyWidgetInWindow);
    if (!window)
        return nullptr;
    // Children are kept in stacking order: the last one is on top.
    const QObjectList children = window->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *overlay = qobject_cast<ModalOverlay *>(*it);
        // Skips layers that are fading out after done() and layers that are hidden, such as ones
        // created but not yet opened.
        if (overlay && !overlay->m_finished && !overlay->isHidden())
            return overlay;
    }
    return nullptr;
}

QRect ModalOverlay::panelRect(const QRect &area, qreal) const
{
    if (!m_panel)
        return {};
    // Example: an area of 1000x700 leaves at most 952x652; a sizeHint of 600x900 becomes 600x652
    // and is centred at 200,24. The progress argument is ignored here.
    QSize size = m_panel->sizeHint().expandedTo(m_panel->minimumSizeHint());
    size = size.boundedTo(m_panel->maximumSize()).boundedTo(area.size() - QSize(48, 48));
    if (m_panel->hasHeightForWidth())
        size.setHeight(qMin(m_panel->heightForWidth(size.width()), area.height() - 48));
    QRect r(QPoint(0, 0), size);
    r.moveCenter(area.center());
    return r;
}

void ModalOverlay::layoutPanel()
{
    if (m_panel)
        m_panel->setGeometry(panelRect(rect(), m_progress));
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The layer is a child widget, not a window, so it has to follow the window's resizes itself.
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor barrier = m_barrier;
    // The barrier alpha scales with progress: the default alpha of 102 at progress 0.5 paints at
    // about 51.
    barrier.setAlphaF(m_barrier.alphaF() * qBound(0.0, m_progress, 1.0));
    p.fillRect(rect(), barrier);
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    // Accepted in every case so that presses never propagate to the window beneath, including
    // presses on empty parts of the panel.
    event->accept();
    if (m_finished)
        return;
    // The event position and the panel geometry are both in the layer's coordinates, because the
    // panel is a direct child.
    const bool outside = !m_panel || !m_panel->geometry().contains(event->position().toPoint());
    if (outside && event->button() == Qt::LeftButton)
        dismiss();
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    // Keys never reach the widgets under the layer.
    event->accept();
}

void ModalOverlay::closeEvent(QCloseEvent *event)
{
    if (!m_finished) {
        // The close is ignored and turned into done() with an invalid result, so the exit
        // animation runs and waiters resume.
        event->ignore();
        done(QVariant());
        return;
    }
    QWidget::closeEvent(event);
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    // Returns true in every case, so Tab never moves focus out of the layer, even when the panel
    // has nothing focusable.
    if (!m_panel)
        return true;
    QList<QWidget *> chain;
    for (QWidget *w : m_panel->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this))
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    // Follow Qt's focus chain order, restricted to the panel.
    QList<QWidget *> ordered;
    QWidget *start = chain.first();
    QWidget *w = start;
    // Walks Qt's focus chain from the first candidate and collects panel widgets in tab order; the
    // size check stops the walk once every candidate is found.
    do {
        if (chain.contains(w) && !ordered.contains(w))
            ordered.append(w);
        w = w->nextInFocusChain();
    } while (w && w != start && ordered.size() < chain.size());
    // Candidates the walk did not reach are appended in findChildren order, so every one of them
    // can still be tabbed to.
    for (QWidget *c : chain) {
        if (!ordered.contains(c))
            ordered.append(c);
    }
    int index = int(ordered.indexOf(QApplication::focusWidget()));
    // Wraps around: with 3 widgets and focus on index 2, next gives 0, and previous from 0 gives
    // 2. Focus outside the list moves to the first.
    index = index < 0 ? 0 : (index + (next ? 1 : -1) + int(ordered.size())) % int(ordered.size());
    ordered[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalOverlay::animateTo(qreal target)
{
    // A finished animation reports its new end value as soon as the values
    // change, which would move m_progress; keep where the layer is now.
    const qreal from = m_progress;
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(target);
    // The duration scales with the distance left: reversing from progress 0.4 to 0 with 200 ms
    // takes 81 ms; the +1 keeps it above zero.
    m_animation->setDuration(int(m_durationMs * qAbs(target - from)) + 1);
    m_animation->start();
}

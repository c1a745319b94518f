/*
 * Shows short queued messages at the bottom of a window. The static SnackBar calls find the window
 * of any widget, reuse or create that window's single SnackBarHost (a direct child named
 * "snackBar"), and enqueue a Message. The host shows one message at a time. showNext restyles the
 * bar for the message kind, places it and starts a single-shot timer. The timeout, a click on the
 * action button or dismissCurrent hides it and takes the next message from the queue, and a filter
 * on the window's events keeps the bar placed while the window is resized.
 */
#include "ui/widgets/common/snack_bar.h"

#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/modal_overlay.h"
#include "ui/widgets/common/plain_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace
{

// Info, and any value not listed, falls out of the switch and gets the Info colour.
QColor background(SnackBar::Kind kind)
{
    switch (kind) {
    case SnackBar::Success:
        return AppTheme::color(AppTheme::Success);
    case SnackBar::Error:
        return AppTheme::color(AppTheme::Error);
    case SnackBar::Brand:
        return AppTheme::color(AppTheme::Primary);
    case SnackBar::Warning:
        return AppTheme::color(AppTheme::Warning);
    case SnackBar::Info:
        break;
    }
    return AppTheme::color(AppTheme::Info);
}

// Success and Brand share the check icon, and Info and unlisted values get the info icon.
AppIcons::Name iconFor(SnackBar::Kind kind)
{
    switch (kind) {
    case SnackBar::Success:
    case SnackBar::Brand:
        return AppIcons::CheckCircle;
    case SnackBar::Error:
        return AppIcons::Error;
    case SnackBar::Warning:
        return AppIcons::Warning;
    case SnackBar::Info:
        break;
    }
    return AppIcons::Info;
}

} // namespace

void SnackBar::show(QWidget *anyWidgetInWindow, const QString &text, Kind kind, int durationMs)
{
    show(anyWidgetInWindow, text, kind, durationMs, QString(), {});
}

void SnackBar::show(QWidget *anyWidgetInWindow, const QString &text, Kind kind, int durationMs,
                    const QString &actionText, std::function<void()> action)
{
    // A duration of zero or less becomes DefaultDurationMs. When no window is found, host returns
    // null and the message is dropped.
    if (SnackBarHost *bar = host(anyWidgetInWindow))
        bar->enqueue({text, kind, durationMs > 0 ? durationMs : DefaultDurationMs, actionText, std::move(action)});
}

SnackBarHost *SnackBar::existingHost(QWidget *anyWidgetInWindow)
{
    QWidget *window = ModalOverlay::windowFor(anyWidgetInWindow);
    // Only direct children are searched, so the bar of a nested window is not matched. The name is
    // the one SnackBarHost's constructor sets.
    return window ? window->findChild<SnackBarHost *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly) : nullptr;
}

SnackBarHost *SnackBar::host(QWidget *anyWidgetInWindow)
{
    if (SnackBarHost *existing = existingHost(anyWidgetInWindow))
        return existing;
    QWidget *window = ModalOverlay::windowFor(anyWidgetInWindow);
    // The window owns the new host, and its object name lets later existingHost calls find it
    // instead of creating a second one.
    return window ? new SnackBarHost(window) : nullptr;
}

SnackBarHost::SnackBarHost(QWidget *window) : QFrame(window), m_window(window)
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 10, 10);
    layout->setSpacing(12);
    m_icon = new PlainLabel(this);
    m_text = new PlainLabel(this);
    m_text->setObjectName(QStringLiteral("snackBarText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("snackBarAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->hide();
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackBarHost::dismissCurrent);
    // The action is copied first because dismissCurrent resets m_current, destroying the stored
    // function, and may already show the next message. The copy runs after the bar is hidden.
    connect(m_action, &QPushButton::clicked, this, [this] {
        auto action = m_current.action;
        dismissCurrent();
        if (action)
            action();
    });
    window->installEventFilter(this);
    hide();
}

void SnackBarHost::enqueue(Message message)
{
    m_queue.append(std::move(message));
    // While another message is showing, this one waits in the queue until that one is dismissed.
    if (!m_showing)
        showNext();
}

QString SnackBarHost::currentText() const
{
    return m_showing ? m_current.text : QString();
}

QStringList SnackBarHost::pendingTexts() const
{
    QStringList texts;
    for (const Message &m : m_queue)
        texts.append(m.text);
    return texts;
}

void SnackBarHost::dismissCurrent()
{
    if (!m_showing)
        return;
    m_timer->stop();
    m_showing = false;
    // The text is saved before m_current is reset so messageHidden still carries it. That signal
    // comes before the next message's messageShown.
    const QString text = m_current.text;
    m_current = Message();
    hide();
    Q_EMIT messageHidden(text);
    showNext();
}

void SnackBarHost::clearAll()
{
    // The queue is emptied first so the showNext inside dismissCurrent finds nothing and the bar
    // stays hidden.
    m_queue.clear();
    dismissCurrent();
}

void SnackBarHost::showNext()
{
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    m_showing = true;
    const QColor bg = background(m_current.kind);
    // The style sheet is rebuilt for each message. %1 is the kind's background and %2 the action
    // text colour, which is Secondary on Info bars and white on all others.
    setStyleSheet(QStringLiteral("QFrame#snackBar { background: %1; border-radius: 8px; }"
                                 "QLabel { color: white; background: transparent; font-size: 14px; }"
                                 "QPushButton#snackBarAction { background: transparent; color: %2; border: none;"
                                 " font-weight: bold; padding: 6px 10px; }"
                                 "QPushButton#snackBarAction:hover { background: rgba(255,255,255,30); }")
                      .arg(AppTheme::css(bg), m_current.kind == SnackBar::Info
                                                  ? AppTheme::css(AppTheme::color(AppTheme::Secondary))
                                                  : QStringLiteral("white")));
    m_icon->setPixmap(AppIcons::pixmap(iconFor(m_current.kind), Qt::white, 20));
    m_text->setText(m_current.text);
    m_action->setText(m_current.actionText);
    m_action->setVisible(!m_current.actionText.isEmpty());
    place();
    show();
    raise();
    m_timer->start(m_current.durationMs);
    Q_EMIT messageShown(m_current.text);
}

void SnackBarHost::place()
{
    if (!m_window)
        return;
    const QRect area = m_window->rect();
    // qBound(min, value, max) with min = qMin(344, w - 16). A 1000 px window gives 720 (capped)
    // and a 380 px window gives 344 (the 332 from w - 48 is raised). A 300 px window gives 284,
    // because the minimum itself shrinks to w - 16.
    const int width = qBound(qMin(344, area.width() - 16), area.width() - 48, 720);
    // The text wraps, so the height is asked for the chosen width where the layout supports that.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setGeometry(area.x() + (area.width() - width) / 2, area.bottom() - 24 - height, width, height);
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    // Only a visible bar is moved, since showNext places a hidden one again. The event always goes
    // on to the base class.
    if (watched == m_window && event->type() == QEvent::Resize && m_showing)
        place();
    return QFrame::eventFilter(watched, event);
}

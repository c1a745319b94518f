/*
 * Keeps the history in m_pages beside QStackedWidget's own widget list and shows the last entry.
 * Every screen that leaves goes through removePage(), which takes it out of the stack, schedules
 * its deletion, resolves any pushForResult wait for it and emits pageRemoved. A change updates
 * m_pages and shows the new top before old pages are removed, and pagesChanged follows once they
 * are gone.
 */
#include "ui/widgets/common/navigator.h"

#include <QPointer>

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator()
{
    // The history is copied and cleared first, so pageRemoved slots see it empty; every waiter
    // gets an invalid result.
    const QList<QWidget *> pages = m_pages;
    m_pages.clear();
    for (QWidget *page : pages) {
        if (m_results.contains(page))
            m_results.take(page).deliver(QVariant());
        Q_EMIT pageRemoved(page, QVariant());
    }
}

void Navigator::push(QWidget *page)
{
    // Null and already-held pages are ignored, so push never puts a page into the history twice.
    if (!page || m_pages.contains(page))
        return;
    m_pages.append(page);
    addWidget(page);
    showTop();
    Q_EMIT pagesChanged();
}

void Navigator::replace(QWidget *page)
{
    if (!page)
        return;
    // On an empty navigator this acts like push. The new page is shown before the old one is
    // removed.
    QWidget *old = m_pages.isEmpty() ? nullptr : m_pages.takeLast();
    m_pages.append(page);
    addWidget(page);
    showTop();
    if (old)
        removePage(old, QVariant());
    Q_EMIT pagesChanged();
}

void Navigator::reset(QWidget *page)
{
    if (!page)
        return;
    const QList<QWidget *> old = m_pages;
    // A page that is already in the history stays; every other page is removed, the top one first.
    m_pages = {page};
    addWidget(page);
    showTop();
    for (auto it = old.crbegin(); it != old.crend(); ++it) {
        if (*it != page)
            removePage(*it, QVariant());
    }
    Q_EMIT pagesChanged();
}

bool Navigator::pop(const QVariant &result)
{
    if (!canPop())
        return false;
    QWidget *old = m_pages.takeLast();
    showTop();
    removePage(old, result);
    Q_EMIT pagesChanged();
    return true;
}

bool Navigator::popUntil(QWidget *page)
{
    if (!m_pages.contains(page))
        return false;
    bool popped = false;
    // Each pass removes the top page. When `page` is already on top, the result is true with no
    // signal.
    while (top() != page) {
        QWidget *old = m_pages.takeLast();
        showTop();
        removePage(old, QVariant());
        popped = true;
    }
    if (popped)
        Q_EMIT pagesChanged();
    return true;
}

QCoro::Task<QVariant> Navigator::pushForResult(QWidget *page)
{
    PendingResult pending;
    // A null or already-held page resolves at once with an invalid value, so the wait always ends.
    if (page && !m_pages.contains(page)) {
        m_results.insert(page, pending);
        push(page);
    } else {
        pending.deliver(QVariant());
    }
    const QVariant value = co_await pending.wait();
    co_return value;
}

Navigator *Navigator::of(QWidget *widget)
{
    // Starts at the parent, so a navigator passed in finds the navigator around it; only when
    // there is none is the widget returned if it is a navigator itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return qobject_cast<Navigator *>(widget);
}

Navigator *Navigator::rootOf(QWidget *widget)
{
    Navigator *found = qobject_cast<Navigator *>(widget);
    // Keeps overwriting while it climbs, so the last navigator found is the outermost.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            found = navigator;
    }
    return found;
}

void Navigator::removePage(QWidget *page, const QVariant &result)
{
    removeWidget(page);
    // Hidden and deleted later rather than at once, because the code that called pop may be
    // running inside this page.
    page->hide();
    page->deleteLater();
    if (m_results.contains(page))
        m_results.take(page).deliver(result);
    Q_EMIT pageRemoved(page, result);
}

void Navigator::showTop()
{
    if (QWidget *page = top()) {
        setCurrentWidget(page);
        page->setFocus(Qt::OtherFocusReason);
    }
}

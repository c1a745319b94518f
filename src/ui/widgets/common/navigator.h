#pragma once

#include <QList>
#include <QStackedWidget>
#include <QVariant>

#include <QCoroTask>

#include "ui/widgets/common/pending_result.h"

#include <QHash>

// A stack of screens of which only the top one is shown. The application
// root has one (AppScope::navigatorKey()); the desktop shell keeps its own for
// the page area.
//
// - push(page): shows `page` on top; the navigator takes ownership.
// - replace(page): the top screen leaves the history, `page` takes its place.
// - reset(page): every screen leaves the history; `page` is the only one.
// - pop(result): the top screen leaves (not the last one).
// A screen that leaves the history is deleted later (deleteLater), so code
// running in it may finish; it should hold a QPointer across awaits.
class Navigator : public QStackedWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    void push(QWidget *page);
    void replace(QWidget *page);
    void reset(QWidget *page);
    // False (and nothing happens) when only one screen is left.
    bool pop(const QVariant &result = {});
    // Pops screens until `page` is on top; false when `page` is not here.
    bool popUntil(QWidget *page);

    // Pushes `page` and awaits the value it is popped with (invalid when it
    // leaves by replace, reset or the navigator's end). The awaiting
    // coroutine resumes on the next turn of the event loop.
    QCoro::Task<QVariant> pushForResult(QWidget *page);

    bool canPop() const { return m_pages.size() > 1; }
    int depth() const { return int(m_pages.size()); }
    QWidget *top() const { return m_pages.isEmpty() ? nullptr : m_pages.last(); }
    QList<QWidget *> pages() const { return m_pages; }

    // The nearest navigator that holds `widget`; null when none does.
    static Navigator *of(QWidget *widget);
    // The outermost navigator that holds `widget`.
    static Navigator *rootOf(QWidget *widget);

Q_SIGNALS:
    // After every push, replace, reset and pop.
    void pagesChanged();
    // A screen left the history (it is deleted later).
    void pageRemoved(QWidget *page, const QVariant &result);

private:
    void removePage(QWidget *page, const QVariant &result);
    void showTop();

    QList<QWidget *> m_pages;
    QHash<QWidget *, PendingResult> m_results;
};

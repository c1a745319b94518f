#pragma once

#include "core/services/notification_model.h"

#include <QPointer>
#include <QWidget>

class NotificationCard;
class NotificationListModel;
class NotificationProvider;
class ProgressRing;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;

// The notifications of this computer, full screen over the workspace: an
// app bar ("Notifikasi", "Tandai semua" while something is unread, a menu
// with "Pengaturan"), the tabs "Semua" and "Belum dibaca" with their
// counts, a search field and the cards, newest first. A click on a card
// marks it read and reacts by kind (a lab card opens "Daftar Uji Lab", an
// assignment or conflict card "Data Lapangan", both above this screen,
// AppRoutes); the bin on a card or the Delete key on
// the current card deletes it after a confirmation.
//
// Object names: "notificationScreen", "notificationBack", "markAllRead",
// "notificationMenu", "notificationTabs", "allBadge", "unreadBadge",
// "notificationSearch", "notificationList", "notificationLoading",
// "notificationEmpty", "notificationEmptyText", "notificationEmptyHint".
class NotificationScreen : public QWidget
{
    Q_OBJECT
public:
    enum Tab { AllTab = 0, UnreadTab = 1 };

    explicit NotificationScreen(NotificationProvider *provider, QWidget *parent = nullptr);

    // The notifications the current tab and search text show.
    QList<NotificationModel> visibleNotifications() const;
    void setCurrentTab(Tab tab);
    void setSearchText(const QString &text);

    // What a click on `notification` does, by kind (after marking it read).
    void _handleNotificationTap(NotificationModel notification);
    // Asks, then deletes `id` and says so.
    void requestDelete(const QString &id);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void openSettings();
    void _navigateToNotificationScreen(const NotificationModel &notification);

    QPointer<NotificationProvider> m_provider;
    QString m_search;
    bool m_loadedOnce = false;

    QPushButton *m_markAll = nullptr;
    QTabBar *m_tabs = nullptr;
    QLabel *m_allBadge = nullptr;
    QLabel *m_unreadBadge = nullptr;
    QLineEdit *m_searchField = nullptr;
    QStackedWidget *m_stack = nullptr;
    ProgressRing *m_loading = nullptr;
    QListView *m_list = nullptr;
    NotificationListModel *m_model = nullptr;
    NotificationCard *m_card = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_emptyHint = nullptr;
};

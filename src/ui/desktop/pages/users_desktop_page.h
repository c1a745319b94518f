#pragma once

#include "data/models/user_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class DesktopDataTable;
class DesktopRecordTableModel;
class ProgressRing;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class UserProvider;

// "Users": the accounts of UserProvider, 15 a page, searchable by name or
// e-mail, with a detail panel (`_UserDetailPanel`) and a creation panel
// (`_UserFormPanel`). Accounts are only shown and created here.
//
// Object names: "usersPage", "userSearch", "addUserButton", "usersLoading",
// "usersError", "usersErrorText", "usersRetry", "usersEmpty", "dataTable",
// "loadMoreButton", "loadMoreProgress"; "userDetailPanel" and
// "userFormPanel" inside the slide panels.
class UsersDesktopPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PageSize = 15;

    explicit UsersDesktopPage(QWidget *parent = nullptr);

    // The filter of a search text: users whose name or e-mail contains it,
    // the text passed only as a quoted value; empty for an empty text.
    static QString searchFilter(const QString &text);

    int currentPage() const { return m_currentPage; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    QString activeSearch() const { return m_activeSearch; }
    DesktopDataTable *table() const { return m_table; }

    QCoro::Task<void> _loadUsers();
    QCoro::Task<void> _loadMoreUsers();
    void _scrollListener();
    void _openDetailPanel(const UserModel &user);
    void _openCreatePanel();

private:
    void refresh();

    QPointer<UserProvider> m_users;
    bool m_isLoadingMore = false;
    int m_currentPage = 1;
    QString m_activeSearch;
    QList<UserModel> m_rows;

    QLineEdit *m_searchController;
    QStackedWidget *m_body;
    QLabel *m_errorText;
    QWidget *m_listBox;
    DesktopDataTable *m_table;
    DesktopRecordTableModel *m_model;
    QPushButton *m_loadMore;
    ProgressRing *m_loadMoreRing;
};

#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

// The title bar of the lab screens: a back arrow, the title and, when asked
// for, a refresh action at the right end.
//
// Object names: "labAppBar", "appBarBack", "appBarTitle", "appBarRefresh".
class LabAppBar : public QFrame
{
    Q_OBJECT
public:
    LabAppBar(const QString &title, bool withRefresh, QWidget *parent = nullptr);

    QToolButton *backButton() const { return m_back; }
    QToolButton *refreshButton() const { return m_refresh; }

Q_SIGNALS:
    void backRequested();
    void refreshRequested();

private:
    QToolButton *m_back;
    QLabel *m_title;
    QToolButton *m_refresh = nullptr;
};

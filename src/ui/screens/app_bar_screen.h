#pragma once

#include <QWidget>

class LabAppBar;

// A full screen of a navigator: an app bar in the brand colour with a back
// arrow and the title (LabAppBar) over one body widget. The back arrow and
// Escape pop it.
//
// Object names: the one given, and those of LabAppBar ("appBarBack",
// "appBarTitle").
class AppBarScreen : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of `body`.
    AppBarScreen(const QString &objectName, const QString &title, QWidget *body, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QWidget *body() const { return m_body; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void leave();

    QString m_title;
    QWidget *m_body;
};

#pragma once

#include "ui/desktop/widgets/desktop_surface.h"
#include <QList>
#include <QString>

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The frame of every desktop page: a header band with the title, the subtitle
// under it and, at the right, top-aligned, the page's actions in the given
// order; the body fills the remaining height.
//
// Object names: "pageTitle", "pageSubtitle", "pageActions", "pageBody" (the box around the body).
class DesktopPageScaffold : public DesktopSurface
{
    Q_OBJECT
public:
    DesktopPageScaffold(const QString &title, const QString &subtitle, const QList<QWidget *> &actions, QWidget *body,
                        QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;

    // The actions are reparented into the header; replacing them deletes the
    // previous ones.
    void setActions(const QList<QWidget *> &actions);
    QList<QWidget *> actions() const { return m_actions; }

    QWidget *body() const { return m_body; }
    // The parent setBody() gives the body: build a body in it to style it
    // only once.
    QWidget *bodyParent() const { return m_bodyBox; }
    // Replaces (and deletes) the current body.
    void setBody(QWidget *body);

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_actionsBox;
    QHBoxLayout *m_actionsLayout;
    QList<QWidget *> m_actions;
    QVBoxLayout *m_layout;
    QWidget *m_bodyBox;
    QVBoxLayout *m_bodyLayout;
    QWidget *m_body = nullptr;
};

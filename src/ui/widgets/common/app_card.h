#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// A white card with rounded corners and a light border; its content goes
// into contentLayout(). With a title, a section title heads the card.
class AppCard : public QFrame
{
    Q_OBJECT
public:
    explicit AppCard(QWidget *parent = nullptr);
    explicit AppCard(const QString &title, QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }
    void setTitle(const QString &title);
    QString title() const;
    // Inner padding on all sides (16 by default).
    void setPadding(int padding);

private:
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_title = nullptr;
};

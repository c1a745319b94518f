#pragma once

#include "ui/theme/app_icons.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

// A bold heading in the brand colour, with an optional icon in front and
// optional widgets (buttons, badges) at its right end.
class SectionTitle : public QWidget
{
    Q_OBJECT
public:
    explicit SectionTitle(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    void setIcon(AppIcons::Name icon);
    // Adds a widget at the right end of the title line.
    void addTrailingWidget(QWidget *widget);

private:
    QHBoxLayout *m_layout = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
};

/*
 * Lays out a heading row: a hidden icon label, the text label stretched over the free width, and
 * any trailing widgets after it.
 */
#include "ui/widgets/common/section_title.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>

SectionTitle::SectionTitle(const QString &text, QWidget *parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 4, 0, 4);
    m_layout->setSpacing(8);
    m_icon = new PlainLabel(this);
    m_icon->setObjectName(QStringLiteral("sectionTitleIcon"));
    // Hidden until setIcon() gives it a pixmap, so a title without an icon has no gap before its
    // text.
    m_icon->hide();
    m_text = new PlainLabel(text, this);
    m_text->setObjectName(QStringLiteral("sectionTitleText"));
    m_text->setProperty("role", "sectionTitle");
    m_layout->addWidget(m_icon);
    // Stretch 1 on the text pushes trailing widgets to the right end.
    m_layout->addWidget(m_text, 1);
}

void SectionTitle::setText(const QString &text)
{
    m_text->setText(text);
}

QString SectionTitle::text() const
{
    return m_text->text();
}

void SectionTitle::setIcon(AppIcons::Name icon)
{
    m_icon->setPixmap(AppIcons::pixmap(icon, AppTheme::color(AppTheme::Primary), 20));
    m_icon->show();
}

void SectionTitle::addTrailingWidget(QWidget *widget)
{
    m_layout->addWidget(widget);
}

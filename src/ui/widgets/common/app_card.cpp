/*
 * A QFrame marked card="true" whose vertical layout is made in the constructor. setTitle creates
 * the title label lazily and inserts it at index 0, so it heads the card whether content was added
 * before or after it.
 */
#include "ui/widgets/common/app_card.h"

#include "ui/widgets/common/plain_label.h"

#include <QLabel>
#include <QVBoxLayout>

AppCard::AppCard(QWidget *parent) : QFrame(parent)
{
    setProperty("card", true);
    setAttribute(Qt::WA_StyledBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
}

AppCard::AppCard(const QString &title, QWidget *parent) : AppCard(parent)
{
    setTitle(title);
}

void AppCard::setTitle(const QString &title)
{
    // The label is made on the first call only; later calls reuse it.
    if (!m_title) {
        m_title = new PlainLabel(this);
        m_title->setObjectName(QStringLiteral("cardTitle"));
        m_title->setProperty("role", "sectionTitle");
        m_layout->insertWidget(0, m_title);
    }
    m_title->setText(title);
    // An empty title hides the label but keeps it in the layout.
    m_title->setVisible(!title.isEmpty());
}

QString AppCard::title() const
{
    // Empty when setTitle was never called.
    return m_title ? m_title->text() : QString();
}

void AppCard::setPadding(int padding)
{
    m_layout->setContentsMargins(padding, padding, padding, padding);
}

/*
 * Builds the progress card on a window's modal overlay: a 28-px ring and a word-wrapped message
 * inside a card frame 260 to 440 px wide. start() creates and opens it in one call.
 */
#include "ui/widgets/common/progress_dialog.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

ProgressDialog::ProgressDialog(QWidget *anyWidgetInWindow, const QString &message) : ModalOverlay(anyWidgetInWindow)
{
    setObjectName(QStringLiteral("progressDialog"));
    // The user cannot close it; only finish() does.
    setDismissible(false);
    auto *panel = new QFrame;
    panel->setProperty("card", true);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setMinimumWidth(260);
    panel->setMaximumWidth(440);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(new ProgressRing(28, AppTheme::color(AppTheme::Primary), panel));
    m_message = new PlainLabel(message, panel);
    m_message->setObjectName(QStringLiteral("progressMessage"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message, 1);
    setPanel(panel);
}

ProgressDialog *ProgressDialog::start(QWidget *anyWidgetInWindow, const QString &message)
{
    auto *dialog = new ProgressDialog(anyWidgetInWindow, message);
    dialog->open();
    return dialog;
}

void ProgressDialog::setMessage(const QString &message)
{
    m_message->setText(message);
    // A new message may wrap to a different height, so the panel is laid out again.
    layoutPanel();
}

QString ProgressDialog::message() const
{
    return m_message->text();
}

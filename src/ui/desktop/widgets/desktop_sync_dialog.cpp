/*
 * Builds a modal panel holding a title, a spinner or result icon, a status text and a close
 * button, and keeps it in step with a SyncService. Both of the service's change signals call
 * refresh, which recomputes every visible part from the service's current state. canClose, true
 * once no run is going, gates the button, Escape and close events alike. The service is held
 * through a QPointer, so a destroyed service reads as a finished run.
 */
#include "ui/desktop/widgets/desktop_sync_dialog.h"

#include "core/network/sync_service.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DesktopSyncDialog::DesktopSyncDialog(QWidget *context, SyncService *sync, Look look)
    : ModalOverlay(context), m_sync(sync), m_look(look)
{
    setObjectName(QStringLiteral("syncDialog"));
    setDismissible(false); // never by a click outside; Escape is handled below

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("syncDialogPanel"));
    panel->setProperty("card", true);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setMinimumWidth(380);
    panel->setMaximumWidth(480);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(16);

    m_title = new PlainLabel(panel);
    m_title->setObjectName(QStringLiteral("syncDialogTitle"));
    m_title->setProperty("role", QStringLiteral("title"));
    layout->addWidget(m_title);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    m_spinner = new ProgressRing(32, AppTheme::color(AppTheme::Primary), panel);
    m_spinner->setObjectName(QStringLiteral("syncDialogSpinner"));
    m_check = new PlainLabel(panel);
    m_check->setObjectName(QStringLiteral("syncDialogCheck"));
    // Starts with the success icon and m_showsFailure false to match; refresh swaps the pixmap
    // only when that flag flips, so the icon is not redrawn on every status change.
    m_check->setPixmap(AppIcons::pixmap(AppIcons::CheckCircle, AppTheme::color(AppTheme::Success), 36));
    m_status = new PlainLabel(panel);
    m_status->setObjectName(QStringLiteral("syncDialogStatus"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    row->addWidget(m_spinner, 0, Qt::AlignTop);
    row->addWidget(m_check, 0, Qt::AlignTop);
    row->addWidget(m_status, 1);
    layout->addLayout(row);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Tutup"), panel);
    m_close->setObjectName(QStringLiteral("syncDialogClose"));
    m_close->setProperty("variant", QStringLiteral("text"));
    // The button is hidden during a run, but the click still checks canClose.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (canClose())
            done();
    });
    actions->addWidget(m_close);
    layout->addLayout(actions);
    setPanel(panel);

    if (m_sync) {
        connect(m_sync, &SyncService::isSyncingChanged, this, &DesktopSyncDialog::refresh);
        connect(m_sync, &SyncService::syncStatusChanged, this, &DesktopSyncDialog::refresh);
    }
    // Called once here so the dialog shows the current state even before any signal arrives.
    refresh();
}

DesktopSyncDialog *DesktopSyncDialog::start(QWidget *context, SyncService *sync, Look look)
{
    auto *dialog = new DesktopSyncDialog(context, sync, look);
    dialog->open();
    return dialog;
}

QString DesktopSyncDialog::title() const
{
    return m_title->text();
}

QString DesktopSyncDialog::statusText() const
{
    return m_status->text();
}

bool DesktopSyncDialog::canClose() const
{
    // With no service, or once it is gone, the dialog counts as closable.
    return !(m_sync && m_sync->isSyncing());
}

void DesktopSyncDialog::refresh()
{
    const bool running = !canClose();
    // Only the Outcome look turns from spinner to icon, and only after the run ends; in the
    // Progress look outcome stays false.
    const bool outcome = m_look == Outcome && !running;
    // A run that ended failed is never titled a success; nor is one that
    // left rows waiting (refused, in conflict, or not answered): it names them.
    const bool failed = !running && m_sync && m_sync->syncStatus().startsWith(QLatin1String("Synchronization failed"));
    // Held lines are read only for a run that ended without the failure prefix, so a failed run
    // shows the engine's status line instead.
    const QStringList held = !running && m_sync && !failed ? m_sync->lastOutcome().heldLines() : QStringList();
    if (m_look == Progress)
        m_title->setText(QStringLiteral("Sinkronisasi Data"));
    else if (running)
        m_title->setText(QStringLiteral("Menyiapkan Data Master"));
    else if (failed)
        m_title->setText(QStringLiteral("Sinkronisasi Gagal"));
    else
        m_title->setText(held.isEmpty() ? QStringLiteral("Sinkronisasi Sukses")
                                        : QStringLiteral("Sinkronisasi Belum Lengkap"));
    const bool bad = failed || !held.isEmpty();
    // The icon only changes in the Outcome look; in the Progress look the check label stays hidden
    // anyway.
    if (outcome && bad != m_showsFailure) {
        m_showsFailure = bad;
        m_check->setPixmap(bad ? AppIcons::pixmap(AppIcons::Error, AppTheme::color(AppTheme::Error), 36)
                               : AppIcons::pixmap(AppIcons::CheckCircle, AppTheme::color(AppTheme::Success), 36));
    }
    m_spinner->setVisible(!outcome);
    m_check->setVisible(outcome);
    if (!held.isEmpty())
        m_status->setText(QStringLiteral("Sinkronisasi selesai, tetapi data berikut belum terkirim:\n") +
                          held.join(u'\n'));
    else
        m_status->setText(m_sync ? m_sync->syncStatus() : QString());
    // During a run no close is offered.
    m_close->setVisible(!running);
    layoutPanel();
}

void DesktopSyncDialog::keyPressEvent(QKeyEvent *event)
{
    // Accepted whatever the key, so no key press travels on to the parent.
    event->accept();
    if (event->key() == Qt::Key_Escape && canClose())
        done();
}

void DesktopSyncDialog::closeEvent(QCloseEvent *event)
{
    // A close during a run is refused unless the overlay has already finished.
    if (!canClose() && !isFinished()) {
        event->ignore();
        return;
    }
    ModalOverlay::closeEvent(event);
}

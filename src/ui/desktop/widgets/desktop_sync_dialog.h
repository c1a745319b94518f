#pragma once

#include "ui/widgets/common/modal_overlay.h"

#include <QPointer>

class ProgressRing;
class QLabel;
class QPushButton;
class SyncService;

// The modal dialog that follows a synchronisation run: a spinner and the
// live status line of the engine. While the run goes on it offers no action
// and ignores Escape; once the run has ended it offers "Tutup", and Escape
// closes it too. A click outside never closes it.
//
// Two looks:
//  - Outcome (the dashboard's): "Menyiapkan Data Master" while running, then
//    "Sinkronisasi Sukses" with a green check instead of the spinner, or,
//    when the run failed, "Sinkronisasi Gagal" with a red error icon (the
//    status line tells why), or, when it left rows waiting (refused by the
//    server, in conflict, not answered), "Sinkronisasi Belum Lengkap" with
//    the red icon;
//  - Progress (the profile page's): "Sinkronisasi Data" throughout, and the
//    spinner stays.
// Once a run has left rows waiting, the status line names each of them
// (SyncOutcome::heldLines) instead of the engine's last status.
//
// Object names: "syncDialog", "syncDialogTitle", "syncDialogSpinner",
// "syncDialogCheck", "syncDialogStatus", "syncDialogClose".
class DesktopSyncDialog : public ModalOverlay
{
    Q_OBJECT
public:
    enum Look { Outcome, Progress };

    DesktopSyncDialog(QWidget *context, SyncService *sync, Look look);
    // Creates and opens one.
    static DesktopSyncDialog *start(QWidget *context, SyncService *sync, Look look);

    QString title() const;
    QString statusText() const;
    bool canClose() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void refresh();

    QPointer<SyncService> m_sync;
    Look m_look;
    QLabel *m_title;
    ProgressRing *m_spinner;
    QLabel *m_check;
    bool m_showsFailure = false;
    QLabel *m_status;
    QPushButton *m_close;
};

#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QPushButton;
class ProgressRing;

// The master-data refresh at the top of the capture form: an error box
// after a failed attempt, the full-width button "Sinkronkan Data Master"
// ("Menyinkronkan..." with a ring while it runs, disabled then), and a
// grey help line.
//
// Pressing it checks the connection ("Tidak ada koneksi internet" without
// one), asks the master data service to synchronise and reloads provinces,
// ecosystems, plants, sample parts and target pests from the server, all
// five at once; any failure reads "Gagal sinkronisasi".
//
// Object names: "syncButtonWidget", "syncMasterButton", "syncMasterError",
// "syncMasterErrorText", "syncMasterHelp", "syncMasterProgress".
class SyncButtonWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SyncButtonWidget(QWidget *parent = nullptr);

    bool isRunning() const { return m_running; }
    QString errorText() const;
    QPushButton *button() const { return m_button; }

    QCoro::Task<void> _onPressed();

private:
    void refresh();

    QPushButton *m_button = nullptr;
    ProgressRing *m_ring = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorText = nullptr;
    bool m_running = false;
    QString m_error;
};

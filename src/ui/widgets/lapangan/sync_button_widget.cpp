/*
 * Runs a master-data refresh from a button and shows its state. m_running and m_error are the
 * state, and refresh() alone turns them into the error box, the button text and icon, and the
 * progress ring. _onPressed checks connectivity, asks MasterDataService, when one is registered,
 * to synchronise, and then starts reloads of five providers found through AppScope. It awaits each
 * reload and treats an error left in any provider's StateHolder as a failure. The failure detail
 * goes to the log, and the user sees a fixed message.
 */
#include "ui/widgets/lapangan/sync_button_widget.h"

#include "core/di/injection.h"
#include "core/services/connection_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "data/repositories/master_data_service.h"
#include "providers/admin_region_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/state_holder.h"
#include "providers/tanaman_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

SyncButtonWidget::SyncButtonWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncButtonWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_errorBox = new QFrame(this);
    m_errorBox->setObjectName(QStringLiteral("syncMasterError"));
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    // Background and border come from the theme's error colours and are filled into the style
    // sheet once, at construction.
    m_errorBox->setStyleSheet(QStringLiteral("QFrame#syncMasterError { background: %1; border: 1px solid %2;"
                                             " border-radius: 8px; }")
                                  .arg(AppTheme::css(AppTheme::color(AppTheme::ErrorBackground)),
                                       AppTheme::css(AppTheme::color(AppTheme::Error))));
    auto *errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 8, 12, 8);
    errorRow->setSpacing(8);
    auto *errorIcon = new PlainLabel(m_errorBox);
    errorIcon->setPixmap(AppIcons::pixmap(AppIcons::Error, AppTheme::color(AppTheme::Error), 20));
    m_errorText = new PlainLabel(m_errorBox);
    m_errorText->setObjectName(QStringLiteral("syncMasterErrorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                   .arg(AppTheme::css(AppTheme::color(AppTheme::Error))));
    errorRow->addWidget(errorIcon);
    errorRow->addWidget(m_errorText, 1);
    column->addWidget(m_errorBox);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("syncMasterButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    // The height comes from the style sheet: the theme's would win over
    // setFixedHeight().
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: #003B46; color: white; min-height: 40px;"
                                           " max-height: 40px; padding: 0 16px; border-radius: 8px; font-weight: 600; }"
                                           "QPushButton:disabled { background: #4D7C85; color: white; }"));
    // A layout inside the button puts the ring at its left edge, where the icon sits when idle;
    // refresh() clears the icon while running.
    auto *inner = new QHBoxLayout(m_button);
    inner->setContentsMargins(16, 0, 0, 0);
    m_ring = new ProgressRing(16, Qt::white, m_button);
    m_ring->setObjectName(QStringLiteral("syncMasterProgress"));
    inner->addWidget(m_ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
    inner->addStretch(1);
    column->addWidget(m_button);

    auto *help =
        new PlainLabel(QStringLiteral("Sinkronkan data master dari server untuk memastikan data terbaru"), this);
    help->setObjectName(QStringLiteral("syncMasterHelp"));
    help->setWordWrap(true);
    help->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    column->addWidget(help);

    // The returned task is dropped. _onPressed guards itself with m_running and a QPointer.
    connect(m_button, &QPushButton::clicked, this, [this] { _onPressed(); });
    // Sets the idle look, with the error box hidden, before the widget is first shown.
    refresh();
}

QString SyncButtonWidget::errorText() const
{
    return m_error;
}

void SyncButtonWidget::refresh()
{
    m_errorBox->setVisible(!m_error.isEmpty());
    m_errorText->setText(m_error);
    m_button->setEnabled(!m_running);
    m_button->setText(m_running ? QStringLiteral("Menyinkronkan...") : QStringLiteral("Sinkronkan Data Master"));
    m_button->setIcon(m_running ? QIcon() : DesktopIcons::icon(QStringLiteral("sync"), Qt::white));
    m_ring->setVisible(m_running);
}

QCoro::Task<void> SyncButtonWidget::_onPressed()
{
    // A press while a run is active is ignored, in addition to the disabled button.
    if (m_running)
        co_return;
    // self turns null if the widget is destroyed while suspended. Each await is followed by a
    // check before members are used.
    QPointer<SyncButtonWidget> self(this);
    m_running = true;
    // Clearing the old error first hides the error box during the new attempt.
    m_error.clear();
    refresh();

    std::optional<QString> failure;
    try {
        const bool online = co_await ConnectionService::instance().checkConnectionOnce();
        if (!self)
            co_return;
        if (!online) {
            // Being offline is not thrown, so this specific message is kept instead of the generic
            // failure text.
            m_error = QStringLiteral("Tidak ada koneksi internet");
        } else {
            // With no registered MasterDataService, the sync step is skipped and only the
            // providers reload.
            if (MasterDataService *service = sl.tryGet<MasterDataService>())
                co_await service->syncAllMasterData();
            if (!self)
                co_return;
            AppScope *app = AppScope::of(this);
            // QPointer makes a provider destroyed during the awaits read as null afterwards.
            // Missing providers are skipped in both loops.
            QPointer<AdminRegionProvider> regions = app ? app->adminRegionProvider() : nullptr;
            QPointer<EkosistemProvider> ekosistem = app ? app->ekosistemProvider() : nullptr;
            QPointer<TanamanProvider> tanaman = app ? app->tanamanProvider() : nullptr;
            QPointer<BagianSampelProvider> bagian = app ? app->bagianSampelProvider() : nullptr;
            QPointer<OPTTargetProvider> targets = app ? app->optTargetProvider() : nullptr;
            // One slot per provider. A provider that is absent leaves its slot empty.
            std::optional<QCoro::Task<void>> loads[5];
            if (regions)
                loads[0].emplace(regions->fetchProvinsi(true));
            if (ekosistem)
                loads[1].emplace(ekosistem->fetchEkosistem(true));
            if (tanaman)
                loads[2].emplace(tanaman->fetchTanaman(true));
            if (bagian)
                loads[3].emplace(bagian->fetchBagianSampel(true));
            if (targets)
                loads[4].emplace(targets->fetchOPTTargets(true));
            // Awaited in order. An exception from one load ends the loop and goes to the catch, so
            // the remaining loads are not awaited.
            for (auto &load : loads) {
                if (load)
                    co_await std::move(*load);
            }
            // The loads keep their failures in their holders: one that
            // failed makes the refresh a failure.
            for (const StateHolder *holder :
                 std::initializer_list<const StateHolder *>{regions, ekosistem, tanaman, bagian, targets}) {
                if (holder && holder->hasError())
                    throw AppException(holder->error());
            }
        }
    } catch (const std::exception &e) {
        // The detail only goes to the log; the user gets "Gagal sinkronisasi".
        failure = StateHolder::failureText(e);
    }
    if (failure) {
        TLOG << "Sync Error: " << *failure;
    }
    // The log line above is written even when the widget is gone.
    if (!self)
        co_return;
    if (failure)
        m_error = QStringLiteral("Gagal sinkronisasi");
    // Cleared on every path that still has the widget, success or failure, so the button becomes
    // usable again.
    m_running = false;
    refresh();
}

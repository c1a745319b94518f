/*
 * Builds the capture screen for one field sampling record around a
 * CreateFitDataLapanganController, which holds all form state while the cards only display it and
 * report choices back through its setters. The constructor makes the page scaffold, the
 * master-data refresh row and the left column (sample and location cards), and defers the right
 * column (region and environment cards), the action row and the offline offer to the next
 * event-loop turn. Each controller changed() calls refresh(), which copies the controller's
 * selections and flags into whichever cards exist so far. The controller's start() runs once, on
 * the turn after the screen is first shown.
 */
#include "ui/screens/create_fit_data_lapangan_screen.h"

#include "providers/admin_region_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/lapangan/create_fit_data_action_buttons.h"
#include "ui/widgets/lapangan/create_fit_data_admin_region_card.h"
#include "ui/widgets/lapangan/create_fit_data_environmental_card.h"
#include "ui/widgets/lapangan/create_fit_data_location_card.h"
#include "ui/widgets/lapangan/create_fit_data_sample_card.h"
#include "ui/widgets/lapangan/sync_button_widget.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

CreateFitDataLapanganScreen::CreateFitDataLapanganScreen(std::optional<FitDataLapanganModel> record, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("createFitDataLapanganScreen"));
    // Read before record is moved into the controller; the title and subtitle below depend on it.
    const bool editing = record.has_value();
    // The controller is both parented to this screen and given it as context, so it lives exactly
    // as long as the screen.
    m_controller = new CreateFitDataLapanganController(this, std::move(record), this);
    CreateFitDataLapanganController *c = m_controller;
    // May be null; every use below checks it, and the cards then get null providers.
    AppScope *app = AppScope::of(this);

    auto *back = new QPushButton(QStringLiteral("Kembali"));
    back->setObjectName(QStringLiteral("captureBack"));
    back->setProperty("variant", QStringLiteral("outlined"));
    connect(back, &QPushButton::clicked, this, [this] {
        // Outside a navigator the back button does nothing.
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold =
        new DesktopPageScaffold(editing ? QStringLiteral("Edit Sample Data") : QStringLiteral("Formulir Data"),
                                editing ? QStringLiteral("Perbarui data sampling lapangan")
                                        : QStringLiteral("Catat satu kegiatan sampling lapangan"),
                                {back}, nullptr, this);
    layout->addWidget(scaffold);

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("captureForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The master data refresh with the note under it, as one row of the
    // column (the action row and the offer go in after the cards).
    auto *top = new QVBoxLayout;
    top->setSpacing(8);
    m_sync = new SyncButtonWidget(form);
    top->addWidget(m_sync);

    m_localCopyNote = new PlainLabel(
        QStringLiteral("Server tidak dapat dihubungi: pilihan di formulir ini diambil dari salinan offline di "
                       "perangkat ini."),
        form);
    m_localCopyNote->setObjectName(QStringLiteral("captureLocalCopyNote"));
    m_localCopyNote->setWordWrap(true);
    m_localCopyNote->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    m_localCopyNote->hide();
    top->addWidget(m_localCopyNote);
    column->addLayout(top);
    // Each provider's changed() re-evaluates the note, so it appears or disappears as any provider
    // switches to or from its local copy.
    if (app) {
        for (StateHolder *holder : std::initializer_list<StateHolder *>{
                 app->adminRegionProvider(), app->ekosistemProvider(), app->tanamanProvider(),
                 app->bagianSampelProvider(), app->optTargetProvider()}) {
            if (holder)
                connect(holder, &StateHolder::changed, this, &CreateFitDataLapanganScreen::refreshLocalCopyNote);
        }
    }
    // Initial state, since the providers may already be showing a local copy before any change
    // fires.
    refreshLocalCopyNote();

    // Two columns on a wide page (sample and location at the left, region
    // and environment at the right), one below the other otherwise.
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight);
    m_columns->setSpacing(16);
    auto *left = new QVBoxLayout;
    left->setSpacing(16);
    auto *right = new QVBoxLayout;
    right->setSpacing(16);
    m_columns->addLayout(left, 1);
    m_columns->addLayout(right, 1);
    column->addLayout(m_columns);

    m_sampleCard = new CreateFitDataSampleCard(
        c->kodeSampelController(), app ? app->fitDataLapanganProvider() : nullptr, !c->isManualKode(), form);
    m_sampleCard->setOnManualChanged([c](bool manual) { c->setManualKode(manual); });
    left->addWidget(m_sampleCard);

    // Callbacks that start controller work check this guard first and skip the call when the
    // controller is already gone.
    QPointer<CreateFitDataLapanganController> pc(c);
    m_locationCard = new CreateFitDataLocationCard(
        c->latitudeController(), c->longitudeController(), c->suhuController(), c->kelembabanController(),
        [pc] {
            if (pc)
                pc->getCurrentLocation();
        },
        form);
    left->addWidget(m_locationCard);
    left->addStretch(1);

    // The stretch goes in first so the deferred region and environment cards, inserted at
    // positions 0 and 1, sit above it.
    right->addStretch(1);
    // Kept for buildRightColumn, which runs after this constructor has returned.
    m_right = right;
    m_form = form;
    m_column = column;
    // The column now holds the top row (0), the two card columns (1) and this stretch (2); the
    // deferred inserts at position 2 land before the stretch.
    column->addStretch(1);

    m_scroll = DesktopLayout::centredScroll(form, MaxContentWidth, {24, 8, 24, 32}, scaffold->bodyParent());
    scaffold->setBody(m_scroll);

    // Enter in any text field saves, as "SIMPAN" does.
    for (LabeledTextField *field : {c->kodeSampelController(), c->latitudeController(), c->longitudeController(),
                                    c->suhuController(), c->kelembabanController()}) {
        connect(field, &LabeledTextField::returnPressed, this, [pc] {
            if (pc)
                pc->submit();
        });
    }
    connect(c, &CreateFitDataLapanganController::changed, this, &CreateFitDataLapanganScreen::refresh);
    // Fills the left cards now; the right-hand widgets do not exist yet, which refresh() allows
    // for.
    refresh();
    // The right column and the action row follow on the next turn of the
    // event loop: building and styling the whole form at once would hold
    // the window too long.
    QTimer::singleShot(0, this, &CreateFitDataLapanganScreen::buildRightColumn);
}

void CreateFitDataLapanganScreen::buildRightColumn()
{
    // m_actions is set only in this method, so a repeated call returns without building twice.
    if (m_actions)
        return;
    CreateFitDataLapanganController *c = m_controller;
    QPointer<CreateFitDataLapanganController> pc(c);
    AppScope *app = AppScope::of(this);
    QWidget *form = m_form;
    QVBoxLayout *right = m_right;
    m_adminCard = new CreateFitDataAdminRegionCard(
        app ? app->adminRegionProvider() : nullptr,
        [c](const QString &name, const QString &id) { c->setProvinsi(name, id); },
        [c](const QString &name, const QString &id) { c->setKabupaten(name, id); },
        [c](const QString &name, const QString &id) { c->setKecamatan(name, id); },
        [c](const QString &name, const QString &id) { c->setKelurahan(name, id); }, form);
    // Positions 0 and 1 keep both cards above the stretch added by the constructor.
    right->insertWidget(0, m_adminCard);

    m_environmentCard = new CreateFitDataEnvironmentalCard(
        app ? app->ekosistemProvider() : nullptr, app ? app->tanamanProvider() : nullptr,
        app ? app->bagianSampelProvider() : nullptr, app ? app->optTargetProvider() : nullptr,
        [c](const QString &name) { c->setEkosistem(name); }, [c](const QString &name) { c->setTanaman(name); },
        [c](const QString &name) { c->setBagianSampel(name); },
        [c](const QStringList &names) { c->setOPTTargets(names); }, form);
    right->insertWidget(1, m_environmentCard);

    m_actions = new CreateFitDataActionButtons(
        c->isSaving(), [c] { c->clearForm(); },
        [pc] {
            if (pc)
                pc->submit();
        },
        form);
    // Goes in at position 2, after the card columns and before the stretch.
    m_column->insertWidget(2, m_actions);

    m_offlineOffer = new QFrame(form);
    m_offlineOffer->setObjectName(QStringLiteral("captureOfflineOffer"));
    const QColor warning = AppTheme::color(AppTheme::Warning);
    m_offlineOffer->setStyleSheet(
        QStringLiteral("QFrame#captureOfflineOffer { background: %1; border: 1px solid %2; border-radius: 8px; }"
                       "QFrame#captureOfflineOffer QLabel { background: transparent; border: none; }")
            .arg(AppTheme::css(QColor(0xFF, 0xF3, 0xE0)), AppTheme::css(warning)));
    auto *offerRow = new QHBoxLayout(m_offlineOffer);
    offerRow->setContentsMargins(14, 12, 14, 12);
    offerRow->setSpacing(12);
    auto *offerIcon = new PlainLabel(m_offlineOffer);
    offerIcon->setPixmap(DesktopIcons::pixmap(QStringLiteral("cloud_off"), warning, 28));
    offerRow->addWidget(offerIcon, 0, Qt::AlignTop);
    auto *offerTexts = new QVBoxLayout;
    offerTexts->setSpacing(4);
    auto *offerTitle = new PlainLabel(QStringLiteral("Server tidak dapat dihubungi"), m_offlineOffer);
    offerTitle->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(AppTheme::css(warning.darker(130))));
    auto *offerText = new PlainLabel(QStringLiteral("Data dapat disimpan di perangkat ini dan diunggah otomatis saat "
                                                    "server dapat dihubungi kembali."),
                                     m_offlineOffer);
    offerText->setWordWrap(true);
    m_offlineReason = new PlainLabel(m_offlineOffer);
    m_offlineReason->setObjectName(QStringLiteral("captureOfflineReason"));
    m_offlineReason->setWordWrap(true);
    m_offlineReason->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    offerTexts->addWidget(offerTitle);
    offerTexts->addWidget(offerText);
    offerTexts->addWidget(m_offlineReason);
    offerRow->addLayout(offerTexts, 1);
    m_saveOffline = new QPushButton(QStringLiteral("Simpan offline"), m_offlineOffer);
    m_saveOffline->setObjectName(QStringLiteral("saveOffline"));
    m_saveOffline->setIcon(DesktopIcons::icon(QStringLiteral("save"), Qt::white));
    m_saveOffline->setStyleSheet(QStringLiteral("QPushButton#saveOffline { background: %1; color: white; border: none;"
                                                " border-radius: 8px; padding: 10px 18px; font-weight: 600; }"
                                                "QPushButton#saveOffline:disabled { background: %2; }")
                                     .arg(AppTheme::css(warning), AppTheme::css(warning.lighter(140))));
    connect(m_saveOffline, &QPushButton::clicked, this, [pc] {
        if (pc)
            pc->saveOffline();
    });
    offerRow->addWidget(m_saveOffline, 0, Qt::AlignVCenter);
    // Starts hidden; refresh() shows it only while the controller offers offline saving.
    m_offlineOffer->hide();
    // Also at position 2, which pushes the action row to 3, so the offer appears between the cards
    // and the buttons.
    m_column->insertWidget(2, m_offlineOffer);
    // Brings the new cards up to date with choices made or loaded while they did not exist.
    refresh();
}

void CreateFitDataLapanganScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent fires on every show; this flag keeps start() to a single call, as the controller
    // requires.
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QPointer<CreateFitDataLapanganController> c(m_controller);
    // A zero-delay timer queues the call behind the current show handling, so loading begins after
    // the first frame has been drawn.
    QTimer::singleShot(0, this, [c] {
        if (c)
            c->start();
    });
}

void CreateFitDataLapanganScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // For example, a width of at least TwoColumnWidth puts the columns side by side; anything
    // narrower stacks the left column above the right.
    m_columns->setDirection(width() >= TwoColumnWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void CreateFitDataLapanganScreen::refreshLocalCopyNote()
{
    // Shown when at least one provider reports its local copy; a missing provider counts as not
    // local, and with no AppScope the note stays hidden.
    bool local = false;
    if (AppScope *app = AppScope::of(this)) {
        for (const StateHolder *holder : std::initializer_list<const StateHolder *>{
                 app->adminRegionProvider(), app->ekosistemProvider(), app->tanamanProvider(),
                 app->bagianSampelProvider(), app->optTargetProvider()})
            local = local || (holder && holder->showsLocalCopy());
    }
    m_localCopyNote->setVisible(local);
}

void CreateFitDataLapanganScreen::refresh()
{
    const CreateFitDataLapanganController *c = m_controller;
    // Until buildRightColumn has run, only the sample and location cards exist and the other
    // members are null.
    if (!m_actions) {
        m_sampleCard->update(c->selectedKabupaten(), c->selectedTanaman());
        m_locationCard->setGettingLocation(c->isGettingLocation());
        return;
    }
    m_sampleCard->update(c->selectedKabupaten(), c->selectedTanaman());
    m_locationCard->setGettingLocation(c->isGettingLocation());
    m_adminCard->update(c->selectedProvinsi(), c->selectedKabupaten(), c->selectedKecamatan(), c->selectedKelurahan());
    m_environmentCard->update(c->selectedEkosistem(), c->selectedTanaman(), c->selectedBagianSampel(),
                              c->selectedOPTTargets());
    m_actions->setSaving(c->isSaving());
    // True only when the offer goes from hidden to shown, so the scroll below happens once per
    // offer rather than on every refresh.
    const bool offerNew = c->isOfflineOffered() && m_offlineOffer->isHidden();
    m_offlineOffer->setVisible(c->isOfflineOffered());
    if (offerNew) {
        // Brought into view with the buttons under it, once laid out.
        QTimer::singleShot(0, this, [this] {
            if (m_scroll && m_actions && m_offlineOffer->isVisible())
                m_scroll->ensureWidgetVisible(m_actions, 0, 16);
        });
    }
    m_offlineReason->setText(c->offlineReason());
    // Disabled during any save, so "Simpan offline" cannot be started while a submit or offline
    // save is still running.
    m_saveOffline->setEnabled(!c->isSaving());
}

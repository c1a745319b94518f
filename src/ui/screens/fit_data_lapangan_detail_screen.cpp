/*
 * Shows one field record. A page scaffold holds back, edit and delete buttons over a stack: page 0
 * is a loading ring, and page 1 is the scrolled header, pending note, info, target and photo
 * sections. Round export and add-photo actions float over the lower right. The record lives in
 * m_currentRecord. The first show schedules _loadData, which fetches target names, photos and view
 * reports and pushes them into the sections. The flags m_isLoading, m_isExporting and
 * m_isProcessing feed refresh(). When a synchronisation service is present, it can move the record
 * from its local id to its server id and trigger a reload once its run ends.
 */
#include "ui/screens/fit_data_lapangan_detail_screen.h"

#include "ui/screens/create_fit_data_lapangan_screen.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_service.h"
#include "core/utils/app_log.h"
#include "data/repositories/base/fit_data_lapangan_repository.h"
#include "data/repositories/view_report_service.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/fit_data_lapangan_provider.h"
#include "providers/master_name_lookup.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/signed_in.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dialog_helper.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/lapangan/detail_floating_actions.h"
#include "ui/widgets/lapangan/fit_data_lapangan_detail_header_widget.h"
#include "ui/widgets/lapangan/fit_data_lapangan_detail_info_widget.h"
#include "ui/widgets/lapangan/fit_data_lapangan_detail_photo_widget.h"
#include "ui/widgets/lapangan/opt_targets_section_widget.h"
#include "ui/widgets/lapangan/record_actions.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace
{

// Makes a 40 by 40 outlined button that shows only an icon; the tooltip is also the accessible
// name, since the button has no text.
QPushButton *iconButton(const QString &name, const QString &icon, const QString &tip, const QColor &color)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(DesktopIcons::icon(icon, color));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(40, 40);
    button->setProperty("variant", QStringLiteral("outlined"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

FitDataLapanganDetailScreen::FitDataLapanganDetailScreen(const FitDataLapanganModel &record, QWidget *parent)
    : QWidget(parent), m_currentRecord(record)
{
    setObjectName(QStringLiteral("fitDataLapanganDetailScreen"));
    // m_repository may be null. In that case loading ends with an error snack bar, and delete
    // returns right after the confirmation.
    m_repository = sl.tryGet<FitDataLapanganRepository>();
    // When no scope is found, the name lookup stays empty and the sync service is taken from the
    // service locator instead.
    AppScope *app = AppScope::of(parent);

    auto *back = new QPushButton(QStringLiteral("Kembali"));
    back->setObjectName(QStringLiteral("detailBack"));
    back->setProperty("variant", QStringLiteral("outlined"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    m_edit = iconButton(QStringLiteral("detailEdit"), QStringLiteral("edit"), QStringLiteral("Edit Record"),
                        AppTheme::color(AppTheme::Primary));
    connect(m_edit, &QPushButton::clicked, this, [this] { _navigateToEdit(); });
    m_remove = iconButton(QStringLiteral("detailDelete"), QStringLiteral("delete"), QStringLiteral("Delete Record"),
                          AppTheme::color(AppTheme::Error));
    connect(m_remove, &QPushButton::clicked, this, [this] { _deleteRecord(); });

    // refresh() switches pages by index, so the loading page must be added first and the scrolled
    // content second.
    m_stack = new QStackedWidget;
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("detailLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(40, AppTheme::color(AppTheme::Primary), loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("detailContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 80);
    column->setSpacing(20);
    m_header = new FitDataLapanganDetailHeaderWidget(record, content);
    column->addWidget(m_header);
    auto *inner = new QVBoxLayout;
    // The round actions float at the lower right: the sections keep clear
    // of their column, so that no button of theirs lies under them.
    inner->setContentsMargins(24, 0, 24 + DetailFloatingActions::ColumnWidth + 24, 0);
    inner->setSpacing(20);
    // Built from the scope's ecosystem, plant and sample-part providers; without a scope an empty
    // lookup is used.
    PdfNameLookup names =
        app ? masterNameLookup(app->ekosistemProvider(), app->tanamanProvider(), app->bagianSampelProvider())
            : PdfNameLookup{};
    m_pendingNote = new PlainLabel(content);
    m_pendingNote->setObjectName(QStringLiteral("detailPendingNote"));
    m_pendingNote->setWordWrap(true);
    // The selector is scoped to the object name so the colours reach no other label: a fixed pale
    // background, with text and border in the theme's warning colour.
    m_pendingNote->setStyleSheet(
        QStringLiteral("QLabel#detailPendingNote { background: %1; color: %2; border: 1px solid %2;"
                       " border-radius: 8px; padding: 10px 14px; }")
            .arg(AppTheme::css(QColor(0xFF, 0xF3, 0xE0)), AppTheme::css(AppTheme::color(AppTheme::Warning))));
    inner->addWidget(m_pendingNote);
    // Runs before the info widget exists because it only touches m_pendingNote.
    updatePendingNote();
    m_info = new FitDataLapanganDetailInfoWidget(record, names, content);
    inner->addWidget(m_info);
    // Starts with no target names; _loadData fills them in.
    m_targets = new OptTargetsSectionWidget({}, content);
    inner->addWidget(m_targets);
    m_photoWidget = new FitDataLapanganDetailPhotoWidget(record, content);
    // Keeps m_photos, which the PDF export reads, in step with changes the photo grid makes on its
    // own.
    connect(m_photoWidget, &FitDataLapanganDetailPhotoWidget::photosChanged, this,
            [this] { m_photos = m_photoWidget->photos(); });
    inner->addWidget(m_photoWidget);
    column->addLayout(inner);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    m_stack->addWidget(scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopPageScaffold(QStringLiteral("Sample Detail"), record.kodeSampelLapangan,
                                              {back, m_edit, m_remove}, m_stack, this));

    // The floating actions belong to no layout, so placeActions positions them by hand; raise
    // keeps them above the scaffold added before them.
    m_actions = new DetailFloatingActions(this);
    connect(m_actions, &DetailFloatingActions::exportRequested, this, [this] { _exportToPdf(); });
    connect(m_actions, &DetailFloatingActions::addPhotoRequested, this, [this] { _addPhoto(); });
    m_actions->raise();
    // applyPermissions reads the add-photo button of m_actions, so it can only run after m_actions
    // exists.
    applyPermissions();
    refresh();

    // A record captured offline gets its server id when a synchronisation
    // run uploads it (and its row takes that id at the next pull): the
    // screen follows it there, and reads it again once the run has also
    // uploaded its photos and links.
    m_sync = app ? app->syncService() : nullptr;
    // Without a scope service, the one from the service locator is followed.
    if (!m_sync)
        m_sync = sl.tryGet<SyncService>();
    if (m_sync) {
        connect(m_sync, &SyncService::recordUploaded, this, &FitDataLapanganDetailScreen::followUpload);
        // When a run ends with a reload pending from followUpload and no load under way, the
        // record is read again under its new id. If a load is running at that moment, the flag
        // stays set, and the end of a later run picks it up.
        connect(m_sync, &SyncService::isSyncingChanged, this, [this](bool syncing) {
            if (!syncing && m_reloadAfterSync && !m_isLoading) {
                m_reloadAfterSync = false;
                _loadData();
            }
        });
    }
}

// Acts only on an upload of the record shown here that came with a non-empty server id. The new id
// goes to the photo, info and header widgets at once, so their later actions use it. The full
// reload waits for the end of the run, since photos and links go up after the record. With no
// service or no run in progress, it reloads now, unless a load is already under way; no further
// load is then queued.
void FitDataLapanganDetailScreen::followUpload(const QString &localId, const QString &serverId)
{
    if (serverId.isEmpty() || m_currentRecord.id != localId)
        return;
    TLOG << "Detail: record " << localId << " is now " << serverId;
    m_currentRecord.id = serverId;
    m_currentRecord.isSynced = true;
    m_photoWidget->setRecord(m_currentRecord);
    m_info->setRecord(m_currentRecord);
    m_header->setRecord(m_currentRecord);
    updatePendingNote();
    m_reloadAfterSync = true;
    if (!m_sync || !m_sync->isSyncing()) {
        m_reloadAfterSync = false;
        if (!m_isLoading)
            _loadData();
    }
}

void FitDataLapanganDetailScreen::applyPermissions()
{
    // Visibility is decided for the current record, so it runs again after every load.
    // placeActions follows because hiding the add-photo button changes the size of the floating
    // column.
    const Permissions permissions = SignedIn::permissions(this);
    m_edit->setVisible(permissions.canEditFieldRecord(m_currentRecord));
    m_remove->setVisible(permissions.canDeleteFieldRecord(m_currentRecord));
    m_actions->addPhotoButton()->setVisible(permissions.canAddPhoto(m_currentRecord));
    placeActions();
}

void FitDataLapanganDetailScreen::updatePendingNote()
{
    // Any rejection reason the provider holds for this id is appended on its own line under the
    // standard text.
    QString reason;
    if (AppScope *app = AppScope::of(this)) {
        if (FitDataLapanganProvider *records = app->fitDataLapanganProvider())
            reason = records->syncErrorFor(m_currentRecord.id);
    }
    QString text = QStringLiteral("Belum tersinkron: data ini tersimpan di perangkat dan diunggah pada sinkronisasi "
                                  "berikutnya.");
    if (!reason.isEmpty())
        text += QStringLiteral("\nDitolak server: ") + reason;
    m_pendingNote->setText(text);
    m_pendingNote->setVisible(!m_currentRecord.isSynced);
}

void FitDataLapanganDetailScreen::showEvent(QShowEvent *event)
{
    // The actions are placed on every show, but the data is loaded only on the first; the
    // zero-delay timer defers the load until the event loop runs again.
    QWidget::showEvent(event);
    placeActions();
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, [this] { _loadData(); });
}

void FitDataLapanganDetailScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeActions();
}

void FitDataLapanganDetailScreen::placeActions()
{
    m_actions->adjustSize();
    // Anchors the actions 32 pixels from the right and bottom edges. For example, an 800 by 600
    // screen with a 56 by 120 action column places it at (712, 448).
    m_actions->move(width() - m_actions->width() - 32, height() - m_actions->height() - 32);
    m_actions->raise();
}

void FitDataLapanganDetailScreen::setLoading(bool loading)
{
    m_isLoading = loading;
    refresh();
}

void FitDataLapanganDetailScreen::refresh()
{
    // Index 0 is the loading ring, index 1 the content.
    m_stack->setCurrentIndex(m_isLoading ? 0 : 1);
    m_actions->setExporting(m_isExporting);
    m_actions->setProcessing(m_isProcessing);
}

// The screen can be destroyed while this coroutine waits; self is checked before any member is
// touched after the awaits.
QCoro::Task<void> FitDataLapanganDetailScreen::_loadData()
{
    QPointer<FitDataLapanganDetailScreen> self(this);
    setLoading(true);
    QString failure;
    try {
        if (!m_repository)
            throw AppException(QStringLiteral("no field data repository"));
        ViewReportService reports(sl.get<PocketBaseService>());
        // If the sync service already knows the server id for this local id, the record switches
        // to it before the reads, so they query the uploaded rows.
        if (m_sync && !m_currentRecord.isSynced) {
            const QString uploaded = m_sync->uploadedServerId(m_currentRecord.id);
            if (!uploaded.isEmpty()) {
                m_currentRecord.id = uploaded;
                m_currentRecord.isSynced = true;
            }
        }
        const QString id = m_currentRecord.id;
        // Everything at once: the three reads and any master list still empty.
        auto namesTask = m_repository->getOPTTargetNamesByDataId(id);
        auto photosTask = m_repository->getPhotosByDataId(id);
        auto reportsTask = reports.getReportByLapanganId(id);
        std::vector<QCoro::Task<void>> masters;
        if (AppScope *app = AppScope::of(this)) {
            if (app->ekosistemProvider() && app->ekosistemProvider()->ekosistemList().isEmpty())
                masters.push_back(app->ekosistemProvider()->fetchEkosistem());
            if (app->tanamanProvider() && app->tanamanProvider()->tanamanList().isEmpty())
                masters.push_back(app->tanamanProvider()->fetchTanaman());
            if (app->bagianSampelProvider() && app->bagianSampelProvider()->bagianSampelList().isEmpty())
                masters.push_back(app->bagianSampelProvider()->fetchBagianSampel());
            if (app->optTargetProvider() && app->optTargetProvider()->optTargets().isEmpty())
                masters.push_back(app->optTargetProvider()->fetchOPTTargets());
        }
        // Awaited one after another, but all were started above, so they run side by side. A
        // failure in any of them lands in the catch, and the sections keep the data they already
        // had.
        const QStringList names = co_await std::move(namesTask);
        const QList<FitFotoModel> photos = co_await std::move(photosTask);
        const QList<FitViewReportModel> rows = co_await std::move(reportsTask);
        // Missing master lists are fetched so that names can be shown; their results are not read
        // here.
        for (auto &task : masters)
            co_await std::move(task);
        if (!self)
            co_return;
        TLOG << "View reports fetched: " << rows.size();
        m_optTargets = names;
        m_photos = photos;
        m_viewReports = rows;
        m_targets->setNames(names);
        m_photoWidget->setRecord(m_currentRecord);
        m_photoWidget->setPhotos(photos);
        m_info->setRecord(m_currentRecord);
        m_header->setRecord(m_currentRecord);
        updatePendingNote();
        // Checked again because the record's id or fields may have changed.
        applyPermissions();
        setLoading(false);
        co_return;
    } catch (const std::exception &e) {
        failure = RecordActions::failureText(e);
    }
    if (!self)
        co_return;
    // The content page comes back before the error shows for 5000 ms.
    setLoading(false);
    SnackBar::show(this, QStringLiteral("Error: %1").arg(failure), SnackBar::Error, 5000);
}

// The capture screen is built with the navigator as its parent so that it is styled in place.
// Nothing changes when it closes without a record or this screen is gone. A saved record replaces
// m_currentRecord, is written into the provider's local list and is then reloaded.
QCoro::Task<void> FitDataLapanganDetailScreen::_navigateToEdit()
{
    QPointer<FitDataLapanganDetailScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The capture screen in edit mode pops itself with the saved record, or
    // with nothing when it is closed without saving.
    auto *screen = new CreateFitDataLapanganScreen(m_currentRecord, navigator);
    const QVariant result = co_await navigator->pushForResult(screen);
    if (!self || !result.canConvert<FitDataLapanganModel>())
        co_return;
    m_currentRecord = result.value<FitDataLapanganModel>();
    if (AppScope *app = AppScope::of(this); app && app->fitDataLapanganProvider())
        app->fitDataLapanganProvider()->updateLocalRecord(m_currentRecord);
    co_await _loadData();
}

QCoro::Task<void> FitDataLapanganDetailScreen::_deleteRecord()
{
    QPointer<FitDataLapanganDetailScreen> self(this);
    // The dialog is awaited, so the screen may be gone by the time the answer arrives.
    const bool confirmed = co_await DialogHelper::showDeleteRecordConfirmation(this);
    if (!self || !confirmed || !m_repository)
        co_return;
    setLoading(true);
    QString failure;
    try {
        const QString id = m_currentRecord.id;
        co_await m_repository->deleteFitDataLapangan(id);
        if (!self)
            co_return;
        // On success the record is dropped from the provider's list and the screen pops; loading
        // stays set because the screen is leaving.
        if (AppScope *app = AppScope::of(this); app && app->fitDataLapanganProvider())
            app->fitDataLapanganProvider()->removeRecord(id);
        SnackBar::show(this, QStringLiteral("Sample record deleted successfully"), SnackBar::Success);
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
        co_return;
    } catch (const std::exception &e) {
        // The message starts with "Error deleting record: ".
        failure = RecordActions::shownFailure(QStringLiteral("Error deleting record: "), e);
    }
    if (!self)
        co_return;
    setLoading(false);
    SnackBar::show(this, failure, SnackBar::Error);
}

// Exports the lists from the last load, together with any photo changes since, rather than reading
// them again. m_isExporting reaches the floating actions through refresh for the whole export, and
// an error is shown only when a failure text was produced.
QCoro::Task<void> FitDataLapanganDetailScreen::_exportToPdf()
{
    QPointer<FitDataLapanganDetailScreen> self(this);
    m_isExporting = true;
    refresh();
    QString failure;
    try {
        co_await RecordActions::exportPdf(this, m_optTargets, m_photos, m_viewReports, m_currentRecord);
    } catch (const std::exception &e) {
        failure = RecordActions::failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        SnackBar::show(this, QStringLiteral("Error exporting PDF: %1").arg(failure), SnackBar::Error);
    m_isExporting = false;
    refresh();
}

QCoro::Task<void> FitDataLapanganDetailScreen::_addPhoto()
{
    // The photo grid takes the picture (camera, or the file picker without
    // one), uploads it and reports the outcome.
    QPointer<FitDataLapanganDetailScreen> self(this);
    // A second press while a photo is still being added is ignored.
    if (m_isProcessing)
        co_return;
    m_isProcessing = true;
    refresh();
    co_await m_photoWidget->_addPhoto();
    if (!self)
        co_return;
    // Copies the grid's list so that the export includes the new photo.
    m_photos = m_photoWidget->photos();
    m_isProcessing = false;
    refresh();
}

// Lets the photo grid delete the photo, then copies its list into m_photos if the screen still
// exists.
QCoro::Task<void> FitDataLapanganDetailScreen::_deletePhoto(FitFotoModel photo)
{
    QPointer<FitDataLapanganDetailScreen> self(this);
    co_await m_photoWidget->_deletePhoto(photo);
    if (self)
        m_photos = m_photoWidget->photos();
}

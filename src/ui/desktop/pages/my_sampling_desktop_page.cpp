/*
 * Shows field sampling records in a table fed by FitDataLapanganProvider, with a slide-in panel
 * for one record's details and actions. On each changed signal from the provider, the page maps
 * its loading, error, empty and list states onto a four-page stack. MySamplingTableModel appends
 * rows when the new list extends the old one and replaces them otherwise. A row click opens
 * SamplingDetailPanel in a DesktopSlidePanel. The panel loads target names, photos and report
 * rows, rebuilds its content, and offers PDF export, photo upload and, for a record in sync
 * conflict, keeping the server version or sending the record as new. "Edit / Hapus" closes the
 * panel with a value that makes the page push the full detail screen.
 */
#include "ui/desktop/pages/my_sampling_desktop_page.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_service.h"
#include "data/repositories/base/fit_data_lapangan_repository.h"
#include "data/repositories/view_report_service.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/fit_data_lapangan_provider.h"
#include "providers/master_name_lookup.h"
#include "providers/tanaman_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/screens/fit_data_lapangan_detail_screen.h"
#include "ui/signed_in.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dialog_helper.h"
#include "ui/widgets/common/image_file_picker.h"
#include "ui/widgets/common/modal_overlay.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/lapangan/fit_data_lapangan_detail_photo_widget.h"
#include "ui/widgets/lapangan/opt_targets_section_widget.h"
#include "ui/widgets/lapangan/record_actions.h"
#include "ui/widgets/lapangan/sampling_filter_bar.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// Set once during static initialisation, so it holds the primary colour the theme returns at that
// time.
const QColor kTeal = AppTheme::color(AppTheme::Primary);

QString localTime(const QDateTime &time)
{
    // An invalid time shows "-". A valid one is converted to local time first, so a UTC timestamp
    // shows in the machine's time zone.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Uses the record's own name first, then the master-list lookup by id, then "-". An empty name
// with an id found as "Padi" gives "Padi"; an empty name with an unknown id gives "-". An empty
// lookup function or an empty id skips the lookup.
QString nameOrDash(const QString &own, const QString &id,
                   const std::function<std::optional<QString>(const QString &)> &lookup)
{
    if (!own.isEmpty())
        return own;
    if (lookup && !id.isEmpty()) {
        if (const auto found = lookup(id); found && !found->isEmpty())
            return *found;
    }
    return QStringLiteral("-");
}

// Builds one centred state page: an icon, the given label moved into the page, and an optional
// extra widget. Stretch 1 above and 2 below places the group above the middle.
QWidget *centredState(const QString &name, const QString &icon, const QColor &color, QLabel *text,
                      QWidget *extra = nullptr)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *mark = new PlainLabel(page);
    mark->setPixmap(DesktopIcons::pixmap(icon, color, 56));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    text->setParent(page);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text, 0, Qt::AlignHCenter);
    if (extra)
        column->addWidget(extra, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return page;
}

// Without an AppScope above the widget, the lookup is default-constructed.
PdfNameLookup namesFor(QWidget *widget)
{
    AppScope *app = AppScope::of(widget);
    return app ? masterNameLookup(app->ekosistemProvider(), app->tanamanProvider(), app->bagianSampelProvider())
               : PdfNameLookup{};
}

} // namespace

// ---------------------------------------------------------------------------
// Table

MySamplingTableModel::MySamplingTableModel(PdfNameLookup names, QObject *parent)
    : QAbstractTableModel(parent), m_names(std::move(names))
{
}

void MySamplingTableModel::setRecords(const QList<FitDataLapanganModel> &records)
{
    // Copies the list and resets the model; views lose their selection and scroll position.
    beginResetModel();
    m_records = records;
    endResetModel();
}

// Appends only when the old ids are a prefix of the new list and the new list is longer. With ids
// [a,b] shown and [a,b,c,d] arriving, rows 2 to 3 are inserted. Any other case falls back to a
// full reset: an empty old list, an equal or shorter list, or a changed id.
void MySamplingTableModel::showRecords(const QList<FitDataLapanganModel> &records)
{
    // A further page only adds rows: the view keeps its place.
    const qsizetype kept = m_records.size();
    bool prefix = !m_records.isEmpty() && records.size() > kept;
    for (qsizetype i = 0; prefix && i < kept; ++i)
        prefix = m_records[i].id == records[i].id;
    if (prefix) {
        beginInsertRows({}, int(kept), int(records.size() - 1));
        m_records = records;
        endInsertRows();
        return;
    }
    setRecords(records);
}

int MySamplingTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int MySamplingTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString MySamplingTableModel::_displayTanaman(const FitDataLapanganModel &record) const
{
    return nameOrDash(record.namaTanaman, record.idTanaman, m_names.tanaman);
}

QString MySamplingTableModel::_displayEkosistem(const FitDataLapanganModel &record) const
{
    return nameOrDash(record.namaEkosistem, record.idEkosistem, m_names.ekosistem);
}

// Display text comes per column. The Sync column has text only for pending records, and Actions
// has only an icon. Fonts, icons, colour, tooltips and accessible text are added per role; any
// other role or column returns an empty QVariant.
QVariant MySamplingTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const FitDataLapanganModel &r = m_records.at(index.row());
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
        case Kode:
            return r.kodeSampelLapangan;
        case Kabupaten:
            return r.namaKabupaten;
        case Provinsi:
            return r.namaProvinsi;
        case Tanaman:
            return _displayTanaman(r);
        case Ekosistem:
            return _displayEkosistem(r);
        case Sync:
            // A synced record shows only its icon; a pending one also shows why, from pendingText.
            return r.isSynced ? QVariant() : QVariant(pendingText(r));
        default:
            return {};
        }
    }
    if (role == Qt::FontRole && column == Kode) {
        QFont font;
        font.setWeight(QFont::DemiBold);
        return font;
    }
    if (role == Qt::DecorationRole) {
        if (column == Sync)
            return r.isSynced
                       ? DesktopIcons::pixmap(QStringLiteral("cloud_done"), AppTheme::color(AppTheme::Success), 20)
                       : DesktopIcons::pixmap(QStringLiteral("cloud_off"), AppTheme::color(AppTheme::Warning), 20);
        if (column == Actions)
            return DesktopIcons::pixmap(QStringLiteral("visibility"), kTeal, 20);
    }
    if (role == Qt::ForegroundRole && column == Sync && !r.isSynced)
        return AppTheme::color(AppTheme::Warning);
    if (role == Qt::ToolTipRole) {
        if (column == Sync)
            return r.isSynced ? QStringLiteral("Synced") : pendingText(r);
        if (column == Actions)
            return QStringLiteral("Detail");
    }
    if (role == Qt::AccessibleTextRole && column == Sync)
        return r.isSynced ? QStringLiteral("Synced") : pendingText(r);
    return {};
}

// A conflict is reported before a server refusal. A refusal reason "kode exists" gives "Belum
// tersinkron: ditolak server (kode exists)"; missing lookups or an empty reason give "Belum
// tersinkron".
QString MySamplingTableModel::pendingText(const FitDataLapanganModel &record) const
{
    if (m_syncConflict && m_syncConflict(record.id))
        return QStringLiteral("Belum tersinkron: konflik dengan data di server");
    const QString reason = m_syncError ? m_syncError(record.id) : QString();
    return reason.isEmpty() ? QStringLiteral("Belum tersinkron")
                            : QStringLiteral("Belum tersinkron: ditolak server (%1)").arg(reason);
}

QVariant MySamplingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList titles{QStringLiteral("Kode Sampel"), QStringLiteral("Kabupaten"),
                                    QStringLiteral("Provinsi"),    QStringLiteral("Tanaman"),
                                    QStringLiteral("Ekosistem"),   QStringLiteral("Sync"),
                                    QStringLiteral("Actions")};
    // QStringList::value returns an empty string for a section past the seven titles.
    return titles.value(section);
}

// ---------------------------------------------------------------------------
// Detail panel

SamplingDetailPanel::SamplingDetailPanel(const FitDataLapanganModel &record, QWidget *parent)
    : QWidget(parent), m_record(record)
{
    setObjectName(QStringLiteral("samplingDetailPanel"));
    // The repository can be absent; _loadData and _addPhoto check for it.
    m_repository = sl.tryGet<FitDataLapanganRepository>();
    m_names = namesFor(parent);
    if (AppScope *app = AppScope::of(parent)) {
        if (FitDataLapanganProvider *records = app->fitDataLapanganProvider()) {
            m_syncError = records->syncErrorFor(record.id);
            // A conflict counts only for a record that is not yet synced.
            m_syncConflict = !record.isSynced && records->syncConflictFor(record.id);
        }
    }
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 8, 20, 20);
    rebuild();
    // rebuild shows whatever state m_isLoading starts with. The deferred _loadData then switches
    // to the spinner if it is not on already, and starts the requests.
    QTimer::singleShot(0, this, [this] { _loadData(); });
}

// Builds a titled two-column grid of label and value rows. Each value's object name is its label
// with the spaces removed, so "Bagian Sampel" becomes panelValue_BagianSampel.
QWidget *SamplingDetailPanel::section(const QString &title, const QList<QPair<QString, QString>> &rows)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new PlainLabel(title, box);
    heading->setProperty("panelRole", QStringLiteral("heading"));
    column->addWidget(heading);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 120);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto &entry : rows) {
        auto *label = new PlainLabel(entry.first, box);
        label->setProperty("panelRole", QStringLiteral("label"));
        auto *value = new PlainLabel(entry.second, box);
        value->setObjectName(QStringLiteral("panelValue_") + QString(entry.first).remove(QLatin1Char(' ')));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setProperty("panelRole", QStringLiteral("value"));
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(value, row, 1);
        ++row;
    }
    column->addLayout(grid);
    return box;
}

// Throws away the whole content widget and builds it again from the current fields, so every
// visible change in the panel goes through here. The button and ring pointers are set to null
// first, because the old widgets go with the old content and refreshButtons tests these pointers.
void SamplingDetailPanel::rebuild()
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        // deleteLater defers destruction to the event loop, so the old widget can outlive this
        // call for a moment.
        m_content->deleteLater();
    }
    m_exportButton = m_uploadButton = nullptr;
    m_keepServerButton = m_sendAsNewButton = nullptr;
    m_exportRing = m_uploadRing = nullptr;
    m_content = new QWidget(this);
    // One style sheet for the whole panel: styling each label on its own
    // would make the application style sheet run once per label.
    m_content->setStyleSheet(
        QStringLiteral("QLabel[panelRole=\"heading\"] { font-size: 14px; font-weight: 700; color: %1; }"
                       "QLabel[panelRole=\"label\"] { color: %2; }"
                       "QLabel[panelRole=\"value\"] { font-weight: 600; }")
            .arg(AppTheme::css(kTeal), AppTheme::css(AppTheme::color(AppTheme::Hint))));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    m_layout->addWidget(m_content);

    // While loading, the content is only a fixed-height spinner, and the button pointers stay
    // null.
    if (m_isLoading) {
        m_content->setObjectName(QStringLiteral("panelLoading"));
        m_content->setFixedHeight(200);
        column->addWidget(new ProgressRing(36, kTeal, m_content), 0, Qt::AlignCenter);
        return;
    }
    m_content->setObjectName(QStringLiteral("panelContent"));

    // Header box.
    auto *header = new QFrame(m_content);
    header->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 12px; }")
                              .arg(AppTheme::css(AppTheme::primaryTint(20))));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 12, 14, 12);
    auto *icon = new PlainLabel(header);
    icon->setPixmap(DesktopIcons::pixmap(QStringLiteral("assignment"), kTeal, 28));
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    headerRow->addWidget(icon);
    auto *texts = new QVBoxLayout;
    auto *kode = new PlainLabel(m_record.kodeSampelLapangan, header);
    kode->setObjectName(QStringLiteral("panelKode"));
    kode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kode->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; background: transparent;"));
    auto *place = new PlainLabel(QStringLiteral("%1, %2").arg(m_record.namaKelurahan, m_record.namaKecamatan), header);
    place->setObjectName(QStringLiteral("panelPlace"));
    place->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    texts->addWidget(kode);
    texts->addWidget(place);
    headerRow->addLayout(texts, 1);
    if (!m_record.isSynced) {
        auto *chip = new PlainLabel(QStringLiteral("Belum tersinkron"), header);
        chip->setObjectName(QStringLiteral("panelNotSynced"));
        chip->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 10px; padding: 3px 10px;"
                                           " font-size: 11px; font-weight: 600;")
                                .arg(AppTheme::css(AppTheme::color(AppTheme::Warning))));
        headerRow->addWidget(chip, 0, Qt::AlignVCenter);
    }
    column->addWidget(header);
    // A conflict shows the server's message and the two choices. Otherwise, a pending record with
    // a refusal reason shows that reason in the error colour.
    if (m_syncConflict) {
        auto *box = new QFrame(m_content);
        box->setObjectName(QStringLiteral("panelSyncConflict"));
        box->setStyleSheet(QStringLiteral("QFrame#panelSyncConflict { background: %1; border-radius: 10px; }")
                               .arg(AppTheme::css(AppTheme::color(AppTheme::Warning).lighter(185))));
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(14, 12, 14, 12);
        boxColumn->setSpacing(10);
        auto *what = new PlainLabel(
            QStringLiteral("Konflik dengan data di server: data ini belum dikirim agar pekerjaan orang lain di "
                           "server tidak tertimpa.\n%1.\nPilih versi yang disimpan:")
                .arg(m_syncError),
            box);
        what->setObjectName(QStringLiteral("panelSyncConflictText"));
        what->setWordWrap(true);
        what->setStyleSheet(QStringLiteral("background: transparent;"));
        boxColumn->addWidget(what);
        auto *choices = new QHBoxLayout;
        choices->setSpacing(12);
        m_keepServerButton = new QPushButton(QStringLiteral("Pakai data server"), box);
        m_keepServerButton->setObjectName(QStringLiteral("panelKeepServer"));
        m_keepServerButton->setToolTip(
            QStringLiteral("Hapus data yang menunggu di komputer ini dan pakai versi di server"));
        m_sendAsNewButton = new QPushButton(QStringLiteral("Kirim sebagai data baru"), box);
        m_sendAsNewButton->setObjectName(QStringLiteral("panelSendAsNew"));
        m_sendAsNewButton->setToolTip(QStringLiteral("Kirim data ini sebagai data tersendiri dengan ID baru"));
        for (QPushButton *button : {m_keepServerButton, m_sendAsNewButton}) {
            button->setCursor(Qt::PointingHandCursor);
            button->setProperty("variant", QStringLiteral("outlined"));
            choices->addWidget(button, 1);
        }
        boxColumn->addLayout(choices);
        connect(m_keepServerButton, &QPushButton::clicked, this, [this] { _keepServerVersion(); });
        connect(m_sendAsNewButton, &QPushButton::clicked, this, [this] { _sendAsNewRecord(); });
        column->addWidget(box);
    } else if (!m_record.isSynced && !m_syncError.isEmpty()) {
        auto *refused = new PlainLabel(QStringLiteral("Ditolak server: %1").arg(m_syncError), m_content);
        refused->setObjectName(QStringLiteral("panelSyncError"));
        refused->setWordWrap(true);
        refused->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Error))));
        column->addWidget(refused);
    }

    // Actions.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_exportButton = new QPushButton(QStringLiteral("Export PDF"), m_content);
    m_exportButton->setObjectName(QStringLiteral("panelExportPdf"));
    m_exportButton->setIcon(DesktopIcons::icon(QStringLiteral("pdf"), Qt::white));
    m_exportButton->setStyleSheet(
        QStringLiteral("QPushButton#panelExportPdf { background: %1; color: white; border: none;"
                       " border-radius: 8px; padding: 10px; font-weight: 600; }"
                       "QPushButton#panelExportPdf:disabled { background: %2; }")
            .arg(AppTheme::css(kTeal), AppTheme::css(kTeal.lighter(160))));
    m_uploadButton = new QPushButton(QStringLiteral("Upload Photo"), m_content);
    m_uploadButton->setObjectName(QStringLiteral("panelUploadPhoto"));
    m_uploadButton->setIcon(DesktopIcons::icon(QStringLiteral("add_photo"), kTeal));
    m_uploadButton->setStyleSheet(
        QStringLiteral("QPushButton#panelUploadPhoto { background: transparent; color: %1; border: 1px solid %1;"
                       " border-radius: 8px; padding: 10px; font-weight: 600; }")
            .arg(AppTheme::css(kTeal)));
    for (QPushButton *button : {m_exportButton, m_uploadButton})
        button->setCursor(Qt::PointingHandCursor);
    // The rings sit inside the buttons at a fixed offset, where the icon is; refreshButtons clears
    // the icon while the button is busy.
    m_exportRing = new ProgressRing(16, Qt::white, m_exportButton);
    m_uploadRing = new ProgressRing(16, kTeal, m_uploadButton);
    m_exportRing->move(14, 12);
    m_uploadRing->move(14, 12);
    buttons->addWidget(m_exportButton, 1);
    buttons->addWidget(m_uploadButton, 1);
    column->addLayout(buttons);
    connect(m_exportButton, &QPushButton::clicked, this, [this] { _exportToPdf(); });
    connect(m_uploadButton, &QPushButton::clicked, this, [this] { _addPhoto(); });
    // Whether upload and edit/delete are offered depends on the signed-in account's permissions
    // for this record.
    const Permissions permissions = SignedIn::permissions(this);
    m_uploadButton->setVisible(permissions.canAddPhoto(m_record));
    // Applies the busy flags to the new buttons, so a rebuild during an export or upload keeps
    // them disabled.
    refreshButtons();
    // The record's detail screen, where it is edited or deleted, for the
    // accounts the server lets do either.
    if (permissions.canEditFieldRecord(m_record) || permissions.canDeleteFieldRecord(m_record)) {
        auto *open = new QPushButton(QStringLiteral("Edit / Hapus"), m_content);
        open->setObjectName(QStringLiteral("panelOpenDetail"));
        open->setToolTip(QStringLiteral("Buka detail sampel untuk mengubah atau menghapusnya"));
        open->setIcon(DesktopIcons::icon(QStringLiteral("edit"), kTeal));
        open->setProperty("variant", QStringLiteral("outlined"));
        open->setCursor(Qt::PointingHandCursor);
        connect(open, &QPushButton::clicked, this, [this] {
            // _openDetailPanel compares the value it gets back with openDetailValue and then opens
            // the detail screen.
            if (ModalOverlay *layer = ModalOverlay::containing(this))
                layer->done(openDetailValue());
        });
        column->addWidget(open);
    }

    // Coordinates show with six decimals, so -6.2 reads -6.200000.
    column->addWidget(section(QStringLiteral("Location"),
                              {{QStringLiteral("Provinsi"), orDash(m_record.namaProvinsi)},
                               {QStringLiteral("Kabupaten"), orDash(m_record.namaKabupaten)},
                               {QStringLiteral("Kecamatan"), orDash(m_record.namaKecamatan)},
                               {QStringLiteral("Kelurahan"), orDash(m_record.namaKelurahan)},
                               {QStringLiteral("Latitude"), QString::number(m_record.latitude, 'f', 6)},
                               {QStringLiteral("Longitude"), QString::number(m_record.longitude, 'f', 6)}}));
    QList<QPair<QString, QString>> details{
        {QStringLiteral("Tanaman"), nameOrDash(m_record.namaTanaman, m_record.idTanaman, m_names.tanaman)},
        {QStringLiteral("Ekosistem"), nameOrDash(m_record.namaEkosistem, m_record.idEkosistem, m_names.ekosistem)},
        {QStringLiteral("Bagian Sampel"),
         nameOrDash(m_record.namaBagianSampel, m_record.idBagianSampel, m_names.bagianSampel)},
    };
    // Temperature and humidity rows appear only when the record has those values.
    if (m_record.suhu)
        details.append({QStringLiteral("Suhu"), PdfExportService::numberText(*m_record.suhu) + QStringLiteral("°C")});
    if (m_record.kelembaban)
        details.append(
            {QStringLiteral("Kelembaban"), PdfExportService::numberText(*m_record.kelembaban) + QStringLiteral("%")});
    column->addWidget(section(QStringLiteral("Sampling Details"), details));
    if (!m_targetNames.isEmpty())
        column->addWidget(new OptTargetsSectionWidget(m_targetNames, m_content));

    m_photoWidget = new FitDataLapanganDetailPhotoWidget(m_record, m_content);
    m_photoWidget->setPhotos(m_photos);
    // Keeps m_photos in step with changes made inside the photo widget, so a later rebuild or PDF
    // export uses them.
    connect(m_photoWidget, &FitDataLapanganDetailPhotoWidget::photosChanged, this,
            [this] { m_photos = m_photoWidget->photos(); });
    column->addWidget(m_photoWidget);

    column->addWidget(
        section(QStringLiteral("System Info"), {{QStringLiteral("ID"), m_record.id},
                                                {QStringLiteral("Created"), localTime(m_record.created)},
                                                {QStringLiteral("Updated"), localTime(m_record.updated)}}));
    column->addStretch(1);
}

// Applies the busy flags to enabled state, icons and rings. The export and upload part is skipped
// while those buttons are null, as during loading.
void SamplingDetailPanel::refreshButtons()
{
    for (QPushButton *button : {m_keepServerButton, m_sendAsNewButton})
        if (button)
            button->setEnabled(!m_isResolving);
    if (!m_exportButton)
        return;
    m_exportButton->setEnabled(!m_isExporting);
    m_exportButton->setIcon(m_isExporting ? QIcon() : DesktopIcons::icon(QStringLiteral("pdf"), Qt::white));
    m_exportRing->setVisible(m_isExporting);
    m_uploadButton->setEnabled(!m_isUploading);
    m_uploadButton->setIcon(m_isUploading ? QIcon() : DesktopIcons::icon(QStringLiteral("add_photo"), kTeal));
    m_uploadRing->setVisible(m_isUploading);
}

// Starts all three requests before awaiting any, then awaits them in order. On success it stores
// the results and rebuilds. On any throw, including a missing repository, it rebuilds with what it
// had and shows the failure. A destroyed panel stops at the QPointer checks.
QCoro::Task<void> SamplingDetailPanel::_loadData()
{
    QPointer<SamplingDetailPanel> self(this);
    if (!m_isLoading) {
        m_isLoading = true;
        rebuild();
    }
    QString failure;
    try {
        if (!m_repository)
            throw AppException(QStringLiteral("no field data repository"));
        ViewReportService reports(sl.get<PocketBaseService>());
        const QString id = m_record.id;
        auto namesTask = m_repository->getOPTTargetNamesByDataId(id);
        auto photosTask = m_repository->getPhotosByDataId(id);
        auto rowsTask = reports.getReportByLapanganId(id);
        const QStringList names = co_await std::move(namesTask);
        const QList<FitFotoModel> photos = co_await std::move(photosTask);
        const QList<FitViewReportModel> rows = co_await std::move(rowsTask);
        if (!self)
            co_return;
        m_targetNames = names;
        m_photos = photos;
        m_reportRows = rows;
        m_isLoading = false;
        rebuild();
        co_return;
    } catch (const std::exception &e) {
        failure = RecordActions::failureText(e);
    }
    if (!self)
        co_return;
    m_isLoading = false;
    rebuild();
    SnackBar::show(this, QStringLiteral("Error loading detail data: %1").arg(failure), SnackBar::Error);
}

QCoro::Task<void> SamplingDetailPanel::_addPhoto()
{
    QPointer<SamplingDetailPanel> self(this);
    // Does nothing while an upload runs; an empty path from the picker also ends without a change.
    if (!m_repository || m_isUploading)
        co_return;
    const QString path = co_await ImageFilePicker::pick(this);
    if (path.isEmpty() || !self)
        co_return;
    m_isUploading = true;
    refreshButtons();
    QString failure;
    std::optional<FitFotoModel> photo;
    try {
        photo = co_await RecordActions::uploadPhoto(*m_repository, m_record, path);
    } catch (const std::exception &e) {
        failure = RecordActions::shownFailure(QStringLiteral("Error uploading photo: "), e);
    }
    if (!self)
        co_return;
    m_isUploading = false;
    // Three outcomes: with a photo, it is appended and shown; with failure text, an error appears;
    // with neither, only the button is restored.
    if (photo) {
        m_photos.append(*photo);
        if (m_photoWidget)
            m_photoWidget->setPhotos(m_photos);
        refreshButtons();
        SnackBar::show(this, QStringLiteral("Photo uploaded successfully!"), SnackBar::Brand);
    } else if (!failure.isEmpty()) {
        refreshButtons();
        SnackBar::show(this, failure, SnackBar::Error);
    } else {
        refreshButtons();
    }
}

// Hands the deletion to the photo widget, then copies its list back if the panel and the widget
// both still exist.
QCoro::Task<void> SamplingDetailPanel::_deletePhoto(FitFotoModel photo)
{
    // The photo grid asks, deletes and reports.
    QPointer<SamplingDetailPanel> self(this);
    QPointer<FitDataLapanganDetailPhotoWidget> grid = m_photoWidget;
    if (!grid)
        co_return;
    co_await grid->_deletePhoto(photo);
    if (self && grid)
        m_photos = grid->photos();
}

// The busy flag blocks a second export. The export uses the targets, photos and report rows as
// last loaded.
QCoro::Task<void> SamplingDetailPanel::_exportToPdf()
{
    QPointer<SamplingDetailPanel> self(this);
    if (m_isExporting)
        co_return;
    m_isExporting = true;
    refreshButtons();
    QString failure;
    try {
        co_await RecordActions::exportPdf(this, m_targetNames, m_photos, m_reportRows, m_record);
    } catch (const std::exception &e) {
        failure = RecordActions::failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        SnackBar::show(this, QStringLiteral("Error exporting PDF: %1").arg(failure), SnackBar::Error);
    m_isExporting = false;
    refreshButtons();
}

// Needs a SyncService and no choice already in progress. After confirmation, it has the service
// replace the local record with the server version. On success it reloads the provider's list and
// closes the slide panel; on failure it re-enables the buttons and shows the error.
QCoro::Task<void> SamplingDetailPanel::_keepServerVersion()
{
    QPointer<SamplingDetailPanel> self(this);
    QPointer<SyncService> sync = sl.tryGet<SyncService>();
    if (!sync || m_isResolving)
        co_return;
    const bool yes = co_await DialogHelper::showConfirmation(
        this, QStringLiteral("Pakai data server?"),
        QStringLiteral("Data %1 yang menunggu di komputer ini, beserta foto dan target OPT-nya, dihapus dan "
                       "diganti dengan versi di server. Data di server tidak berubah.")
            .arg(m_record.kodeSampelLapangan),
        QStringLiteral("Pakai data server"), true, QStringLiteral("Batal"));
    // The panel or the service can be gone after the dialog, so both are checked again.
    if (!yes || !self || !sync)
        co_return;
    m_isResolving = true;
    refreshButtons();
    QString failure;
    try {
        co_await sync->keepServerVersion(m_record.id);
    } catch (const std::exception &e) {
        failure = RecordActions::failureText(e);
    }
    if (!self)
        co_return;
    m_isResolving = false;
    refreshButtons();
    if (!failure.isEmpty()) {
        SnackBar::show(this, QStringLiteral("Gagal memakai data server: %1").arg(failure), SnackBar::Error);
        co_return;
    }
    SnackBar::show(this, QStringLiteral("Data server dipakai untuk %1").arg(m_record.kodeSampelLapangan),
                   SnackBar::Success);
    if (AppScope *app = AppScope::of(this))
        if (FitDataLapanganProvider *records = app->fitDataLapanganProvider())
            records->fetchRecords(false, true); // not awaited: the list reports its own state
    if (DesktopSlidePanel *panel = DesktopSlidePanel::of(this))
        panel->done();
}

// Has SyncService copy the record as a new one, then runs a sync at once and reports what became
// of that new record: held with a reason, fully sent, or waiting for the next sync.
QCoro::Task<void> SamplingDetailPanel::_sendAsNewRecord()
{
    QPointer<SamplingDetailPanel> self(this);
    QPointer<SyncService> sync = sl.tryGet<SyncService>();
    if (!sync || m_isResolving)
        co_return;
    const bool yes = co_await DialogHelper::showConfirmation(
        this, QStringLiteral("Kirim sebagai data baru?"),
        QStringLiteral("Data %1 dikirim sebagai data tersendiri dengan ID baru, beserta foto dan target OPT-nya. "
                       "Bila kode sampelnya sama dengan data di server, data ini mendapat nomor kode berikutnya. "
                       "Data di server tidak berubah.")
            .arg(m_record.kodeSampelLapangan),
        QStringLiteral("Kirim sebagai data baru"), false, QStringLiteral("Batal"));
    if (!yes || !self || !sync)
        co_return;
    m_isResolving = true;
    refreshButtons();
    QString failure;
    std::optional<SyncService::NewRecord> made;
    try {
        made = co_await sync->sendAsNewRecord(m_record.id);
    } catch (const std::exception &e) {
        failure = RecordActions::failureText(e);
    }
    if (!self)
        co_return;
    // No new record means the copy did not happen; failure holds the reason, and is empty if
    // nothing was thrown.
    if (!made) {
        m_isResolving = false;
        refreshButtons();
        SnackBar::show(this, QStringLiteral("Gagal menyiapkan data baru: %1").arg(failure), SnackBar::Error);
        co_return;
    }
    // The new record goes up at once; the run reloads the lists.
    QPointer<QWidget> host = window();
    const SyncOutcome outcome = co_await sync->startSync();
    QString held;
    // Only the first held entry for the new record's id gives the reason.
    for (const HeldRecord &h : outcome.held)
        if (h.idLap == made->id && held.isEmpty())
            held = h.reason;
    QWidget *context = self ? static_cast<QWidget *>(self.data()) : host.data();
    // The message reports "sent" only for a successful run with nothing left unsent; any other
    // result says the record waits for the next sync.
    if (context) {
        if (!held.isEmpty())
            SnackBar::show(context, QStringLiteral("Data baru %1 belum terkirim: %2").arg(made->sampleCode, held),
                           SnackBar::Error);
        else if (outcome.succeeded() && outcome.notSent == 0)
            SnackBar::show(context, QStringLiteral("Dikirim sebagai data baru: %1").arg(made->sampleCode),
                           SnackBar::Success);
        else
            SnackBar::show(context,
                           QStringLiteral("Data baru %1 menunggu sinkronisasi berikutnya").arg(made->sampleCode),
                           SnackBar::Brand);
    }
    if (!self)
        co_return;
    m_isResolving = false;
    if (DesktopSlidePanel *panel = DesktopSlidePanel::of(this))
        panel->done();
}

// ---------------------------------------------------------------------------
// Page

MySamplingDesktopPage::MySamplingDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mySamplingPage"));
    if (AppScope *app = AppScope::of(parent))
        m_provider = app->fitDataLapanganProvider();

    m_filters = new SamplingFilterBar(QStringLiteral("MySamplingDesktop"));
    // The filter bar starts from the provider's current year, regional and UPT filters.
    if (m_provider)
        m_filters->setSelection(m_provider->selectedYear(), m_provider->regionalFilter(), m_provider->uptFilter());
    connect(m_filters, &SamplingFilterBar::filtersChanged, this, &MySamplingDesktopPage::_applyFilters);
    auto *reset = new QPushButton(QStringLiteral("Reset"));
    reset->setObjectName(QStringLiteral("resetFilters"));
    reset->setProperty("variant", QStringLiteral("outlined"));
    reset->setIcon(DesktopIcons::icon(QStringLiteral("refresh"), kTeal));
    connect(reset, &QPushButton::clicked, this, [this] { m_filters->reset(true); });

    // Stack pages are added in the order refresh uses: 0 loading, 1 error, 2 empty, 3 list.
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("samplingBody"));
    m_body->setContentsMargins(24, 16, 24, 12);
    // 0: first load
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("samplingLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(40, kTeal, loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    // 1: error
    m_errorText = new PlainLabel;
    m_errorText->setObjectName(QStringLiteral("samplingErrorText"));
    m_errorText->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Error))));
    auto *retry = new QPushButton(QStringLiteral("Retry Sync"));
    retry->setObjectName(QStringLiteral("retrySync"));
    connect(retry, &QPushButton::clicked, this, [this] {
        // Retry starts a new synchronisation; the provider's changed signal then updates the page.
        if (m_provider)
            m_provider->syncRecords();
    });
    m_body->addWidget(centredState(QStringLiteral("samplingError"), QStringLiteral("error_outline"),
                                   AppTheme::color(AppTheme::Error), m_errorText, retry));
    // 2: empty
    auto *emptyText = new PlainLabel(QStringLiteral("No data found for this filter"));
    emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    m_body->addWidget(centredState(QStringLiteral("samplingEmpty"), QStringLiteral("inventory"),
                                   AppTheme::color(AppTheme::Hint), emptyText));
    // 3: table and paging strip
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    m_listError = new PlainLabel(list);
    m_listError->setObjectName(QStringLiteral("samplingListError"));
    m_listError->setWordWrap(true);
    m_listError->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Error))));
    m_listError->hide();
    listColumn->addWidget(m_listError);
    m_table = new DesktopDataTable(list);
    m_model = new MySamplingTableModel(namesFor(parent), m_table);
    // The lookups hold a QPointer, so once the provider is gone they return no reason instead of
    // calling a deleted object.
    m_model->setSyncErrorLookup([provider = QPointer<FitDataLapanganProvider>(m_provider)](const QString &id) {
        return provider ? provider->syncErrorFor(id) : QString();
    });
    m_model->setSyncConflictLookup([provider = QPointer<FitDataLapanganProvider>(m_provider)](const QString &id) {
        return provider && provider->syncConflictFor(id);
    });
    m_table->setSourceModel(m_model);
    connect(m_table, &DesktopDataTable::rowClicked, this, [this](int row) {
        // The row is checked against the record count before use.
        if (row >= 0 && row < m_model->records().size())
            _openDetailPanel(m_model->records().at(row));
    });
    listColumn->addWidget(m_table, 1);
    m_moreStrip = new QWidget(list);
    auto *moreRow = new QHBoxLayout(m_moreStrip);
    moreRow->setContentsMargins(0, 0, 0, 0);
    m_moreRing = new ProgressRing(22, kTeal, m_moreStrip);
    m_moreRing->setObjectName(QStringLiteral("loadMoreProgress"));
    m_loadMore = new QPushButton(QStringLiteral("Muat lebih banyak..."), m_moreStrip);
    m_loadMore->setObjectName(QStringLiteral("loadMore"));
    m_loadMore->setFlat(true);
    m_loadMore->setIcon(DesktopIcons::icon(QStringLiteral("expand_more"), kTeal));
    m_loadMore->setStyleSheet(QStringLiteral("QPushButton#loadMore { background: transparent; border: none; color: %1;"
                                             " font-weight: 600; padding: 6px 14px; }"
                                             "QPushButton#loadMore:hover { background: %2; }")
                                  .arg(AppTheme::css(kTeal), AppTheme::css(AppTheme::primaryTint(20))));
    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        if (m_provider)
            m_provider->fetchRecords(true);
    });
    moreRow->addStretch(1);
    moreRow->addWidget(m_moreRing);
    moreRow->addWidget(m_loadMore);
    moreRow->addStretch(1);
    listColumn->addWidget(m_moreStrip);
    m_body->addWidget(list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopPageScaffold(
        QStringLiteral("My Sampling"), QStringLiteral("Data sampling lapangan FIT"), {m_filters, reset}, m_body, this));

    // Every provider change redraws the page through refresh.
    if (m_provider)
        connect(m_provider, &FitDataLapanganProvider::changed, this, &MySamplingDesktopPage::refresh);
    refresh();
    // Filter choices load at once; the synchronisation waits for the first show.
    m_filters->_loadFilterData();
}

void MySamplingDesktopPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_started limits the first loads to the first show; hiding and showing the page again does
    // not repeat them.
    if (m_started)
        return;
    m_started = true;
    // One frame later: master lists and a synchronisation, side by side.
    QTimer::singleShot(0, this, [this] {
        _loadMasterData();
        _syncAndReload();
    });
}

// Picks a stack page from the provider's state. The loading and error pages take over only when
// there are no records; with records the list shows, with any error above it.
void MySamplingDesktopPage::refresh()
{
    if (!m_provider) {
        // Without a provider, the page shows the empty state and returns before touching the
        // paging strip.
        m_body->setCurrentIndex(2);
        return;
    }
    const bool empty = m_provider->records().isEmpty();
    if (m_provider->isLoading() && empty) {
        m_body->setCurrentIndex(0);
    } else if (m_provider->hasError() && empty) {
        m_errorText->setText(QStringLiteral("Error: %1").arg(m_provider->error()));
        m_body->setCurrentIndex(1);
    } else if (empty) {
        m_body->setCurrentIndex(2);
    } else {
        // Without the server the records waiting for upload still show,
        // under the failure.
        m_listError->setVisible(m_provider->hasError());
        m_listError->setText(m_provider->hasError() ? QStringLiteral("Error: %1").arg(m_provider->error()) : QString());
        m_model->showRecords(m_provider->records());
        m_body->setCurrentIndex(3);
    }
    // The strip shows while more pages exist or one is loading; inside it the ring and the button
    // take turns.
    m_moreStrip->setVisible(m_provider->hasMore() || m_provider->isLoadingMore());
    m_moreRing->setVisible(m_provider->isLoadingMore());
    m_loadMore->setVisible(!m_provider->isLoadingMore());
}

// Fetches each master list only when it is empty, one after the other. It then repaints the first
// five columns, which include Tanaman and Ekosistem, so names looked up by id appear.
QCoro::Task<void> MySamplingDesktopPage::_loadMasterData()
{
    QPointer<MySamplingDesktopPage> self(this);
    AppScope *app = AppScope::of(this);
    if (!app)
        co_return;
    QPointer<TanamanProvider> tanaman = app->tanamanProvider();
    QPointer<EkosistemProvider> ekosistem = app->ekosistemProvider();
    QPointer<BagianSampelProvider> bagian = app->bagianSampelProvider();
    if (tanaman && tanaman->tanamanList().isEmpty())
        co_await tanaman->fetchTanaman();
    if (self && ekosistem && ekosistem->ekosistemList().isEmpty())
        co_await ekosistem->fetchEkosistem();
    if (self && bagian && bagian->bagianSampelList().isEmpty())
        co_await bagian->fetchBagianSampel();
    if (self && m_model->rowCount() > 0) // names found by id show now
        Q_EMIT m_model->dataChanged(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 4));
}

QCoro::Task<void> MySamplingDesktopPage::_syncAndReload()
{
    QPointer<MySamplingDesktopPage> self(this);
    // The filter bar's data is reloaded only after the sync has finished.
    if (m_provider)
        co_await m_provider->syncRecords();
    if (self)
        co_await m_filters->_loadFilterData();
}

void MySamplingDesktopPage::_applyFilters()
{
    // Passes the bar's regional, UPT and year to the provider.
    if (m_provider)
        m_provider->setFilters(m_filters->selectedRegional(), m_filters->selectedUpt(), m_filters->selectedYear());
}

// Awaits the slide panel's result; only openDetailValue leads on to the detail screen. The record
// is taken by value, so the coroutine keeps its own copy while it waits.
QCoro::Task<void> MySamplingDesktopPage::_openDetailPanel(FitDataLapanganModel record)
{
    QPointer<MySamplingDesktopPage> self(this);
    const QString title = QStringLiteral("Detail Sampling");
    const QVariant chosen = co_await DesktopSlidePanel::show(this, title, new SamplingDetailPanel(record, this), 560);
    if (self && chosen.toString() == SamplingDetailPanel::openDetailValue())
        _openRecordDetail(record);
}

void MySamplingDesktopPage::_openRecordDetail(const FitDataLapanganModel &record)
{
    // In the page area, over the list; an edit or a delete there reaches
    // the list through FitDataLapanganProvider.
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new FitDataLapanganDetailScreen(record, navigator));
}

/*
 * Shows one lab-list row: its field photos, sample and target OPTK details, and the lab result
 * when one exists. It offers entering a result, verifying it, or marking it for revision. _load
 * runs queued after construction and again on refresh, retry, a verification or a saved result
 * sheet. It fetches the photo URLs, re-reads a row that had no result, then fetches the result,
 * storing them only if no newer load started. render turns the members into a stacked page
 * (spinner, error, or content rebuilt from scratch) and decides whether the "Isi Hasil Lab" bar
 * shows. m_hasChanges records any save and goes out with closed and the navigator pop.
 */
#include "ui/screens/lab/lab_detail_screen.h"

#include "core/di/injection.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "providers/role_rules.h"
#include "providers/uji_lab_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/pages/lab_result_form.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/signed_in.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/bottom_sheet.h"
#include "ui/widgets/common/image_view.h"
#include "ui/widgets/common/link_opener.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/common/status_badge.h"
#include "ui/widgets/lab/lab_app_bar.h"
#include "ui/widgets/lab/lab_list_table_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace
{

// These status strings are compared with the server's status_verifikasi and sent back by
// _verifyResult.
const QString kVerified = QStringLiteral("Verified");
const QString kNeedRevised = QStringLiteral("Need Revised");
constexpr int kThumb = 120;

// Numbers become text through QString::number, so 3 gives "3" and 2.5 gives "2.5". Booleans, null,
// objects and missing keys give an empty string.
QString textOf(const QJsonObject &map, const char *key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    return QString();
}

QLabel *sectionHeading(const QString &text, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: %1;")
                             .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    return label;
}

// The style sheet covers both #labCard and #resultCard, so buildResult can rename the frame and
// keep its look.
QFrame *card(QWidget *parent, const QColor &border = QColor(0xE0, 0xE0, 0xE0))
{
    auto *frame = new QFrame(parent);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setObjectName(QStringLiteral("labCard"));
    frame->setStyleSheet(QStringLiteral("#labCard, #resultCard { background: white; border: 1px solid %1; "
                                        "border-radius: 10px; }")
                             .arg(AppTheme::css(border)));
    return frame;
}

// The value label gets the given object name and can be selected with the mouse. The key column is
// at least 190 px wide.
QWidget *infoRow(const QString &label, const QString &value, const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto *key = new PlainLabel(label, row);
    key->setMinimumWidth(190);
    key->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    auto *text = new PlainLabel(value, row);
    text->setObjectName(name);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(QStringLiteral("font-weight: 600; border: none;"));
    // Appends to the colour rule already set, so the key keeps both rules.
    key->setStyleSheet(key->styleSheet() + QStringLiteral(" border: none;"));
    layout->addWidget(key);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

LabDetailScreen::LabDetailScreen(LabListItemModel item, QWidget *parent) : QWidget(parent), m_item(std::move(item))
{
    setObjectName(QStringLiteral("labDetailScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#labDetailScreen { background: #F5F7F8; }"));
    // May be null. _load and _fetchPhotoUrls check it and report an error.
    m_pb = sl.tryGet<PocketBaseService>();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new LabAppBar(m_item.kodeSampelLapangan, true, this);
    connect(bar, &LabAppBar::backRequested, this, &LabDetailScreen::leave);
    // The refresh starts a new _load without keeping its task. The generation count in _load
    // handles any overlap.
    connect(bar, &LabAppBar::refreshRequested, this, [this] { _load(); });
    layout->addWidget(bar);

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    auto *loading = new QWidget(m_stack);
    loading->setObjectName(QStringLiteral("labDetailLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(40, AppTheme::color(AppTheme::Primary), loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto *errorBox = new QWidget(m_stack);
    errorBox->setObjectName(QStringLiteral("labDetailError"));
    auto *errorLayout = new QVBoxLayout(errorBox);
    errorLayout->addStretch();
    auto *errorIcon = new PlainLabel(errorBox);
    errorIcon->setPixmap(AppIcons::pixmap(AppIcons::Error, AppTheme::color(AppTheme::Error), 48));
    errorLayout->addWidget(errorIcon, 0, Qt::AlignCenter);
    auto *errorTitle = new PlainLabel(QStringLiteral("Gagal memuat data"), errorBox);
    errorTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    errorLayout->addWidget(errorTitle, 0, Qt::AlignCenter);
    m_errorText = new PlainLabel(errorBox);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(m_errorText, 0, Qt::AlignCenter);
    auto *retry = new QPushButton(QStringLiteral("Coba Lagi"), errorBox);
    retry->setObjectName(QStringLiteral("labDetailRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { _load(); });
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    errorLayout->addStretch();
    m_stack->addWidget(errorBox);

    m_contentHost = new QWidget(m_stack);
    m_contentHost->setObjectName(QStringLiteral("labDetailContentHost"));
    m_contentLayout = new QVBoxLayout(m_contentHost);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_stack->addWidget(m_contentHost);

    // render hides this whole bar, not just the button, by toggling m_isiHasil's parent.
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(24, 8, 24, 16);
    m_isiHasil = new QPushButton(QStringLiteral("Isi Hasil Lab"), bottom);
    m_isiHasil->setObjectName(QStringLiteral("isiHasilLabButton"));
    m_isiHasil->setMinimumHeight(44);
    m_isiHasil->setIcon(DesktopIcons::icon(QStringLiteral("lab_plus"), Qt::white));
    m_isiHasil->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_isiHasil, &QPushButton::clicked, this, [this] { _openResultSheet(); });
    bottomLayout->addWidget(m_isiHasil);
    layout->addWidget(bottom);

    // render builds the first page from the initial members. The load is queued so it starts from
    // the event loop after construction, and the QPointer skips it if the screen is already gone.
    render();
    QPointer<LabDetailScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->_load();
        },
        Qt::QueuedConnection);
}

bool LabDetailScreen::isVerified() const
{
    // Verified when the loaded status says so, or when the list row was already verified.
    return (m_statusVerifikasi && *m_statusVerifikasi == kVerified) || LabListTableModel::isVerified(m_item);
}

QStringList LabDetailScreen::verificationButtonsFor(const Permissions &permissions, const LabResultAccess &result)
{
    QStringList buttons;
    // Maps each status the permissions allow to a button label: "Need Revised" becomes "Perlu
    // Perbaikan" and any other status becomes "Verifikasi". buildVerificationButtons maps the
    // label back.
    for (const QString &status : permissions.verificationStatuses(result))
        buttons << (status == kNeedRevised ? QStringLiteral("Perlu Perbaikan") : QStringLiteral("Verifikasi"));
    return buttons;
}

LabResultAccess LabDetailScreen::resultAccess() const
{
    LabResultAccess access;
    // Without a loaded result, the user, category and UPT fields stay empty, and only the status
    // is filled.
    if (m_labResult) {
        access.idUser = textOf(*m_labResult, "id_user");
        access.golonganOptk = textOf(*m_labResult, "golongan_optk");
        access.sampleIdUpt = textOf(*m_labResult, "id_upt_sampel");
    }
    access.statusVerifikasi = m_statusVerifikasi.value_or(QString());
    return access;
}

Permissions LabDetailScreen::permissions() const
{
    // const_cast is needed because SignedIn::permissions takes a non-const widget.
    return SignedIn::permissions(const_cast<LabDetailScreen *>(this));
}

void LabDetailScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves the same way the back arrow does and is not passed on to the base class.
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LabDetailScreen::leave()
{
    // closed goes out before the pop, carrying whether anything was saved here.
    Q_EMIT closed(m_hasChanges);
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
        navigator->pop(m_hasChanges);
}

QCoro::Task<QStringList> LabDetailScreen::_fetchPhotoUrls(QString idLapangan)
{
    QStringList urls;
    try {
        // Any failure in here is caught below and only logged, so missing photos never fail the
        // load. The caller gets an empty list.
        if (!m_pb || !m_pb->client())
            throw AppException(QStringLiteral("PocketBase not initialized. Call initialize() first."));
        PocketBaseClient *client = m_pb->client();
        PbListOptions options;
        // The id is bound as a filter parameter rather than pasted into the filter text.
        options.filter = pbFilter(QStringLiteral("id_data_lapangan = {:id}"), {{QStringLiteral("id"), idLapangan}});
        const QString collection = QStringLiteral("fit_foto");
        const QList<QJsonObject> records = co_await client->getFullList(collection, options);
        TLOG << "[LabDetail] fit_foto: " << records.size() << " records for lapanganId=" << idLapangan;
        for (const QJsonObject &record : records) {
            QStringList names;
            const QJsonValue file = record.value(QStringLiteral("file"));
            // The file field may be an array or a single string. Non-string array items go through
            // QVariant, and empty names are dropped, so ["a.jpg", ""] yields one name.
            if (file.isArray()) {
                for (const QJsonValue &v : file.toArray()) {
                    const QString name = v.isString() ? v.toString() : v.toVariant().toString();
                    if (!name.isEmpty())
                        names << name;
                }
            } else if (file.isString() && !file.toString().isEmpty()) {
                names << file.toString();
            }
            if (names.isEmpty()) {
                TLOG << "[LabDetail] record " << record.value(QStringLiteral("id")).toString() << ": no files";
                continue;
            }
            for (const QString &name : names) {
                const QString url = client->fileUrlForRecord(record, name).toString();
                // Names the client cannot turn into a URL are skipped without a log line.
                if (url.isEmpty())
                    continue;
                TLOG << "[LabDetail] photo url: " << url;
                urls << url;
            }
        }
    } catch (const std::exception &e) {
        TLOG << "[LabDetail] ERROR fetching photos: " << e.what();
    }
    co_return urls;
}

QCoro::Task<void> LabDetailScreen::_load()
{
    QPointer<LabDetailScreen> self(this);
    // Each load takes a new number, and only the newest may store its results. If a refresh starts
    // load 2 while load 1 runs, load 1 finds 2 in m_loadGeneration when it ends and returns.
    const int generation = ++m_loadGeneration;
    m_isLoading = true;
    m_error.clear();
    // The spinner shows as soon as a load starts, including reloads.
    render();

    std::optional<QString> failure;
    QStringList urls;
    std::optional<QJsonObject> result;
    try {
        urls = co_await _fetchPhotoUrls(m_item.idLapangan);
        if (!self)
            co_return;
        if (!m_pb)
            throw AppException(QStringLiteral("PocketBase not initialized. Call initialize() first."));
        // A row without a result may have got one since it was listed (the
        // result sheet of this screen): its current row tells.
        const QString rowId = m_item.id;
        // Only a row still needing a result, with an id and a client, is read again. A failure of
        // this read is logged and the listed row is kept.
        if (m_item.needsResult() && !rowId.isEmpty() && m_pb->client()) {
            try {
                const QString view = QStringLiteral("view_lab_list");
                const QJsonObject row = co_await m_pb->client()->getOne(view, rowId);
                LabListItemModel fresh = LabListItemModel::fromJson(row);
                if (!self)
                    co_return;
                // The fresh row replaces the listed one, so a result saved from this screen's
                // sheet gives it an idLab for the query below.
                m_item = fresh;
            } catch (const std::exception &e) {
                TLOG << "[LabDetail] row " << rowId << " not re-read: " << e.what();
            }
        }
        if (!self)
            co_return;
        // A row without idLab passes an empty id to the service.
        const QString idLab = m_item.idLab.value_or(QString());
        // The service lives in this task, not in the screen: the screen may
        // close while the answer is on its way.
        UjiLabService service(*m_pb);
        result = co_await service.getLabResultById(idLab);
        TLOG << "[LabDetail] idLab=" << idLab << ", hasResult=" << (result ? "true" : "false");
    } catch (const std::exception &e) {
        failure = StateHolder::failureText(e);
    }
    // A load that is stale or whose screen has closed leaves no trace, and it does not emit loaded
    // either.
    if (!self || generation != m_loadGeneration)
        co_return;
    // On failure, the photos and result from an earlier load stay in the members, but the error
    // page is shown.
    if (failure) {
        TLOG << "[LabDetail] ERROR: " << *failure;
        m_isLoading = false;
        m_error = *failure;
    } else {
        m_photoUrls = urls;
        m_labResult = result;
        const QString status = result ? textOf(*result, "status_verifikasi") : QString();
        // The result's own status wins. Without one, the row's status is used, which may itself be
        // unset.
        if (!status.isEmpty())
            m_statusVerifikasi = status;
        else
            m_statusVerifikasi = m_item.statusVerifikasi;
        m_isLoading = false;
    }
    render();
    Q_EMIT loaded();
}

void LabDetailScreen::render()
{
    // Entering a result is offered only after a successful load, when there is no result yet, the
    // row is not verified, and the account may enter lab results.
    m_isiHasil->parentWidget()->setVisible(!m_isLoading && m_error.isEmpty() && !m_labResult && !isVerified() &&
                                           permissions().canEnterLabResult());
    if (m_isLoading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!m_error.isEmpty()) {
        m_errorText->setText(m_error);
        m_stack->setCurrentIndex(1);
        return;
    }

    // The content is built anew in the parent it stays in.
    if (m_content) {
        // Deleting later rather than at once keeps any of its widgets whose handler is still on
        // the stack alive until that handler returns.
        m_content->hide();
        m_content->deleteLater();
    }
    // The new scroll area goes into the content host's layout, which stays as stack page 2.
    auto *scroll = new QScrollArea(m_contentHost);
    scroll->setObjectName(QStringLiteral("labDetailContent"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("labDetailColumn"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(10);
    layout->addWidget(sectionHeading(QStringLiteral("Foto Lapangan"), column));
    layout->addWidget(buildPhotos(column));
    layout->addSpacing(6);
    layout->addWidget(sectionHeading(QStringLiteral("Informasi Sampel"), column));
    layout->addWidget(buildInfoCards(column));
    layout->addSpacing(6);
    layout->addWidget(sectionHeading(QStringLiteral("Hasil Pemeriksaan Lab"), column));
    layout->addWidget(buildResult(column));
    layout->addStretch();
    scroll->setWidget(column);
    m_contentLayout->addWidget(scroll);
    m_content = scroll;
    m_stack->setCurrentIndex(2);
}

QWidget *LabDetailScreen::buildPhotos(QWidget *parent)
{
    if (m_photoUrls.isEmpty()) {
        auto *box = new PlainLabel(QStringLiteral("Belum ada foto lapangan"), parent);
        box->setObjectName(QStringLiteral("noPhotos"));
        box->setAlignment(Qt::AlignCenter);
        // The placeholder is as high as a thumbnail, so the section keeps its height either way.
        box->setFixedHeight(kThumb);
        box->setStyleSheet(QStringLiteral("background: #EEEEEE; border-radius: 8px; color: #757575;"));
        return box;
    }
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("photoStrip"));
    // The strip is 18 px taller than a thumbnail. With vertical scrolling off, it scrolls only
    // sideways.
    scroll->setFixedHeight(kThumb + 18);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < m_photoUrls.size(); ++i) {
        // Each photo's own URL is copied for the handlers below.
        const QString source = m_photoUrls.at(i);
        auto *view = new ImageView(strip);
        // Object names count from zero: photo_0, photo_1, and so on.
        view->setObjectName(QStringLiteral("photo_%1").arg(i));
        view->setFixedSize(kThumb, kThumb);
        view->setScaleMode(ImageView::ScaleMode::Cover);
        view->setCornerRadius(8);
        view->setCursor(Qt::PointingHandCursor);
        // A failed image is only logged. The connection's context is the view, so it ends with the
        // view.
        connect(view, &ImageView::failed, view, [source](const QString &error) {
            TLOG << "[LabDetail] photo load error for " << source << ": " << error;
        });
        connect(view, &ImageView::clicked, this, [this, source] { openPhoto(source); });
        view->setSource(source);
        row->addWidget(view);
    }
    row->addStretch();
    scroll->setWidget(strip);
    return scroll;
}

void LabDetailScreen::openPhoto(const QString &source)
{
    // A black page over the whole window with the picture; Escape or a click
    // closes it.
    Navigator *navigator = Navigator::rootOf(this);
    if (!navigator)
        return;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("photoViewer"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#photoViewer { background: black; }"));
    auto *layout = new QVBoxLayout(page);
    auto *close = new QToolButton(page);
    close->setProperty("variant", QStringLiteral("icon"));
    close->setIcon(AppIcons::icon(AppIcons::Close, Qt::white, 24));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    layout->addWidget(close, 0, Qt::AlignRight);
    auto *view = new ImageView(page);
    view->setScaleMode(ImageView::ScaleMode::Fit);
    view->setPlaceholderColor(Qt::black);
    view->setSource(source);
    layout->addWidget(view, 1);
    QPointer<Navigator> nav(navigator);
    // Pops only while the viewer is still on top. The page is the context, so the connection goes
    // with the page.
    connect(close, &QToolButton::clicked, page, [nav, page] {
        if (nav && nav->top() == page)
            nav->pop();
    });
    navigator->push(page);
}

QWidget *LabDetailScreen::buildInfoCards(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QFrame *sample = card(box);
    auto *sampleLayout = new QVBoxLayout(sample);
    sampleLayout->setContentsMargins(16, 12, 16, 12);
    sampleLayout->addWidget(
        infoRow(QStringLiteral("Kode Sampel"), m_item.kodeSampelLapangan, QStringLiteral("infoKodeSampel"), sample));
    sampleLayout->addWidget(
        infoRow(QStringLiteral("Kabupaten"), m_item.namaKabupaten, QStringLiteral("infoKabupaten"), sample));
    // The sampling date is converted to local time and shown as day, English abbreviated month and
    // year.
    const QString tgl =
        QLocale(QLocale::English).toString(m_item.tanggalSampling.toLocalTime().date(), QStringLiteral("dd MMM yyyy"));
    sampleLayout->addWidget(infoRow(QStringLiteral("Tgl Sampling"), tgl, QStringLiteral("infoTglSampling"), sample));
    layout->addWidget(sample);

    layout->addWidget(sectionHeading(QStringLiteral("Target OPTK"), box));
    QFrame *target = card(box);
    auto *targetLayout = new QVBoxLayout(target);
    targetLayout->setContentsMargins(16, 12, 16, 12);
    targetLayout->addWidget(
        infoRow(QStringLiteral("Target OPTK"), m_item.namaOptTarget, QStringLiteral("infoTargetOptk"), target));
    layout->addWidget(target);
    return box;
}

QWidget *LabDetailScreen::buildResult(QWidget *parent)
{
    if (!m_labResult) {
        auto *box = new QFrame(parent);
        box->setObjectName(QStringLiteral("noResult"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#noResult { background: #FAFAFA; border: 1px dashed #BDBDBD; "
                                          "border-radius: 10px; }"));
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(16, 24, 16, 24);
        auto *icon = new PlainLabel(box);
        icon->setPixmap(DesktopIcons::pixmap(QStringLiteral("lab_flask"), QColor(0x9E, 0x9E, 0x9E), 40));
        layout->addWidget(icon, 0, Qt::AlignCenter);
        auto *text = new PlainLabel(QStringLiteral("Belum ada hasil pemeriksaan"), box);
        text->setStyleSheet(QStringLiteral("color: #757575; border: none;"));
        layout->addWidget(text, 0, Qt::AlignCenter);
        return box;
    }
    const QJsonObject &r = *m_labResult;
    // Unlike isVerified, only the loaded status counts here. A verified result gets a green
    // border.
    const bool verified = m_statusVerifikasi && *m_statusVerifikasi == kVerified;
    QFrame *frame = card(parent, verified ? AppTheme::color(AppTheme::Success) : QColor(0xE0, 0xE0, 0xE0));
    frame->setObjectName(QStringLiteral("resultCard"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);

    auto *head = new QHBoxLayout;
    const QString kode = textOf(r, "kode_sampel_lab");
    auto *kodeLabel =
        new PlainLabel(QStringLiteral("Kode Sampel Lab: %1").arg(kode.isEmpty() ? QStringLiteral("-") : kode), frame);
    kodeLabel->setObjectName(QStringLiteral("resultKodeLab"));
    kodeLabel->setStyleSheet(QStringLiteral("font-weight: 700; border: none;"));
    head->addWidget(kodeLabel, 1);
    const QString status = m_statusVerifikasi.value_or(QString());
    // An empty status shows "PENDING" as a warning. "Verified" is a success, "Need Revised" is
    // danger, and any other status is uppercased and shown as a warning.
    auto *chip = new StatusBadge(status.isEmpty() ? QStringLiteral("PENDING") : status.toUpper(),
                                 status == kVerified      ? StatusBadge::Success
                                 : status == kNeedRevised ? StatusBadge::Danger
                                                          : StatusBadge::Warning,
                                 frame);
    chip->setObjectName(QStringLiteral("statusChip"));
    head->addWidget(chip);
    layout->addLayout(head);

    // Adds a colon to the label, shows "-" for an empty value, and names the value "detail_" plus
    // the label, for example "detail_Alasan".
    auto addRow = [&](const QString &label, const QString &value) {
        layout->addWidget(infoRow(label + QLatin1Char(':'), value.isEmpty() ? QStringLiteral("-") : value,
                                  QStringLiteral("detail_") + label, frame));
    };
    const QList<QPair<QString, const char *>> optional{
        {QStringLiteral("Kategori Pengujian"), "tipe_pengujian"},
        {QStringLiteral("Nama OPT/K"), "nama_optk"},
        {QStringLiteral("Status dalam regulasi"), "golongan_optk"},
        {QStringLiteral("Status OPT"), "status_opt_hasil_pengujian"},
        {QStringLiteral("Kategori OPTK"), "kategori_optk"},
        {QStringLiteral("Metode Uji"), "metode_uji"},
    };
    // These rows appear only when the result has a value for them.
    for (const auto &[label, key] : optional) {
        const QString value = textOf(r, key);
        if (!value.isEmpty())
            addRow(label, value);
    }
    // Only the number 1 counts as "Ya". A string "1", a missing key or any other number gives
    // "Tidak".
    addRow(QStringLiteral("Apakah diuji konfirmasi"),
           r.value(QStringLiteral("uji_konfirmasi")).toInt() == 1 ? QStringLiteral("Ya") : QStringLiteral("Tidak"));
    const QString alasan = textOf(r, "alasan_tidak_uji_konfirmasi");
    // This row always shows, with "N/A" when no reason was given.
    addRow(QStringLiteral("Alasan"), alasan.isEmpty() ? QStringLiteral("N/A") : alasan);
    // Only JSON true gives "Ya". A missing key or a string value gives "Tidak".
    addRow(QStringLiteral("Positif OPTK Target"),
           r.value(QStringLiteral("optk")).toBool() ? QStringLiteral("Ya") : QStringLiteral("Tidak"));
    if (const QString tgl = textOf(r, "tanggal_pemeriksaan"); !tgl.isEmpty())
        addRow(QStringLiteral("Tgl Periksa"), tgl);
    if (const QString ket = textOf(r, "keterangan"); !ket.isEmpty())
        addRow(QStringLiteral("Keterangan"), ket);

    // Only the exact lowercase "positif" is positive. Anything else, including a missing key,
    // shows NEGATIF.
    const bool positive = textOf(r, "hasil_check") == QLatin1String("positif");
    auto *badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(6);
    auto *badgeIcon = new PlainLabel(frame);
    badgeIcon->setStyleSheet(QStringLiteral("border: none;"));
    badgeIcon->setPixmap(positive ? AppIcons::pixmap(AppIcons::Warning, AppTheme::color(AppTheme::Error), 18)
                                  : AppIcons::pixmap(AppIcons::CheckCircle, AppTheme::color(AppTheme::Success), 18));
    auto *badge = new StatusBadge(positive ? QStringLiteral("POSITIF") : QStringLiteral("NEGATIF"),
                                  positive ? StatusBadge::Danger : StatusBadge::Success, frame);
    badge->setObjectName(QStringLiteral("resultBadge"));
    badgeRow->addWidget(badgeIcon);
    badgeRow->addWidget(badge);
    badgeRow->addStretch();
    layout->addLayout(badgeRow);

    const QList<QPair<QString, const char *>> links{
        {QStringLiteral("Lihat LHU (Link)"), "link_lhu"},
        {QStringLiteral("Download File LHU"), "lhu_file_url"},
        {QStringLiteral("Download LHU Konfirmasi"), "lhu_konfirmasi_url"},
    };
    // Each non-empty address becomes a text button named "link_" plus its key, with the address as
    // its tooltip.
    for (const auto &[label, key] : links) {
        const QString address = textOf(r, key);
        if (address.isEmpty())
            continue;
        auto *link = new QPushButton(label, frame);
        link->setObjectName(QStringLiteral("link_") + QLatin1String(key));
        link->setProperty("variant", QStringLiteral("text"));
        link->setIcon(DesktopIcons::icon(QStringLiteral("lab_link"), AppTheme::color(AppTheme::Primary)));
        link->setToolTip(address);
        // The address is copied into the handler. _launch reports any address that cannot be
        // opened.
        connect(link, &QPushButton::clicked, this, [this, address] { _launch(address); });
        layout->addWidget(link, 0, Qt::AlignLeft);
    }

    // Verification is offered only for a row with a result that the loaded status does not mark
    // verified. The permissions may still allow no button, which leaves an empty row.
    if (!verified && m_item.hasResult())
        layout->addWidget(buildVerificationButtons(frame));
    return frame;
}

QWidget *LabDetailScreen::buildVerificationButtons(QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("verificationButtons"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addStretch();
    const QString idLab = m_item.idLab.value_or(QString());
    // Each button keeps the row's idLab (empty when it has none) and the status constant that
    // matches its label.
    for (const QString &text : verificationButtonsFor(permissions(), resultAccess())) {
        const bool revise = text == QLatin1String("Perlu Perbaikan");
        auto *button = new QPushButton(text, row);
        button->setObjectName(revise ? QStringLiteral("needsRevisionButton") : QStringLiteral("verifyButton"));
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }")
                                  .arg(AppTheme::css(AppTheme::color(revise ? AppTheme::Warning : AppTheme::Success))));
        const QString status = revise ? kNeedRevised : kVerified;
        connect(button, &QPushButton::clicked, this, [this, idLab, status] { _verifyResult(idLab, status); });
        layout->addWidget(button);
    }
    return row;
}

QCoro::Task<void> LabDetailScreen::_verifyResult(QString id, QString status)
{
    QPointer<LabDetailScreen> self(this);
    std::optional<QString> failure;
    try {
        const bool revise = status == kNeedRevised;
        // The dialog is parented to this screen, and its answer is awaited before anything is
        // sent.
        auto *dialog = new AlertDialog(
            this, revise ? QStringLiteral("Tandai Perlu Perbaikan?") : QStringLiteral("Verifikasi Hasil Lab?"),
            revise ? QStringLiteral("Data akan ditandai perlu perbaikan dan dapat diubah "
                                    "oleh petugas.")
                   : QStringLiteral("Setelah diverifikasi, data tidak dapat diubah lagi."));
        dialog->addAction(QStringLiteral("Batal"), false);
        QPushButton *confirm =
            dialog->addAction(revise ? QStringLiteral("Perlu Perbaikan") : QStringLiteral("Verifikasi"), true,
                              AlertDialog::PrimaryAction);
        confirm->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; }")
                .arg(AppTheme::css(AppTheme::color(revise ? AppTheme::Warning : AppTheme::Success))));
        dialog->open();
        const QVariant answer = co_await dialog->result();
        // Only an explicit true continues. "Batal", a dismissed dialog or a closed screen all stop
        // here.
        if (!self || answer.toBool() != true)
            co_return;

        // The provider comes from AppScope first, then from the service locator.
        UjiLabProvider *lab = nullptr;
        if (AppScope *app = AppScope::of(this))
            lab = app->ujiLabProvider();
        if (!lab)
            lab = sl.tryGet<UjiLabProvider>();
        if (!lab)
            throw AppException(QStringLiteral("Lab state is not available"));
        const bool ok = co_await lab->verifyLabResult(id, status);
        if (!self)
            co_return;
        if (ok) {
            // The new status shows at once. m_hasChanges makes leave report a change, and the
            // awaited reload then replaces the result.
            m_statusVerifikasi = status;
            m_hasChanges = true;
            SnackBar::show(
                this, revise ? QStringLiteral("Ditandai perlu perbaikan") : QStringLiteral("Berhasil diverifikasi"),
                revise ? SnackBar::Warning : SnackBar::Success);
            co_await _load();
        } else {
            // A refusal says in words what was refused; other failures keep
            // their technical text behind "Error: ".
            const QString error = lab->error();
            // An empty error gives "Gagal verifikasi", a refusal is shown as the server worded it,
            // and any other failure gets "Error: " in front.
            SnackBar::show(this,
                           error.isEmpty()         ? QStringLiteral("Gagal verifikasi")
                           : lab->errorIsRefusal() ? error
                                                   : QStringLiteral("Error: %1").arg(error),
                           SnackBar::Error);
        }
    } catch (const std::exception &e) {
        failure = StateHolder::failureText(e);
    }
    // Exception text is shown as it is, only if the screen still exists.
    if (failure && self)
        SnackBar::show(this, *failure, SnackBar::Error);
}

QCoro::Task<void> LabDetailScreen::_launch(QString address)
{
    const QString failure = QStringLiteral("Tidak dapat membuka link");
    // openOrReport shows the failure text when the address cannot be opened.
    co_await LinkOpener::openOrReport(this, address, failure);
}

QCoro::Task<void> LabDetailScreen::_openResultSheet()
{
    QPointer<LabDetailScreen> self(this);
    // The form is set up for this row's field sample and target pest.
    auto *form = new LabResultForm(m_item.idLapangan, m_item.idOptTarget, m_item.namaOptTarget);
    auto *sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("labResultSheet"));
    sheet->setMaximumPanelWidth(760);
    // The sheet rises to 88 % of the window; the form scrolls inside it.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("labResultSheetScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    // Without a window, a 768 px window is assumed. A 1000 px window gives 880 − 48 = 832 px. A
    // 300 px window gives 216, which is raised to the 240 px floor.
    const int windowHeight = window() ? window()->height() : 768;
    scroll->setMinimumHeight(qMax(240, int(windowHeight * 0.88) - 48));
    sheet->contentLayout()->addWidget(scroll);
    // Only a save closes the sheet with true.
    form->setOnSaved([sheet] { sheet->done(true); });
    sheet->open();
    const QVariant result = co_await sheet->result();
    // Any other close, such as dismissing the sheet, leaves the screen as it was.
    if (!self || result.toBool() != true)
        co_return;
    m_hasChanges = true;
    // The row still needs a result, so this reload re-reads it and picks up the new idLab and
    // result.
    co_await _load();
}

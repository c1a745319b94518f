/*
 * Builds the side panel shown for one lab list row: a header with the sample code, target pest and
 * a verified badge, then three label/value sections for sampling data, the lab result and the
 * record IDs. Its single button closes the surrounding modal overlay with openDetailValue(), which
 * the list page treats as a request to open the full lab detail screen. For a row with an
 * unverified result, the constructor starts checkVerification without awaiting it. That coroutine
 * reads the result record and, when the account may verify it, relabels the button through
 * showOpenButton(). value() lets callers read a row's value back by its label.
 */
#include "ui/desktop/pages/lab_detail_panel.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "data/repositories/uji_lab_service.h"
#include "providers/permissions.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/signed_in.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/modal_overlay.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/status_badge.h"
#include "ui/widgets/lab/lab_list_table_model.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{

// Each row is a muted key label in column 0, which is at least 140 px wide, and a bold,
// selectable, wrapping value in the stretching column 1. Rows appear in the order given.
QWidget *section(const QString &title, const QList<QPair<QString, QString>> &rows, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *heading = new PlainLabel(title, box);
    heading->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: %1;")
                               .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    layout->addWidget(heading);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 140);
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const auto &[label, value] : rows) {
        auto *key = new PlainLabel(label, box);
        key->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
        auto *text = new PlainLabel(value, box);
        // The object name is built from the row label, which is how value() finds it. Two rows
        // with the same label anywhere in the panel would share one name.
        text->setObjectName(QStringLiteral("labPanelRow_") + label);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setStyleSheet(QStringLiteral("font-weight: 600;"));
        grid->addWidget(key, r, 0, Qt::AlignTop);
        grid->addWidget(text, r, 1, Qt::AlignTop);
        ++r;
    }
    layout->addLayout(grid);
    return box;
}

} // namespace

LabDetailPanel::LabDetailPanel(const LabListItemModel &item, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("labDetailPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(18);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("labPanelHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#labPanelHeader { background: %1; border-radius: 10px; }")
                              .arg(AppTheme::css(AppTheme::primaryTint(20))));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 12, 14, 12);
    headerLayout->setSpacing(12);
    auto *icon = new PlainLabel(header);
    icon->setPixmap(DesktopIcons::pixmap(QStringLiteral("lab_flask"), AppTheme::color(AppTheme::Primary), 28));
    headerLayout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    auto *code = new PlainLabel(item.kodeSampelLapangan, header);
    code->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    auto *target = new PlainLabel(item.namaOptTarget, header);
    target->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))));
    texts->addWidget(code);
    texts->addWidget(target);
    headerLayout->addLayout(texts, 1);
    // The badge is added only for rows the model counts as verified; other rows get no status chip
    // in the header.
    if (LabListTableModel::isVerified(item)) {
        auto *chip = new StatusBadge(QStringLiteral("Verified"), StatusBadge::Success, header);
        chip->setObjectName(QStringLiteral("labPanelVerified"));
        headerLayout->addWidget(chip, 0, Qt::AlignTop);
    }
    layout->addWidget(header);

    // On to the screen where the result is verified or sent back.
    m_open = new QPushButton(this);
    m_open->setObjectName(QStringLiteral("labPanelOpenDetail"));
    m_open->setCursor(Qt::PointingHandCursor);
    // The click only closes the overlay that contains the panel, passing the agreed value as its
    // result. If the panel is not inside an overlay, the click does nothing.
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (ModalOverlay *layer = ModalOverlay::containing(this))
            layer->done(openDetailValue());
    });
    layout->addWidget(m_open);
    // Sets the button's first text, icon and style; it is called again when the verification check
    // finishes.
    showOpenButton();
    // Whether this account may verify depends on who entered the result and
    // on the unit of its sample, which the row does not carry: the result
    // is read first.
    if (item.hasResult() && !LabListTableModel::isVerified(item) && SignedIn::permissions(parent).isSignedIn()) {
        m_checking = true;
        // This coroutine is started and not awaited: the constructor goes on building the sections
        // while the result is read, and m_checking stays true until it returns.
        checkVerification(item);
    }

    const QString dash = QStringLiteral("-");
    layout->addWidget(section(QStringLiteral("Sampling Info"),
                              {{QStringLiteral("Kode Sampel"), item.kodeSampelLapangan},
                               {QStringLiteral("Kabupaten"), item.namaKabupaten},
                               {QStringLiteral("Tanggal Sampling"), item.displayTanggal()},
                               {QStringLiteral("Target OPT"), item.namaOptTarget}},
                              this));

    QList<QPair<QString, QString>> result{
        {QStringLiteral("Kode Lab"), item.kodeLab},
        {QStringLiteral("Nama OPT/K"), item.namaOptk.value_or(dash)},
        {QStringLiteral("Golongan OPTK"), item.golonganOptk.value_or(dash)},
        {QStringLiteral("Status Verifikasi"), item.displayStatus()},
    };
    if (item.tglPeriksa)
        result.append({QStringLiteral("Tanggal Periksa"),
                       item.tglPeriksa->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"))});
    layout->addWidget(section(QStringLiteral("Lab Result"), result, this));

    QList<QPair<QString, QString>> ids{
        {QStringLiteral("ID"), item.id},
        {QStringLiteral("ID Lapangan"), item.idLapangan},
        {QStringLiteral("ID Opt Target"), item.idOptTarget},
    };
    // The lab ID row is added only when the row carries one.
    if (item.idLab)
        ids.append({QStringLiteral("ID Lab"), *item.idLab});
    layout->addWidget(section(QStringLiteral("IDs"), ids, this));
    layout->addStretch();
}

void LabDetailPanel::showOpenButton()
{
    // Verifying accounts get the filled "Verifikasi Hasil" button with a white icon; everyone else
    // gets the outlined view button.
    m_open->setText(m_mayVerify ? QStringLiteral("Verifikasi Hasil") : QStringLiteral("Lihat Detail Lengkap"));
    m_open->setIcon(DesktopIcons::icon(m_mayVerify ? QStringLiteral("verified") : QStringLiteral("visibility"),
                                       m_mayVerify ? QColor(Qt::white) : AppTheme::color(AppTheme::Primary)));
    m_open->setProperty("variant", m_mayVerify ? QVariant() : QVariant(QStringLiteral("outlined")));
    // Changing a dynamic property does not restyle a widget by itself. Unpolishing and polishing
    // re-applies the style sheet rules that select on "variant".
    m_open->style()->unpolish(m_open);
    m_open->style()->polish(m_open);
}

QCoro::Task<void> LabDetailPanel::checkVerification(LabListItemModel item)
{
    QPointer<LabDetailPanel> self(this);
    // When the service or its client is missing, no request is made, the result stays empty and
    // the button keeps its view-only form.
    auto *pb = sl.tryGet<PocketBaseService>();
    std::optional<QJsonObject> result;
    try {
        if (pb && pb->client()) {
            // The service lives in this task: the panel may close meanwhile.
            UjiLabService service(*pb);
            // A row without idLab sends an empty ID.
            result = co_await service.getLabResultById(item.idLab.value_or(QString()));
        }
    } catch (const std::exception &e) {
        TLOG << "LabDetailPanel: result " << item.idLab.value_or(QString()) << " not read: " << e.what();
    }
    // The panel may have closed during the await; members are touched only if it still exists.
    if (!self)
        co_return;
    m_checking = false;
    if (result) {
        // Four fields of the fetched record go into the access check, because the row itself does
        // not carry who entered the result or the sample's unit.
        LabResultAccess access;
        access.idUser = result->value(QStringLiteral("id_user")).toString();
        access.statusVerifikasi = result->value(QStringLiteral("status_verifikasi")).toString();
        access.golonganOptk = result->value(QStringLiteral("golongan_optk")).toString();
        access.sampleIdUpt = result->value(QStringLiteral("id_upt_sampel")).toString();
        m_mayVerify = SignedIn::permissions(this).canVerifyLabResult(access);
        showOpenButton();
    }
}

// Looks up the value label created by section() for the given row label. Returns an empty string
// when no such row exists, for example "ID Lab" on a row without a lab ID.
QString LabDetailPanel::value(const QString &label) const
{
    auto *text = findChild<QLabel *>(QStringLiteral("labPanelRow_") + label);
    return text ? text->text() : QString();
}

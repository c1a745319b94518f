/*
 * Provides the lab result entry form. All form state lives in members; each setter changes a
 * member and calls refresh(), which writes the whole state into the widgets while m_refreshing
 * keeps the widgets' signals from writing back. The laboratory list is fetched asynchronously once
 * the constructor has returned. Report files come from a replaceable chooser or a file dialog.
 * PDFs are size-checked, large pictures are re-encoded as JPEG off the GUI thread, and the result
 * is stored as bytes plus a name. validate(), buildRequestData() and buildFiles() read the same
 * state, so the data sent matches the blocks the form shows.
 */
#include "ui/widgets/lab/lab_form_content.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "core/utils/picture_budget.h"
#include "providers/state_holder.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/file_dialogs.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/common/switch_row.h"
#include "ui/widgets/lab/lab_confirmation_section.h"
#include "ui/widgets/lab/lab_dropdown_field.h"
#include "ui/widgets/lab/lab_text_field.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <exception>

namespace
{

// The category names are compared against m_tipePengujian to choose which blocks and fields apply.
const QString kMandiri = QStringLiteral("Mandiri");
const QString kRujukan = QStringLiteral("Rujukan");
const QString kKonfirmasi = QStringLiteral("Konfirmasi");
// This is the longest side, in pixels, that _resizeImage leaves a picture with.
constexpr int kMaxSide = 1000;

LabFormContent::FileChooser &fileChooser()
{
    // One chooser is shared by every form. It stays empty until setFileChooser() is called, and
    // while it is empty _pickFile opens the file dialog.
    static LabFormContent::FileChooser chooser;
    return chooser;
}

QJsonValue textOrNull(const QString &text)
{
    // Empty text becomes JSON null, so the server receives null rather than an empty string.
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Local time with its offset, so the server keeps the instant.
QString isoLocal(const QDateTime &time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

bool isPdf(const QByteArray &bytes)
{
    // Only the leading signature is checked. This works on the 8-byte head that _useReportFile
    // peeks as well as on whole files.
    return bytes.startsWith("%PDF-");
}

} // namespace

const QStringList &LabFormContent::testCategories()
{
    // Each list is built once on first use; its order is the order shown in the drop-down.
    static const QStringList list{kMandiri, kRujukan, kKonfirmasi};
    return list;
}

const QStringList &LabFormContent::regulatoryStatuses()
{
    static const QStringList list{QStringLiteral("A1"), QStringLiteral("A2 dalam daerah sebar"),
                                  QStringLiteral("A2 luar daerah sebar"), QStringLiteral("OPT")};
    return list;
}

const QStringList &LabFormContent::testMethods()
{
    static const QStringList list{QStringLiteral("Morfologi"),
                                  QStringLiteral("Mikroskopis"),
                                  QStringLiteral("PCR (Convent)"),
                                  QStringLiteral("Real-Time PCR"),
                                  QStringLiteral("Nested PCR"),
                                  QStringLiteral("ELISA"),
                                  QStringLiteral("Lateral Flow Device (LFD)"),
                                  QStringLiteral("Kultur / Inokulasi"),
                                  QStringLiteral("DNA Barcoding COI"),
                                  QStringLiteral("PCR Barcoding"),
                                  QStringLiteral("Sequencing")};
    return list;
}

void LabFormContent::setFileChooser(FileChooser chooser)
{
    // This replaces the chooser for all forms, and an empty function brings back the dialog.
    fileChooser() = std::move(chooser);
}

LabFormContent::LabFormContent(QString idDataLapangan, QString idOptTarget, std::function<void()> onSave,
                               QWidget *parent)
    : QWidget(parent), m_idDataLapangan(std::move(idDataLapangan)), m_idOptTarget(std::move(idOptTarget)),
      m_onSave(std::move(onSave)), m_tglPeriksa(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("labFormContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    // This callback has no m_refreshing guard. It relies on setTipePengujian ignoring an unchanged
    // value, so refresh() setting the same value cannot loop. The other LabDropdownField callbacks
    // rely on the same rule.
    m_tipeField = new LabDropdownField(
        QStringLiteral("Kategori Pengujian"), m_tipePengujian, testCategories(),
        [this](const QString &v) { setTipePengujian(v); }, this);
    m_tipeField->setObjectName(QStringLiteral("tipePengujianField"));
    layout->addWidget(m_tipeField);

    m_labPenguji = new DropdownField(QStringLiteral("Pilih Laboratorium Penguji *"), QString(), this);
    m_labPenguji->setObjectName(QStringLiteral("labPengujiField"));
    m_labPenguji->setValidator([](const QVariant &v) {
        return v.toString().isEmpty() ? QStringLiteral("Lab penguji wajib diisi") : QString();
    });
    connect(m_labPenguji, &DropdownField::currentValueChanged, this, [this](const QVariant &v) {
        // refresh() replaces the items and the selection. Ignoring the signals it causes keeps the
        // stored laboratory id from being cleared or overwritten by those internal changes.
        if (m_refreshing)
            return;
        const QString id = v.toString();
        m_idLabMandiriRujukan = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });
    layout->addWidget(m_labPenguji);

    m_kodeLab = new LabTextField(QStringLiteral("Kode Sampel Lab"), false, this);
    m_kodeLab->setObjectName(QStringLiteral("kodeLabField"));
    layout->addWidget(m_kodeLab);

    m_optkSwitch = new SwitchRow(QStringLiteral("Apakah hasil uji positif OPTK?"), QString(), this);
    m_optkSwitch->setObjectName(QStringLiteral("optkSwitch"));
    connect(m_optkSwitch, &SwitchRow::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setOptk(on);
    });
    layout->addWidget(m_optkSwitch);

    m_hasilCekSwitch = new SwitchRow(QStringLiteral("Apakah hasil uji Positif OPTK Target?"), QString(), this);
    m_hasilCekSwitch->setObjectName(QStringLiteral("hasilCekSwitch"));
    connect(m_hasilCekSwitch, &SwitchRow::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setHasilCek(on);
    });
    layout->addWidget(m_hasilCekSwitch);

    m_namaOptk = new LabTextField(QStringLiteral("Nama Ilmiah OPT/OPTK"), true, this);
    m_namaOptk->setObjectName(QStringLiteral("namaOptkField"));
    layout->addWidget(m_namaOptk);

    m_golonganField = new LabDropdownField(
        QStringLiteral("Status dalam regulasi"), m_golonganOptk, regulatoryStatuses(),
        [this](const QString &v) { setGolonganOptk(v); }, this);
    m_golonganField->setObjectName(QStringLiteral("golonganOptkField"));
    layout->addWidget(m_golonganField);

    m_metodeField = new LabDropdownField(
        QStringLiteral("Metode Uji"), m_metodeUji, testMethods(), [this](const QString &v) { setMetodeUji(v); }, this);
    m_metodeField->setObjectName(QStringLiteral("metodeUjiField"));
    layout->addWidget(m_metodeField);

    m_pickLhu = new QPushButton(this);
    m_pickLhu->setObjectName(QStringLiteral("pickLhuButton"));
    m_pickLhu->setProperty("variant", QStringLiteral("outlined"));
    // The coroutine runs on its own; its Task is not awaited here.
    connect(m_pickLhu, &QPushButton::clicked, this, [this] { _pickFile(true); });
    layout->addWidget(m_pickLhu, 0, Qt::AlignLeft);

    LabConfirmationSection::Actions actions;
    // Turning the switch on also chooses the confirmation laboratory, through setKonfirmasi.
    actions.onKonfirmasiChanged = [this](bool on) { setKonfirmasi(on); };
    actions.onLabChosen = [this](const QString &id) {
        setIdLabKonfirmasi(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    };
    actions.onPickReport = [this] { _pickFile(false); };
    m_konfirmasi = new LabConfirmationSection(std::move(actions), this);
    layout->addWidget(m_konfirmasi);

    m_verifikator = new LabTextField(QStringLiteral("Nama Verifikator"), true, this);
    m_verifikator->setObjectName(QStringLiteral("verifikatorField"));
    layout->addWidget(m_verifikator);

    auto *saveRow = new QWidget(this);
    auto *saveLayout = new QHBoxLayout(saveRow);
    saveLayout->setContentsMargins(0, 8, 0, 0);
    m_simpan = new QPushButton(QStringLiteral("Simpan"), saveRow);
    m_simpan->setObjectName(QStringLiteral("simpanButton"));
    m_simpan->setMinimumHeight(44);
    m_simpan->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_simpan, &QPushButton::clicked, this, [this] {
        // The button is disabled while submitting, and this check also drops a click that arrives
        // anyway.
        if (m_onSave && !m_isSubmitting)
            m_onSave();
    });
    // The ring is a child of the button and is not in a layout, so setSubmitting places it by
    // hand.
    m_simpanRing = new ProgressRing(20, Qt::white, m_simpan);
    m_simpanRing->setObjectName(QStringLiteral("simpanProgress"));
    m_simpanRing->hide();
    saveLayout->addWidget(m_simpan);
    layout->addWidget(saveRow);
    layout->addStretch();

    // refresh() fills the widgets at once. The laboratory load is queued to run after the
    // constructor returns, and the QPointer skips it if the form was deleted before the event loop
    // got to it.
    refresh();
    QPointer<LabFormContent> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->loadLaboratories();
        },
        Qt::QueuedConnection);
}

LabTextField *LabFormContent::alasanController() const
{
    return m_konfirmasi->alasanField();
}

bool LabFormContent::showKonfirmasiBlock() const
{
    // The block applies only to a positive OPTK result with status "A1" or "A2 luar daerah sebar".
    // For example, optk true with "OPT" gives false, and optk false gives false for any status.
    return m_optk && (m_golonganOptk == QLatin1String("A1") || m_golonganOptk == QLatin1String("A2 luar daerah sebar"));
}

void LabFormContent::setTipePengujian(const QString &value)
{
    // Empty or unchanged values are ignored, so there is no redundant refresh and no echo from
    // refresh() setting the current value.
    if (value.isEmpty() || value == m_tipePengujian)
        return;
    m_tipePengujian = value;
    refresh();
}

void LabFormContent::setOptk(bool value)
{
    if (value == m_optk)
        return;
    m_optk = value;
    refresh();
}

void LabFormContent::setHasilCek(bool value)
{
    if (value == m_hasilCek)
        return;
    m_hasilCek = value;
    refresh();
}

void LabFormContent::setGolonganOptk(const QString &value)
{
    if (value.isEmpty() || value == m_golonganOptk)
        return;
    m_golonganOptk = value;
    refresh();
}

void LabFormContent::setMetodeUji(const QString &value)
{
    if (value.isEmpty() || value == m_metodeUji)
        return;
    m_metodeUji = value;
    refresh();
}

void LabFormContent::setKonfirmasi(bool value)
{
    if (value == m_isKonfirmasi)
        return;
    m_isKonfirmasi = value;
    // Only one laboratory confirms: switching on chooses it.
    m_idLabKonfirmasi = value ? std::optional<QString>(ConfirmationLabId) : std::nullopt;
    refresh();
}

void LabFormContent::setIdLabKonfirmasi(const std::optional<QString> &id)
{
    // Unlike the other setters, this one refreshes even when the id is unchanged.
    m_idLabKonfirmasi = id;
    refresh();
}

void LabFormContent::setIdLabMandiriRujukan(const std::optional<QString> &id)
{
    m_idLabMandiriRujukan = id;
    refresh();
}

void LabFormContent::setLaboratories(const QList<QJsonObject> &laboratories)
{
    m_laboratories = laboratories;
    refresh();
}

void LabFormContent::setTestReport(const QByteArray &bytes, const QString &name)
{
    m_lhuMandiriBytes = bytes;
    m_lhuMandiriName = name;
    refresh();
}

void LabFormContent::setConfirmationReport(const QByteArray &bytes, const QString &name)
{
    m_lhuKonfirmasiBytes = bytes;
    m_lhuKonfirmasiName = name;
    refresh();
}

void LabFormContent::setSubmitting(bool submitting)
{
    m_isSubmitting = submitting;
    m_simpan->setEnabled(!submitting);
    // The text is cleared so the ring shows alone. Its position is centred from the sizes at call
    // time; for example, a 200x44 button and a 20x20 ring give (90, 12).
    m_simpan->setText(submitting ? QString() : QStringLiteral("Simpan"));
    m_simpanRing->setVisible(submitting);
    if (submitting)
        m_simpanRing->move((m_simpan->width() - m_simpanRing->width()) / 2,
                           (m_simpan->height() - m_simpanRing->height()) / 2);
}

void LabFormContent::refresh()
{
    // While this flag is set, the switch and lab-field handlers ignore the signals caused by the
    // setters below.
    m_refreshing = true;
    m_tipeField->setCurrentValue(m_tipePengujian);
    // The testing laboratory applies only to the Mandiri and Rujukan categories.
    const bool mandiriRujukan = m_tipePengujian == kMandiri || m_tipePengujian == kRujukan;
    m_labPenguji->setVisible(mandiriRujukan);
    m_labPenguji->setHint(QStringLiteral("Pilih lab penguji %1").arg(m_tipePengujian.toLower()));
    QList<DropdownField::Item> labs;
    for (const QJsonObject &lab : m_laboratories)
        labs.append({lab.value(QStringLiteral("name")).toString(), lab.value(QStringLiteral("id")).toString()});
    const QList<DropdownField::Item> shown = m_labPenguji->items();
    // The four-iterator std::equal also compares lengths. Items are replaced only when the list
    // really differs, so an unchanged list is not rebuilt on every refresh.
    const bool same = std::equal(labs.cbegin(), labs.cend(), shown.cbegin(), shown.cend(),
                                 [](const DropdownField::Item &a, const DropdownField::Item &b) {
                                     return a.text == b.text && a.value == b.value;
                                 });
    if (!same)
        m_labPenguji->setItems(labs);
    // The selection is always re-applied from stored state, because setItems above may have reset
    // it.
    if (m_idLabMandiriRujukan)
        m_labPenguji->setCurrentValue(*m_idLabMandiriRujukan);
    else
        m_labPenguji->clearSelection();

    m_optkSwitch->setChecked(m_optk);
    m_hasilCekSwitch->setChecked(m_hasilCek);
    m_golonganField->setVisible(m_optk);
    m_golonganField->setCurrentValue(m_golonganOptk);
    m_metodeField->setCurrentValue(m_metodeUji);

    // For Konfirmasi the button is hidden, but the stored test report is kept; buildFiles then
    // leaves it out.
    m_pickLhu->setVisible(m_tipePengujian != kKonfirmasi);
    const QColor primary = AppTheme::color(AppTheme::Primary);
    if (m_lhuMandiriBytes) {
        m_pickLhu->setText(QStringLiteral("Terpilih: %1")
                               .arg(_attachmentName(*m_lhuMandiriBytes, testReportName(), QStringLiteral("lhu"))));
        m_pickLhu->setIcon(DesktopIcons::icon(QStringLiteral("lab_check"), AppTheme::color(AppTheme::Success)));
    } else {
        m_pickLhu->setText(QStringLiteral("Unggah LHU Mandiri/Rujukan"));
        m_pickLhu->setIcon(DesktopIcons::icon(QStringLiteral("lab_upload"), primary));
    }

    m_konfirmasi->setVisible(showKonfirmasiBlock());
    // Without a stored confirmation report the name is empty, and the section shows its upload
    // label.
    const QString konfirmasiName =
        m_lhuKonfirmasiBytes
            ? _attachmentName(*m_lhuKonfirmasiBytes, confirmationReportName(), QStringLiteral("lhu_konfirmasi"))
            : QString();
    m_konfirmasi->update(m_isKonfirmasi, m_idLabKonfirmasi, m_laboratories, konfirmasiName);
    m_refreshing = false;
}

bool LabFormContent::validate()
{
    bool ok = true;
    // The name of the OPT/OPTK and the verifier are always checked. The testing laboratory is
    // checked only when it is shown, and the confirmation block only when showKonfirmasiBlock()
    // holds.
    if (m_labPenguji->isVisibleTo(this))
        ok = m_labPenguji->validate() && ok;
    else
        m_labPenguji->clearError();
    ok = m_namaOptk->validate() && ok;
    if (showKonfirmasiBlock())
        ok = m_konfirmasi->validate() && ok;
    ok = m_verifikator->validate() && ok;
    return ok;
}

QJsonObject LabFormContent::buildRequestData(const QString &userId, const QString &idUpt,
                                             const QString &idRegional) const
{
    // The same rule as the visible block decides which fields are sent, so hidden inputs do not
    // reach the request.
    const bool block = showKonfirmasiBlock();
    QJsonObject data;
    data.insert(QStringLiteral("id_user"), userId);
    data.insert(QStringLiteral("id_upt"), textOrNull(idUpt));
    data.insert(QStringLiteral("id_regional"), textOrNull(idRegional));
    data.insert(QStringLiteral("id_data_lapangan"), m_idDataLapangan);
    data.insert(QStringLiteral("id_opt_target"), m_idOptTarget);
    data.insert(QStringLiteral("tgl_periksa"), isoLocal(m_tglPeriksa));
    data.insert(QStringLiteral("kode_lab"), textOrNull(m_kodeLab->text().trimmed()));
    data.insert(QStringLiteral("tipe_pengujian"), m_tipePengujian);
    data.insert(QStringLiteral("hasil_cek"), m_hasilCek);
    data.insert(QStringLiteral("optk"), m_optk);
    data.insert(QStringLiteral("nama_optk"), textOrNull(m_namaOptk->text().trimmed()));
    // Every new result is sent as "Pending".
    data.insert(QStringLiteral("status_verifikasi"), QStringLiteral("Pending"));
    // With optk false, the status is sent as "OPT" whatever the hidden drop-down holds.
    data.insert(QStringLiteral("golongan_optk"), m_optk ? m_golonganOptk : QStringLiteral("OPT"));
    data.insert(QStringLiteral("metode_uji"), m_metodeUji);
    if (block) {
        data.insert(QStringLiteral("is_konfirmasi"), m_isKonfirmasi);
        // When confirming, only the laboratory id is sent; when not confirming, only the trimmed
        // reason is sent.
        if (m_isKonfirmasi)
            data.insert(QStringLiteral("id_lab_konfirmasi"),
                        m_idLabKonfirmasi ? QJsonValue(*m_idLabKonfirmasi) : QJsonValue(QJsonValue::Null));
        else
            data.insert(QStringLiteral("alasan"), alasanController()->text().trimmed());
    }
    // This is sent only for Mandiri and Rujukan, and as null when no laboratory is chosen.
    if (m_tipePengujian == kMandiri || m_tipePengujian == kRujukan)
        data.insert(QStringLiteral("id_lab_mandiri_rujukan"),
                    m_idLabMandiriRujukan ? QJsonValue(*m_idLabMandiriRujukan) : QJsonValue(QJsonValue::Null));
    return data;
}

QList<LabFormContent::Attachment> LabFormContent::buildFiles() const
{
    QList<Attachment> files;
    // Each file is attached only when its block applies and bytes are stored. For example,
    // Konfirmasi drops a test report that was picked earlier.
    if (m_tipePengujian != kKonfirmasi && m_lhuMandiriBytes)
        files.append({QStringLiteral("lhu_mandiri_rujukan"), *m_lhuMandiriBytes,
                      _attachmentName(*m_lhuMandiriBytes, testReportName(), QStringLiteral("lhu"))});
    if (showKonfirmasiBlock() && m_isKonfirmasi && m_lhuKonfirmasiBytes)
        files.append(
            {QStringLiteral("lhu_konfirmasi"), *m_lhuKonfirmasiBytes,
             _attachmentName(*m_lhuKonfirmasiBytes, confirmationReportName(), QStringLiteral("lhu_konfirmasi"))});
    return files;
}

// The type is recognised from leading bytes only, and unknown content gives an empty string. WebP
// needs 12 bytes because its tag sits at offset 8 after "RIFF".
QString LabFormContent::_contentType(const QByteArray &bytes)
{
    if (isPdf(bytes))
        return QStringLiteral("application/pdf");
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QString();
}

QString LabFormContent::_attachmentName(const QByteArray &bytes, const QString &name, const QString &base)
{
    // A stored file name wins. Otherwise the suffix follows the content, and unknown content gets
    // ".pdf"; for example, PNG bytes with base "lhu" give "lhu.png".
    if (!name.isEmpty())
        return name;
    const QString type = _contentType(bytes);
    QString suffix = QStringLiteral(".pdf");
    if (type == QLatin1String("image/jpeg"))
        suffix = QStringLiteral(".jpg");
    else if (type == QLatin1String("image/png"))
        suffix = QStringLiteral(".png");
    else if (type == QLatin1String("image/webp"))
        suffix = QStringLiteral(".webp");
    return base + suffix;
}

// This runs on a worker thread through QtConcurrent and touches no widget. It returns nullopt when
// PictureBudget refuses the bytes or they do not decode as an image.
std::optional<QByteArray> LabFormContent::_resizeImage(QByteArray bytes)
{
    QImage image;
    if (!PictureBudget::allows(bytes) || !image.loadFromData(bytes))
        return std::nullopt;
    // The longer side is scaled to kMaxSide with the aspect kept; for example, 3000x2000 becomes
    // 1000x667. Images already within 1000 pixels keep their size.
    if (image.width() > kMaxSide || image.height() > kMaxSide) {
        image = image.width() > image.height() ? image.scaledToWidth(kMaxSide, Qt::SmoothTransformation)
                                               : image.scaledToHeight(kMaxSide, Qt::SmoothTransformation);
    }
    // JPEG has no alpha channel, so the image is flattened to RGB32 before encoding.
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);

    auto encode = [&image](int quality) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", quality);
        return out;
    };
    int quality = 80;
    QByteArray out = encode(quality);
    // Quality falls in steps of 10 from 80 to no lower than 20, so there are at most seven
    // encodes. The last result is returned even if it is still over PictureLimitBytes; the caller
    // checks it against ReducedLimitBytes.
    while (out.size() > PictureLimitBytes && quality > 20) {
        quality -= 10;
        out = encode(quality);
    }
    return out;
}

QCoro::Task<void> LabFormContent::_pickFile(bool forTestReport)
{
    QString path;
    // A chooser that has been set is called synchronously. Only the dialog path awaits, so only it
    // needs the QPointer check, because the form may be deleted while the dialog is open.
    if (fileChooser()) {
        path = fileChooser()(this);
    } else {
        QPointer<LabFormContent> self(this);
        const QString title = QStringLiteral("Pilih LHU");
        const QString filter = QStringLiteral("LHU (*.pdf *.jpg *.jpeg *.png *.webp *.PDF *.JPG *.JPEG *.PNG *.WEBP)");
        path = co_await FileDialogs::openFile(this, title, filter);
        if (!self)
            co_return;
    }
    // An empty path means the choice was cancelled, and the stored report is left unchanged.
    if (path.isEmpty())
        co_return;
    co_await _useReportFile(path, forTestReport);
}

// The picked file is sorted into one of three cases. A PDF over MaxReportBytes is refused, and one
// within it is stored unchanged. Another file over PictureLimitBytes is re-encoded and then
// refused if it is still above ReducedLimitBytes. A smaller file must be a recognised type. Errors
// thrown along the way end up as one snack bar message.
QCoro::Task<void> LabFormContent::_useReportFile(QString path, bool forTestReport)
{
    QPointer<LabFormContent> self(this);
    std::optional<QString> failure;
    try {
        const QFileInfo info(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw AppException(file.errorString());
        // A PDF cannot be made smaller here: refuse it before reading it
        // whole when the server would not keep it.
        const QByteArray head = file.peek(8);
        if (isPdf(head)) {
            if (info.size() > MaxReportBytes) {
                SnackBar::show(this,
                               QStringLiteral("File PDF terlalu besar (%1 MB). Maksimal 5 MB, silakan pilih file lain.")
                                   .arg(double(info.size()) / (1024 * 1024), 0, 'f', 1),
                               SnackBar::Error);
                co_return;
            }
            // The PDF keeps its original name, and readAll reads the whole file only after the
            // size check has passed.
            storeReport(forTestReport, file.readAll(), info.fileName());
            co_return;
        }
        QByteArray bytes = file.readAll();
        file.close();
        QString name = info.fileName();
        if (bytes.size() > PictureLimitBytes) {
            SnackBar::show(this, QStringLiteral("File terlalu besar, sedang mengecilkan..."));
            // The bytes are passed by value to the worker, so the GUI thread stays free while the
            // image is re-encoded.
            QFuture<std::optional<QByteArray>> reducing = QtConcurrent::run(&LabFormContent::_resizeImage, bytes);
            const std::optional<QByteArray> reduced = co_await reducing;
            // The form may have been deleted during the re-encode, and every later step uses its
            // members.
            if (!self)
                co_return;
            if (!reduced) {
                // Not a picture: the slot is left empty, and the person is told.
                storeReport(forTestReport, QByteArray(), QString());
                throw AppException(QStringLiteral("bukan PDF atau gambar"));
            }
            if (reduced->size() > ReducedLimitBytes) {
                SnackBar::show(this, QStringLiteral("Gagal mengecilkan file di bawah 400KB. Silakan pilih file lain."),
                               SnackBar::Error);
                co_return;
            }
            bytes = *reduced;
            // The bytes are now JPEG, so the suffix is replaced; for example, "scan.final.png"
            // becomes "scan.final.jpg".
            name = info.completeBaseName() + QStringLiteral(".jpg");
        } else if (_contentType(bytes).isEmpty()) {
            throw AppException(QStringLiteral("bukan PDF atau gambar"));
        }
        storeReport(forTestReport, bytes, name);
    } catch (const std::exception &e) {
        // The message is kept and shown after the catch block, and only if the form still exists.
        failure = AppException::stripPrefix(StateHolder::failureText(e));
    }
    if (failure && self)
        SnackBar::show(this, QStringLiteral("Gagal memilih file: %1").arg(*failure), SnackBar::Error);
}

void LabFormContent::storeReport(bool forTestReport, const QByteArray &bytes, const QString &name)
{
    // Empty bytes clear both the bytes and the name of the chosen slot. Non-empty bytes go through
    // the setter, which refreshes.
    if (bytes.isEmpty()) {
        if (forTestReport) {
            m_lhuMandiriBytes.reset();
            m_lhuMandiriName.reset();
        } else {
            m_lhuKonfirmasiBytes.reset();
            m_lhuKonfirmasiName.reset();
        }
        refresh();
        return;
    }
    if (forTestReport)
        setTestReport(bytes, name);
    else
        setConfirmationReport(bytes, name);
}

QCoro::Task<void> LabFormContent::loadLaboratories()
{
    QPointer<LabFormContent> self(this);
    // With no service registered, the drop-down simply stays empty.
    PocketBaseService *service = sl.tryGet<PocketBaseService>();
    if (!service)
        co_return;
    QList<QJsonObject> labs;
    try {
        const QString collection = QStringLiteral("fit_laboratorium");
        labs = co_await service->getRecords(collection);
    } catch (const std::exception &e) {
        // A failed load is only logged, and the laboratory list keeps its previous contents.
        TLOG << "LabFormContent: laboratories not loaded: " << StateHolder::failureText(e);
        co_return;
    }
    // The await may outlive the form, so the result is applied only if the form still exists.
    if (self)
        self->setLaboratories(labs);
}

/*
 * Builds the "Isi Hasil Lab" sheet, turns its inputs into a JSON body and sends that body through
 * a UjiLabProvider. The constructor lays out the fields from top to bottom. It also links the pest
 * status dropdown to the visibility of the quarantine category, and the date field to a calendar
 * popup. pickDate() and setTanggalPeriksa() keep m_tglPeriksa and the date field's text in step.
 * _save() checks the lab code, greys the button with setSaving(), finds a provider, awaits
 * createHasilLab() with buildData(), and then either runs the saved callback or shows a snack bar.
 * m_isSaving keeps a second click from starting another request while one is waiting.
 */
#include "ui/desktop/pages/lab_result_form.h"

#include "core/di/injection.h"
#include "providers/uji_lab_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Each option becomes an item whose shown label and stored value are the same string, so
// currentValue() of such a dropdown answers the text itself, e.g. "ELISA" rather than an index.
QList<DropdownField::Item> itemsOf(const QStringList &options)
{
    QList<DropdownField::Item> items;
    for (const QString &o : options)
        items.append({o, o});
    return items;
}

// Sends an unset choice as JSON null rather than as an empty string. An empty or invalid QVariant
// gives empty text and so null; "A1" stays the string "A1".
QJsonValue valueOrNull(const QVariant &value)
{
    const QString text = value.toString();
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A caption styled through the "role" property, for the remark box, which has no LabeledTextField
// to carry its own label.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

} // namespace

// The option lists are function-local statics, built once on the first call and handed out by
// const reference, so every form and every other caller reads the same list.
const QStringList &LabResultForm::categories()
{
    static const QStringList list{QStringLiteral("Mandiri"), QStringLiteral("Rujukan"), QStringLiteral("Konfirmasi")};
    return list;
}

const QStringList &LabResultForm::regulatoryStatuses()
{
    static const QStringList list{QStringLiteral("A1"), QStringLiteral("A2 dalam daerah sebar"),
                                  QStringLiteral("A2 luar daerah sebar"), QStringLiteral("Bukan OPTK")};
    return list;
}

const QStringList &LabResultForm::quarantineCategories()
{
    static const QStringList list{QStringLiteral("OPTK A1"), QStringLiteral("OPTK A2"),
                                  QStringLiteral("Tidak Tercantum")};
    return list;
}

const QStringList &LabResultForm::testMethods()
{
    static const QStringList list{QStringLiteral("Visual / Morfologi"),
                                  QStringLiteral("Mikroskopis"),
                                  QStringLiteral("PCR (Convent)"),
                                  QStringLiteral("Real-Time PCR"),
                                  QStringLiteral("Nested PCR"),
                                  QStringLiteral("ELISA"),
                                  QStringLiteral("Lateral Flow Device (LFD)"),
                                  QStringLiteral("Kultur / Inokulasi"),
                                  QStringLiteral("Sequencing")};
    return list;
}

// The two ids are kept only for buildData(); targetName is shown once in the target line and is
// not stored.
LabResultForm::LabResultForm(QString idDataLapangan, QString idOptTarget, QString targetName, QWidget *parent)
    : QWidget(parent), m_idDataLapangan(std::move(idDataLapangan)), m_idOptTarget(std::move(idOptTarget))
{
    setObjectName(QStringLiteral("labResultForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *title = new PlainLabel(QStringLiteral("Isi Hasil Lab"), this);
    title->setObjectName(QStringLiteral("labResultFormTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    layout->addWidget(title);

    auto *target = new QFrame(this);
    target->setObjectName(QStringLiteral("targetLine"));
    // WA_StyledBackground lets this frame paint the background and rounded corners that the
    // #targetLine style sheet gives it.
    target->setAttribute(Qt::WA_StyledBackground);
    target->setStyleSheet(QStringLiteral("#targetLine { background: %1; border-radius: 8px; }")
                              .arg(AppTheme::css(AppTheme::primaryTint(26))));
    auto *targetLayout = new QHBoxLayout(target);
    targetLayout->setContentsMargins(12, 8, 12, 8);
    auto *targetIcon = new PlainLabel(target);
    targetIcon->setPixmap(DesktopIcons::pixmap(QStringLiteral("lab_target"), AppTheme::color(AppTheme::Primary), 18));
    targetLayout->addWidget(targetIcon);
    auto *targetText = new PlainLabel(QStringLiteral("Target OPT: %1").arg(targetName), target);
    targetText->setObjectName(QStringLiteral("targetText"));
    targetText->setStyleSheet(QStringLiteral("font-weight: 600;"));
    targetLayout->addWidget(targetText, 1);
    layout->addWidget(target);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #EEEEEE;"));
    layout->addWidget(line);

    m_kode = new LabeledTextField(QStringLiteral("Kode Hasil Lab *"), QStringLiteral("Contoh: L-2024-001"), this);
    m_kode->setObjectName(QStringLiteral("kodeHasilField"));
    layout->addWidget(m_kode);

    // Creates, names and fills a dropdown and appends it to the layout at once, so the fields
    // appear in the order of these calls.
    auto dropdown = [&](const QString &label, const QString &hint, const QList<DropdownField::Item> &items,
                        const char *name) {
        auto *field = new DropdownField(label, hint, this);
        field->setObjectName(QString::fromLatin1(name));
        field->setItems(items);
        layout->addWidget(field);
        return field;
    };
    m_kategori = dropdown(QStringLiteral("Kategori Pengujian"), QStringLiteral("Pilih kategori"), itemsOf(categories()),
                          "kategoriField");
    // The result shows upper-case labels but stores lower-case values; buildData() compares the
    // stored value against "positif".
    m_hasil = dropdown(QStringLiteral("Hasil Pemeriksaan *"), QStringLiteral("Pilih hasil"),
                       {{QStringLiteral("NEGATIF"), QStringLiteral("negatif")},
                        {QStringLiteral("POSITIF"), QStringLiteral("positif")}},
                       "hasilField");
    // Starts on "negatif", so hasil_cek is false unless the user picks POSITIF.
    m_hasil->setCurrentValue(QStringLiteral("negatif"));

    m_spesies = new LabeledTextField(QStringLiteral("Nama OPT/K (Spesies)"),
                                     QStringLiteral("Contoh: Bactrocera papayae"), this);
    m_spesies->setObjectName(QStringLiteral("spesiesField"));
    layout->addWidget(m_spesies);

    m_golongan = dropdown(QStringLiteral("Golongan OPT"), QStringLiteral("Pilih status"), itemsOf(regulatoryStatuses()),
                          "golonganField");
    m_statusOpt = dropdown(QStringLiteral("Status OPT"), QStringLiteral("Pilih status"),
                           itemsOf({QStringLiteral("OPT"), QStringLiteral("OPTK")}), "statusOptField");
    m_kategoriOptk = dropdown(QStringLiteral("Kategori OPTK"), QStringLiteral("Pilih kategori"),
                              itemsOf(quarantineCategories()), "kategoriOptkField");
    // Picking "OPT" clears the quarantine category, so the hidden field sends null instead of an
    // earlier choice. Picking "OPTK" keeps any selection, and the visibility then follows the new
    // status.
    connect(m_statusOpt, &DropdownField::currentValueChanged, this, [this](const QVariant &v) {
        if (v.toString() == QLatin1String("OPT"))
            m_kategoriOptk->clearSelection();
        updateKategoriVisibility();
    });
    m_metode =
        dropdown(QStringLiteral("Metode Uji"), QStringLiteral("Pilih metode"), itemsOf(testMethods()), "metodeField");

    m_tanggal = new LabeledTextField(QStringLiteral("Tanggal Pemeriksaan"), QStringLiteral("Pilih tanggal"), this);
    m_tanggal->setObjectName(QStringLiteral("tanggalField"));
    // Read-only, so the date comes only from the calendar and the text always matches m_tglPeriksa
    // in yyyy-MM-dd form.
    m_tanggal->setReadOnly(true);
    // The calendar opens three ways: from this trailing icon, from a mouse release on the line
    // edit (eventFilter()), or from Return in the field.
    QAction *calendar = m_tanggal->lineEdit()->addAction(
        DesktopIcons::icon(QStringLiteral("lab_calendar"), AppTheme::color(AppTheme::PrimaryDark)),
        QLineEdit::TrailingPosition);
    connect(calendar, &QAction::triggered, this, &LabResultForm::pickDate);
    m_tanggal->lineEdit()->installEventFilter(this);
    connect(m_tanggal, &LabeledTextField::returnPressed, this, &LabResultForm::pickDate);
    layout->addWidget(m_tanggal);

    layout->addWidget(caption(QStringLiteral("Keterangan"), this));
    m_keterangan = new QPlainTextEdit(this);
    m_keterangan->setObjectName(QStringLiteral("keteranganField"));
    m_keterangan->setPlaceholderText(QStringLiteral("Catatan tambahan"));
    m_keterangan->setTabChangesFocus(true);
    // The box fits two lines of text plus 24 px for its frame and margins.
    m_keterangan->setFixedHeight(m_keterangan->fontMetrics().lineSpacing() * 2 + 24);
    layout->addWidget(m_keterangan);

    m_link =
        new LabeledTextField(QStringLiteral("Link LHU (Google Drive / Dropbox)"), QStringLiteral("https://..."), this);
    m_link->setObjectName(QStringLiteral("linkLhuField"));
    layout->addWidget(m_link);

    m_simpan = new QPushButton(QStringLiteral("SIMPAN HASIL LAB"), this);
    m_simpan->setObjectName(QStringLiteral("simpanHasilButton"));
    m_simpan->setMinimumHeight(46);
    m_simpan->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The ring is a child of the button and stays hidden until setSaving(true) centres it over the
    // button.
    m_ring = new ProgressRing(20, Qt::white, m_simpan);
    m_ring->hide();
    // QCoro tasks start at once, so the click begins the save even though the returned task is
    // dropped.
    connect(m_simpan, &QPushButton::clicked, this, [this] { _save(); });
    layout->addWidget(m_simpan);

    // The status starts unset here, so this first call hides the quarantine category.
    updateKategoriVisibility();
}

void LabResultForm::updateKategoriVisibility()
{
    // The category shows only for the exact value "OPTK"; an unset status or "OPT" hides it.
    m_kategoriOptk->setVisible(m_statusOpt->currentValue().toString() == QLatin1String("OPTK"));
}

bool LabResultForm::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the read-only line edit opens the calendar. The event is still passed on, so the
    // line edit handles the click as usual.
    if (watched == m_tanggal->lineEdit() && event->type() == QEvent::MouseButtonRelease)
        pickDate();
    return QWidget::eventFilter(watched, event);
}

void LabResultForm::setTanggalPeriksa(const std::optional<QDate> &date)
{
    m_tglPeriksa = date;
    // An empty optional clears the field's text.
    m_tanggal->setText(date ? date->toString(QStringLiteral("yyyy-MM-dd")) : QString());
}

void LabResultForm::pickDate()
{
    // A calendar under the field, from 1 January 2020 up to today.
    auto *popup = new QCalendarWidget(this);
    // As a Qt::Popup the calendar is a top-level window that closes when the user clicks outside
    // it. WA_DeleteOnClose frees it, so each call makes a new calendar.
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("tanggalCalendar"));
    popup->setMinimumDate(QDate(2020, 1, 1));
    popup->setMaximumDate(QDate::currentDate());
    // Opens on the chosen date, or on today when no valid date is set.
    popup->setSelectedDate(m_tglPeriksa && m_tglPeriksa->isValid() ? *m_tglPeriksa : QDate::currentDate());
    // A click and an activation (Enter or a double click) both store the date and close the popup.
    connect(popup, &QCalendarWidget::clicked, this, [this, popup](const QDate &date) {
        setTanggalPeriksa(date);
        popup->close();
    });
    connect(popup, &QCalendarWidget::activated, this, [this, popup](const QDate &date) {
        setTanggalPeriksa(date);
        popup->close();
    });
    // A popup is top-level, so the field's bottom-left corner is mapped to screen coordinates to
    // place the calendar just under it.
    popup->move(m_tanggal->mapToGlobal(QPoint(0, m_tanggal->height())));
    popup->show();
}

void LabResultForm::setSaving(bool saving)
{
    m_isSaving = saving;
    m_simpan->setEnabled(!saving);
    // While saving, the label is emptied so only the ring shows; it comes back afterwards.
    m_simpan->setText(saving ? QString() : QStringLiteral("SIMPAN HASIL LAB"));
    m_ring->setVisible(saving);
    if (saving)
        m_ring->move((m_simpan->width() - m_ring->width()) / 2, (m_simpan->height() - m_ring->height()) / 2);
}

// Free-text fields are trimmed and sent as "" when empty, while dropdowns and the date become null
// when unset. hasil_cek is a bool that is true only for "positif".
QJsonObject LabResultForm::buildData() const
{
    QJsonObject data;
    data.insert(QStringLiteral("id_data_lapangan"), m_idDataLapangan);
    data.insert(QStringLiteral("kode_lab"), m_kode->text().trimmed());
    data.insert(QStringLiteral("id_opt_target"), m_idOptTarget);
    data.insert(QStringLiteral("hasil_cek"), m_hasil->currentValue().toString() == QLatin1String("positif"));
    data.insert(QStringLiteral("golongan_optk"), valueOrNull(m_golongan->currentValue()));
    data.insert(QStringLiteral("nama_optk"), m_spesies->text().trimmed());
    data.insert(QStringLiteral("metode_uji"), valueOrNull(m_metode->currentValue()));
    // The date goes as yyyy-MM-dd, or null when none was picked.
    data.insert(QStringLiteral("tgl_periksa"), m_tglPeriksa
                                                   ? QJsonValue(m_tglPeriksa->toString(QStringLiteral("yyyy-MM-dd")))
                                                   : QJsonValue(QJsonValue::Null));
    data.insert(QStringLiteral("keterangan"), m_keterangan->toPlainText().trimmed());
    data.insert(QStringLiteral("tipe_pengujian"), valueOrNull(m_kategori->currentValue()));
    data.insert(QStringLiteral("status_opt_hasil_pengujian"), valueOrNull(m_statusOpt->currentValue()));
    data.insert(QStringLiteral("kategori_optk"), valueOrNull(m_kategoriOptk->currentValue()));
    data.insert(QStringLiteral("link_lhu"), m_link->text().trimmed());
    return data;
}

QCoro::Task<void> LabResultForm::_save()
{
    // A save already waiting for its answer makes this click do nothing.
    if (m_isSaving)
        co_return;
    // The lab code is the only input checked here; a blank code shows an error and sends nothing.
    if (m_kode->text().trimmed().isEmpty()) {
        SnackBar::show(this, QStringLiteral("Kode lab wajib diisi"), SnackBar::Error);
        co_return;
    }
    setSaving(true);
    // The form may be destroyed during the co_await; after resuming, members are touched only
    // while this pointer is still set.
    QPointer<LabResultForm> self(this);
    // The provider comes from the widget's AppScope first, then from the service locator. With
    // neither, saved stays false and the connection message shows.
    UjiLabProvider *lab = nullptr;
    if (AppScope *app = AppScope::of(this))
        lab = app->ujiLabProvider();
    if (!lab)
        lab = sl.tryGet<UjiLabProvider>();
    bool saved = false;
    if (lab) {
        const QJsonObject data = buildData();
        // createHasilLab() answers whether the record was stored.
        saved = co_await lab->createHasilLab(data);
    }
    if (!self)
        co_return;
    // The button is enabled again before the outcome is handled. A failure leaves every input as
    // it was, so the user can retry.
    setSaving(false);
    if (saved) {
        // With no callback set, a successful save shows nothing further here.
        if (m_onSaved)
            m_onSaved();
    } else if (lab && lab->errorIsRefusal()) {
        // The server's rules refused it: the connection is not to blame.
        SnackBar::show(this, lab->error(), SnackBar::Error);
    } else {
        SnackBar::show(this, QStringLiteral("Gagal menyimpan. Periksa koneksi."), SnackBar::Error);
    }
}

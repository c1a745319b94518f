/*
 * Builds the shared add and edit dialog for documents from an Options value: optional UPT and
 * Kategori dropdowns, a Tahun dropdown and a link field, each with its own validator. The Simpan
 * button and Return in the link field both call submit. Submit validates every field that is
 * present and, when all of them pass, closes the dialog with body() as its result. openForBody
 * opens a prepared dialog and awaits that result, turning an invalid result into nullopt.
 */
#include "features/fit/widgets/fit_document_form_dialog.h"

#include "features/fit/models/fit_metoda_model.h"
#include "features/fit/widgets/fit_document_links.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/labeled_text_field.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Gives every item currently in the combo box the same icon, so it must run after setItems; items
// added later get no icon.
void setIcon(DropdownField *field, const QString &icon)
{
    const QIcon glyph = DesktopIcons::icon(icon, AppTheme::color(AppTheme::PrimaryDark));
    for (int i = 0; i < field->comboBox()->count(); ++i)
        field->comboBox()->setItemIcon(i, glyph);
}

} // namespace

const QStringList &FitDocumentFormDialog::years()
{
    // The list is built once and shared by all dialogs; its first entry, "2024", is the fallback
    // year.
    static const QStringList list{QStringLiteral("2024"), QStringLiteral("2025"), QStringLiteral("2026"),
                                  QStringLiteral("2027"), QStringLiteral("2028")};
    return list;
}

QString FitDocumentFormDialog::capitalised(const QString &text)
{
    // Only the first character is upper-cased and the rest is left unchanged, e.g. "aBC" becomes
    // "ABC".
    return text.isEmpty() ? QStringLiteral("-") : text.left(1).toUpper() + text.mid(1);
}

FitDocumentFormDialog::FitDocumentFormDialog(QWidget *context, const Options &options)
    : AlertDialog(context, options.title, QString())
{
    panel()->setMinimumWidth(460);
    auto *fields = new QWidget(panel());
    auto *layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    if (options.withUpt) {
        m_upt = new DropdownField(QStringLiteral("UPT"), QStringLiteral("Pilih UPT"), fields);
        m_upt->setObjectName(QStringLiteral("fieldUpt"));
        QList<DropdownField::Item> units;
        for (const Unit &unit : options.units)
            units.append({unit.name, unit.id});
        m_upt->setItems(units);
        // A unit no longer in the list is not chosen: the form then waits for a choice.
        if (options.upt.isEmpty() || !m_upt->setCurrentValue(options.upt))
            m_upt->clearSelection();
        // Fails only while no unit is selected, i.e. while the current value is an invalid
        // QVariant.
        m_upt->setValidator(
            [](const QVariant &value) { return value.isValid() ? QString() : QStringLiteral("UPT harus dipilih"); });
        layout->addWidget(m_upt);
    }

    m_tahun = new DropdownField(QStringLiteral("Tahun"), QString(), fields);
    m_tahun->setObjectName(QStringLiteral("fieldTahun"));
    QList<DropdownField::Item> yearItems;
    for (const QString &year : years())
        yearItems.append({year, year});
    m_tahun->setItems(yearItems);
    setIcon(m_tahun, QStringLiteral("calendar"));
    // A new document, or a year outside the list such as "2023", starts at "2024" rather than with
    // no selection.
    if (options.tahun.isEmpty() || !m_tahun->setCurrentValue(options.tahun))
        m_tahun->setCurrentValue(years().first());
    m_tahun->setValidator([](const QVariant &value) {
        return value.toString().isEmpty() ? QStringLiteral("Tahun wajib dipilih") : QString();
    });
    layout->addWidget(m_tahun);

    if (options.withKategori) {
        m_kategori = new DropdownField(QStringLiteral("Kategori"), QString(), fields);
        m_kategori->setObjectName(QStringLiteral("fieldKategori"));
        QList<DropdownField::Item> kinds;
        for (const QString &k : FitMetodaModel::kategoriValues())
            kinds.append({capitalised(k), k});
        m_kategori->setItems(kinds);
        setIcon(m_kategori, QStringLiteral("category"));
        // If the starting kategori cannot be selected, the first value from
        // FitMetodaModel::kategoriValues is used instead.
        if (!m_kategori->setCurrentValue(options.kategori))
            m_kategori->setCurrentValue(FitMetodaModel::kategoriValues().first());
        m_kategori->setValidator([](const QVariant &value) {
            return value.toString().isEmpty() ? QStringLiteral("Kategori wajib dipilih") : QString();
        });
        layout->addWidget(m_kategori);
    }

    m_linkController = new LabeledTextField(QStringLiteral("Link"), QStringLiteral("https://..."), fields);
    m_linkController->setObjectName(QStringLiteral("fieldLink"));
    m_linkController->lineEdit()->addAction(
        DesktopIcons::icon(QStringLiteral("open_in_new"), AppTheme::color(AppTheme::PrimaryDark)),
        QLineEdit::LeadingPosition);
    m_linkController->setText(options.link);
    // The link field uses the same rule as the detail panel's opener, so any saved link can also
    // be opened.
    m_linkController->setValidator(&FitDocumentLinks::validate);
    connect(m_linkController, &LabeledTextField::returnPressed, this, &FitDocumentFormDialog::submit);
    layout->addWidget(m_linkController);
    contentLayout()->addWidget(fields);

    addAction(QStringLiteral("Batal"), QVariant(), TextAction);
    QPushButton *save = addButton(QStringLiteral("Simpan"), PrimaryAction);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &FitDocumentFormDialog::submit);
}

QJsonObject FitDocumentFormDialog::body() const
{
    QJsonObject body;
    if (m_upt)
        body.insert(QStringLiteral("upt"), m_upt->currentValue().toString());
    body.insert(QStringLiteral("tahun"), m_tahun->currentValue().toString());
    if (m_kategori)
        body.insert(QStringLiteral("kategori"), m_kategori->currentValue().toString());
    // The link is sent trimmed, while UPT, Tahun and Kategori are sent as the dropdown values;
    // keys for fields that are absent are left out.
    body.insert(QStringLiteral("link"), m_linkController->text().trimmed());
    return body;
}

void FitDocumentFormDialog::submit()
{
    // Guards against a second done(), for example Return pressed again after the dialog has
    // already finished.
    if (isFinished())
        return;
    bool valid = true;
    // Each validate() is called before the && test, so every field shows its own message even
    // after an earlier field has failed.
    if (m_upt)
        valid = m_upt->validate() && valid;
    valid = m_tahun->validate() && valid;
    if (m_kategori)
        valid = m_kategori->validate() && valid;
    valid = m_linkController->validate() && valid;
    if (valid)
        done(body());
}

QCoro::Task<std::optional<QJsonObject>> FitDocumentFormDialog::openForBody(FitDocumentFormDialog *dialog)
{
    dialog->open();
    const QVariant answer = co_await dialog->result();
    // An invalid answer means the dialog closed without a body; Batal is registered with an empty
    // QVariant.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toJsonObject();
}

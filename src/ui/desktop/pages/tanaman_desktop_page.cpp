/*
 * Lists host plants as a master-data page. The base class gets its columns through tableModel(),
 * row actions through setRowActions, and forms and deletes through openForm and confirmDelete.
 * takeRows copies the provider list into m_rows, and both the column lambdas and onAction read
 * rows by index from that copy. Creates, updates and deletes go to TanamanProvider through
 * coroutine callbacks that hold a QPointer to it, so a provider that is gone yields false. Without
 * a provider from AppScope, the rows stay empty and actions and forms return at once.
 */
#include "ui/desktop/pages/tanaman_desktop_page.h"

#include "providers/tanaman_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/widgets/desktop_detail_rows.h"
#include "ui/desktop/widgets/desktop_record_table_model.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/plain_label.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TanamanDesktopPage::TanamanDesktopPage(QWidget *parent)
    : MasterDataDesktopPage(QStringLiteral("tanamanPage"), QStringLiteral("Data Inang"),
                            QStringLiteral("Master data tanaman inang"), parent)
{
    if (AppScope *app = AppScope::of(parent))
        m_provider = app->tanamanProvider();

    // Reads the m_rows snapshot rather than the provider, so the cells match the rows that
    // takeRows last counted.
    auto at = [this](int row) -> const TanamanModel & { return m_rows.at(row); };
    // The "No" column counts from one, so row 0 shows 1.
    tableModel()->setColumns({
        {QStringLiteral("No"), [](int row) { return DesktopCell::plain(QString::number(row + 1)); }},
        {QStringLiteral("Nama Umum"), [at](int row) { return DesktopCell::strong(at(row).namaUmum); }},
        {QStringLiteral("Nama Ilmiah"), [at](int row) { return DesktopCell::emphasis(at(row).namaIlmiah); }},
        {QStringLiteral("Status Asal"), [at](int row) { return DesktopCell::plain(at(row).statusAsal); }},
        {QStringLiteral("Tahun"), [at](int row) { return DesktopCell::plain(at(row).tahunDisplay()); }},
    });
    setRowActions(true);
    bind(m_provider);
}

int TanamanDesktopPage::listSize() const
{
    // Reads the provider's current list, so it can differ from m_rows until takeRows runs again.
    return m_provider ? int(m_provider->tanamanList().size()) : 0;
}

int TanamanDesktopPage::takeRows()
{
    // Copies the list; onAction and the column lambdas index into this copy.
    m_rows = m_provider ? m_provider->tanamanList() : QList<TanamanModel>();
    return int(m_rows.size());
}

QCoro::Task<void> TanamanDesktopPage::reload()
{
    // Copied to a local guard, so nothing on the page is read after the await.
    QPointer<TanamanProvider> provider = m_provider;
    if (provider)
        co_await provider->fetchTanaman(true);
}

void TanamanDesktopPage::onAction(int row, const QString &key)
{
    // A row outside the snapshot is ignored, for example a stale index after a refresh shrank the
    // list.
    if (!m_provider || row < 0 || row >= m_rows.size())
        return;
    // A copy, so the panel, the form and the delete text do not depend on m_rows staying
    // unchanged.
    const TanamanModel tanaman = m_rows.at(row);
    if (key == QLatin1String("detail")) {
        DesktopSlidePanel::open(this, tanaman.namaUmum, buildDetail(tanaman), 480);
    } else if (key == QLatin1String("edit")) {
        openForm(&tanaman);
    } else if (key == QLatin1String("delete")) {
        QPointer<TanamanProvider> provider = m_provider;
        const QString id = tanaman.id;
        // The callback captures only the provider guard and the id. If the provider is gone when
        // the delete is confirmed, it reports false.
        confirmDelete(QStringLiteral("Apakah Anda yakin ingin menghapus data inang \"%1\"?").arg(tanaman.namaUmum),
                      QStringLiteral("data inang"), [provider, id]() -> QCoro::Task<bool> {
                          if (!provider)
                              co_return false;
                          co_return co_await provider->deleteTanaman(id);
                      });
    }
}

QWidget *TanamanDesktopPage::buildDetail(const TanamanModel &tanaman)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("tanamanDetail"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(12);

    auto *header = DesktopDetailRows::headerBox(box);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(14);
    auto *leaf = new PlainLabel(header);
    leaf->setPixmap(AppIcons::pixmap(AppIcons::Leaf, AppTheme::color(AppTheme::Primary), 40));
    headerLayout->addWidget(leaf, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    auto *nama = new PlainLabel(tanaman.namaUmum, header);
    nama->setObjectName(QStringLiteral("detailNamaUmum"));
    nama->setWordWrap(true);
    nama->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    auto *ilmiah = new PlainLabel(tanaman.namaIlmiah, header);
    ilmiah->setObjectName(QStringLiteral("detailNamaIlmiah"));
    ilmiah->setWordWrap(true);
    ilmiah->setStyleSheet(QStringLiteral("font-style: italic;"));
    names->addWidget(nama);
    names->addWidget(ilmiah);
    headerLayout->addLayout(names, 1);
    layout->addWidget(header);

    DesktopDetailRows::addRow(layout, QStringLiteral("Status Asal"), tanaman.statusAsal, box);
    DesktopDetailRows::addRow(layout, QStringLiteral("Tahun"), tanaman.tahunDisplay(), box);
    DesktopDetailRows::addRow(layout, QStringLiteral("ID"), tanaman.id, box);
    DesktopDetailRows::addRow(layout, QStringLiteral("Created"), DesktopDetailRows::dateTime(tanaman.created), box);
    DesktopDetailRows::addRow(layout, QStringLiteral("Updated"), DesktopDetailRows::dateTime(tanaman.updated), box);
    layout->addStretch(1);
    return box;
}

// A null tanaman means create and a non-null one means edit. The pointer is used only during this
// call, and the id is copied out of it.
void TanamanDesktopPage::openForm(const TanamanModel *tanaman)
{
    if (!m_provider)
        return;
    auto *fields = new QWidget;
    auto *layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *namaUmum = new LabeledTextField(QStringLiteral("Nama Umum"), QStringLiteral("Contoh: Jagung"), fields);
    namaUmum->setObjectName(QStringLiteral("fieldNamaUmum"));
    auto *namaIlmiah = new LabeledTextField(QStringLiteral("Nama Ilmiah"), QStringLiteral("Contoh: Zea mays"), fields);
    namaIlmiah->setObjectName(QStringLiteral("fieldNamaIlmiah"));
    auto *statusAsal = new DropdownField(QStringLiteral("Status Asal"), QString(), fields);
    statusAsal->setObjectName(QStringLiteral("fieldStatusAsal"));
    statusAsal->setItems(
        {{QStringLiteral("lokal"), QStringLiteral("lokal")}, {QStringLiteral("ex_impor"), QStringLiteral("ex_impor")}});
    // New records start as "lokal"; an edit overrides this below.
    statusAsal->setCurrentValue(QStringLiteral("lokal"));
    layout->addWidget(namaUmum);
    layout->addWidget(namaIlmiah);
    layout->addWidget(statusAsal);

    auto *caption = new PlainLabel(QStringLiteral("Tahun Target Inang Pemantauan"), fields);
    caption->setProperty("role", QStringLiteral("caption"));
    layout->addWidget(caption);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);

    // The list the chips edit; years outside the three offered stay in it.
    auto years = std::make_shared<QStringList>();
    if (tanaman) {
        namaUmum->setText(tanaman->namaUmum);
        namaIlmiah->setText(tanaman->namaIlmiah);
        // If the stored status is neither item, setCurrentValue returns false and the dropdown is
        // cleared instead of keeping "lokal".
        if (!statusAsal->setCurrentValue(tanaman->statusAsal))
            statusAsal->clearSelection();
        *years = tanaman->tahun;
    }
    // The chips cover the current year and the next two. In 2025 they are 2025, 2026 and 2027, and
    // a stored "2023" stays in years untouched.
    const int thisYear = QDate::currentDate().year();
    for (int year = thisYear; year <= thisYear + 2; ++year) {
        const QString text = QString::number(year);
        auto *chip = new QPushButton(text, fields);
        chip->setObjectName(QStringLiteral("yearChip_") + text);
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        chip->setChecked(years->contains(text));
        // The chip is the context object, so the connection ends with the chip. Turning a chip on
        // appends its year only if it is missing, so there are no duplicates; turning it off
        // removes every copy.
        connect(chip, &QPushButton::toggled, chip, [years, text](bool on) {
            if (on && !years->contains(text))
                years->append(text);
            else if (!on)
                years->removeAll(text);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    QPointer<TanamanProvider> provider = m_provider;
    const QString id = tanaman ? tanaman->id : QString();
    // Guarded, so save returns false if the fields are destroyed before it runs.
    QPointer<LabeledTextField> umum(namaUmum), ilmiah(namaIlmiah);
    QPointer<DropdownField> status(statusAsal);
    auto save = [provider, id, umum, ilmiah, status, years]() -> QCoro::Task<bool> {
        if (!provider || !umum || !ilmiah || !status)
            co_return false;
        const QString nu = umum->text().trimmed();
        const QString ni = ilmiah->text().trimmed();
        const QString sa = status->currentValue().toString();
        // years is read when save runs, so it reflects every chip toggle up to that point.
        const QStringList tahun = *years;
        // An empty id means the form was opened for a new record, so create is used.
        if (id.isEmpty())
            co_return co_await provider->createTanaman(nu, ni, sa, tahun);
        co_return co_await provider->updateTanaman(id, nu, ni, sa, tahun);
    };
    MasterDataDesktopPage::openForm(tanaman ? QStringLiteral("Edit Data Inang") : QStringLiteral("Tambah Data Inang"),
                                    fields, namaUmum->lineEdit(), QStringLiteral("data inang"), save);
    // Focus is set after the base openForm has placed the fields.
    namaUmum->lineEdit()->setFocus();
}

/*
 * Master data page for sample parts. takeRows copies the provider's list into m_rows, the table
 * columns read from that copy, and row actions and the form call back into the provider. Each
 * method checks m_provider first, so without a registered provider the page stays empty and its
 * actions do nothing.
 */
#include "ui/desktop/pages/bagian_sampel_desktop_page.h"

#include "providers/bagian_sampel_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/widgets/desktop_detail_rows.h"
#include "ui/desktop/widgets/desktop_record_table_model.h"
#include "ui/widgets/common/labeled_text_field.h"

#include <QLineEdit>
#include <QVBoxLayout>

BagianSampelDesktopPage::BagianSampelDesktopPage(QWidget *parent)
    : MasterDataDesktopPage(QStringLiteral("bagianSampelPage"), QStringLiteral("Data Bagian Sampel"),
                            QStringLiteral("Master data bagian sampel"), parent)
{
    // The scope is looked up from `parent`; with a null parent AppScope::of falls back to
    // instance().
    if (AppScope *app = AppScope::of(parent))
        m_provider = app->bagianSampelProvider();

    // Columns read m_rows, the copy taken by takeRows, not the provider's live list, so the table
    // matches the rows it was built from.
    auto at = [this](int row) -> const BagianSampelModel & { return m_rows.at(row); };
    tableModel()->setColumns({
        {QStringLiteral("No"), [](int row) { return DesktopCell::plain(QString::number(row + 1)); }},
        {QStringLiteral("Nama Bagian Sampel"), [at](int row) { return DesktopCell::strong(at(row).name); }},
        {QStringLiteral("Created"),
         [at](int row) { return DesktopCell::plain(DesktopDetailRows::date(at(row).created)); }},
    });
    setRowActions(false);
    bind(m_provider);
}

int BagianSampelDesktopPage::listSize() const
{
    return m_provider ? int(m_provider->bagianSampelList().size()) : 0;
}

int BagianSampelDesktopPage::takeRows()
{
    m_rows = m_provider ? m_provider->bagianSampelList() : QList<BagianSampelModel>();
    return int(m_rows.size());
}

QCoro::Task<void> BagianSampelDesktopPage::reload()
{
    QPointer<BagianSampelProvider> provider = m_provider;
    if (provider)
        co_await provider->fetchBagianSampel(true);
}

void BagianSampelDesktopPage::onAction(int row, const QString &key)
{
    // Bounds are checked against m_rows, the rows the table shows.
    if (!m_provider || row < 0 || row >= m_rows.size())
        return;
    // A copy, so the entry stays valid even when m_rows is replaced.
    const BagianSampelModel bagian = m_rows.at(row);
    if (key == QLatin1String("edit")) {
        openForm(&bagian);
    } else if (key == QLatin1String("delete")) {
        // The delete callback holds a QPointer and the id by value; it returns false when the
        // provider is gone by the time it runs.
        QPointer<BagianSampelProvider> provider = m_provider;
        const QString id = bagian.id;
        confirmDelete(QStringLiteral("Apakah Anda yakin ingin menghapus bagian sampel \"%1\"?").arg(bagian.name),
                      QStringLiteral("bagian sampel"), [provider, id]() -> QCoro::Task<bool> {
                          if (!provider)
                              co_return false;
                          co_return co_await provider->deleteBagianSampel(id);
                      });
    }
}

void BagianSampelDesktopPage::openForm(const BagianSampelModel *bagian)
{
    if (!m_provider)
        return;
    auto *fields = new QWidget;
    auto *layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *name =
        new LabeledTextField(QStringLiteral("Nama Bagian Sampel"), QStringLiteral("Contoh: Daun, Batang, dll"), fields);
    name->setObjectName(QStringLiteral("fieldNamaBagianSampel"));
    if (bagian)
        name->setText(bagian->name);
    layout->addWidget(name);

    QPointer<BagianSampelProvider> provider = m_provider;
    // An empty id marks a new entry: save adds instead of updating.
    const QString id = bagian ? bagian->id : QString();
    QPointer<LabeledTextField> field(name);
    auto save = [provider, id, field]() -> QCoro::Task<bool> {
        if (!provider || !field)
            co_return false;
        // The field is read when save runs, not when the form opens; the QPointer check above
        // covers a form already destroyed.
        const QString text = field->text().trimmed();
        if (id.isEmpty())
            co_return co_await provider->addBagianSampel(text);
        co_return co_await provider->updateBagianSampel(id, text);
    };
    MasterDataDesktopPage::openForm(bagian ? QStringLiteral("Edit Bagian Sampel")
                                           : QStringLiteral("Tambah Bagian Sampel"),
                                    fields, name->lineEdit(), QStringLiteral("bagian sampel"), save);
    // Focus goes to the name field, so typing can start at once.
    name->lineEdit()->setFocus();
}

/*
 * Lists the target pests held by OPTTargetProvider, narrowed to one organism group chosen with a
 * row of checkable chips, and offers a form to add or edit a pest and a confirmed delete. A chip
 * click only stores the group in m_category and asks the base page to refresh. takeRows() then
 * rebuilds m_rows from the provider's full list and re-derives every chip's check mark from
 * m_category. The table's cells, the edit and delete actions and the form's save step all read
 * m_rows by row index or copy what they need from it. The delete and save coroutines capture
 * QPointers rather than the page, so they give up with false once the provider or a form field is
 * gone.
 */
#include "ui/desktop/pages/opt_target_desktop_page.h"

#include "providers/opt_target_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/widgets/desktop_detail_rows.h"
#include "ui/desktop/widgets/desktop_record_table_model.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/labeled_text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{

// A sideways scrolling strip that asks for the whole width of its chips and
// scrolls only when the header cannot give it.
class ChipStrip : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // The frame is switched off below, so frameWidth() is 0 there, and a 480-pixel chip row asks
    // for exactly 480 pixels. The height stays whatever the page fixed.
    QSize sizeHint() const override
    {
        // With no widget set yet, the hint falls back to an invalid size's width (-1) plus the
        // frame.
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {content.width() + 2 * frameWidth(), height()};
    }
};

} // namespace

const QStringList &OptTargetDesktopPage::categories()
{
    static const QStringList list{QStringLiteral("Nematoda"), QStringLiteral("Serangga"), QStringLiteral("Virus"),
                                  QStringLiteral("Cendawan"), QStringLiteral("Tungau"),   QStringLiteral("Bakteri"),
                                  QStringLiteral("Mollicute")};
    return list;
}

OptTargetDesktopPage::OptTargetDesktopPage(QWidget *parent)
    : MasterDataDesktopPage(QStringLiteral("optTargetPage"), QStringLiteral("Data OPT Target"),
                            QStringLiteral("Master data OPT target"), parent)
{
    // Without an AppScope the provider stays null: the page lists nothing and every action returns
    // early.
    if (AppScope *app = AppScope::of(parent))
        m_provider = app->optTargetProvider();

    // The category chips scroll sideways when the header is narrow.
    auto *scroll = new ChipStrip;
    scroll->setObjectName(QStringLiteral("categoryScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *row = new QWidget;
    auto *chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    QStringList names{QStringLiteral("Semua")};
    names << categories();
    for (const QString &name : names) {
        auto *chip = new QPushButton(name, row);
        chip->setObjectName(QStringLiteral("categoryChip_") + name);
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        // The "Semua" chip stands for the empty category, which takeRows() treats as no filter.
        const QString category = name == QLatin1String("Semua") ? QString() : name;
        connect(chip, &QPushButton::clicked, this, [this, category] {
            // Choosing the chosen chip again clears the choice.
            setSelectedCategory(category == m_category ? QString() : category);
        });
        chips->addWidget(chip);
        m_chips << chip;
    }
    scroll->setWidget(row);
    scroll->setMinimumWidth(260);
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The scroll bar's height is reserved up front, so that when the strip is too narrow and the
    // bar appears it does not cover the chips.
    scroll->setFixedHeight(row->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    setLeadingHeaderWidgets({scroll});

    // Reads the filtered m_rows, not the provider's list, so the column's row numbers match the
    // chips' filter.
    auto at = [this](int row) -> const OPTTargetModel & { return m_rows.at(row); };
    tableModel()->setColumns({
        {QStringLiteral("No"), [](int row) { return DesktopCell::plain(QString::number(row + 1)); }},
        {QStringLiteral("Nama OPT Target"), [at](int row) { return DesktopCell::strong(at(row).name); }},
        {QStringLiteral("Golongan"), [at](int row) { return DesktopCell::plain(at(row).golongan); }},
    });
    setRowActions(false);
    bind(m_provider);
}

// Counts the whole unfiltered list, while takeRows() returns the count left after the group
// filter.
int OptTargetDesktopPage::listSize() const
{
    return m_provider ? int(m_provider->optTargets().size()) : 0;
}

void OptTargetDesktopPage::setSelectedCategory(const QString &category)
{
    m_category = category;
    refresh();
}

// Each call starts from an empty m_rows, so the provider's order is kept and nothing is counted
// twice. Group names must match exactly: "serangga" would not pass the "Serangga" chip.
int OptTargetDesktopPage::takeRows()
{
    m_rows.clear();
    if (m_provider) {
        for (const OPTTargetModel &opt : m_provider->optTargets()) {
            if (m_category.isEmpty() || opt.golongan == m_category)
                m_rows << opt;
        }
    }
    // Checkable buttons flip their own state on click, so every chip is set again from m_category.
    // Clicking the chosen "Virus" a second time clears the filter, and only "Semua" ends up
    // checked.
    for (QPushButton *chip : m_chips) {
        const QString name = chip->text();
        chip->setChecked(m_category.isEmpty() ? name == QLatin1String("Semua") : name == m_category);
    }
    return int(m_rows.size());
}

QCoro::Task<void> OptTargetDesktopPage::reload()
{
    // The provider is copied to a local guard before the await, so the check does not depend on
    // the page's member.
    QPointer<OPTTargetProvider> provider = m_provider;
    if (provider)
        co_await provider->fetchOPTTargets(true);
}

void OptTargetDesktopPage::onAction(int row, const QString &key)
{
    // The row indexes the filtered m_rows. A stale index from before a refresh is ignored, not
    // read out of range.
    if (!m_provider || row < 0 || row >= m_rows.size())
        return;
    // Copied, so the form and the delete prompt keep their data even if m_rows is rebuilt
    // meanwhile.
    const OPTTargetModel opt = m_rows.at(row);
    if (key == QLatin1String("edit")) {
        openForm(&opt);
    } else if (key == QLatin1String("delete")) {
        QPointer<OPTTargetProvider> provider = m_provider;
        const QString id = opt.id;
        confirmDelete(QStringLiteral("Apakah Anda yakin ingin menghapus OPT Target \"%1\"?").arg(opt.name),
                      QStringLiteral("OPT Target"), [provider, id]() -> QCoro::Task<bool> {
                          if (!provider)
                              co_return false;
                          co_return co_await provider->deleteOptTarget(id);
                      });
    }
}

void OptTargetDesktopPage::openForm(const OPTTargetModel *opt)
{
    if (!m_provider)
        return;
    auto *fields = new QWidget;
    auto *layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *name = new LabeledTextField(QStringLiteral("Nama OPT Target"),
                                      QStringLiteral("Contoh: Spodoptera frugiperda"), fields);
    name->setObjectName(QStringLiteral("fieldNamaOptTarget"));
    auto *golongan = new DropdownField(QStringLiteral("Golongan"), QStringLiteral("Pilih golongan"), fields);
    golongan->setObjectName(QStringLiteral("fieldGolongan"));
    QList<DropdownField::Item> items;
    for (const QString &c : categories())
        items.append({c, c});
    golongan->setItems(items);
    // No group is preselected for a new record. For an edit, the stored group is chosen next.
    golongan->clearSelection();
    if (opt) {
        name->setText(opt->name);
        golongan->setCurrentValue(opt->golongan);
    }
    layout->addWidget(name);
    layout->addWidget(golongan);

    QPointer<OPTTargetProvider> provider = m_provider;
    const QString id = opt ? opt->id : QString();
    // The save coroutine may run after the form is torn down, so it reaches the fields only
    // through these guards and returns false once either one is gone.
    QPointer<LabeledTextField> nameField(name);
    QPointer<DropdownField> golonganField(golongan);
    auto save = [provider, id, nameField, golonganField]() -> QCoro::Task<bool> {
        if (!provider || !nameField || !golonganField)
            co_return false;
        const QString text = nameField->text().trimmed();
        // Left empty: no group.
        const QString group = golonganField->currentValue().toString();
        // An empty id marks a new record, since only an edit passes in an existing record's id.
        if (id.isEmpty())
            co_return co_await provider->addOptTarget(text, group);
        co_return co_await provider->updateOptTarget(id, text, group);
    };
    MasterDataDesktopPage::openForm(opt ? QStringLiteral("Edit OPT Target") : QStringLiteral("Tambah OPT Target"),
                                    fields, name->lineEdit(), QStringLiteral("OPT Target"), save);
    // The name field gets the keyboard focus once the form is open.
    name->lineEdit()->setFocus();
}

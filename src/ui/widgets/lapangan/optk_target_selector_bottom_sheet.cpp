/*
 * Shows a filterable, tickable list of targets in a bottom sheet and returns the ticked names. The
 * sheet keeps three pieces of state: every target (m_all), the ticked ids (m_selectedIds) and the
 * search query. refreshList rebuilds the model from shownTargets and passes it a pointer to
 * m_selectedIds, so the model reads ticks live. toggle and reset change only the ids, then tell
 * the model to repaint its check states and update the done button's count. confirm maps the
 * ticked ids back to names, calls onChanged and finishes the sheet; present awaits that result.
 */
#include "ui/widgets/lapangan/optk_target_selector_bottom_sheet.h"

#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

// The rows of the selector: the shown targets with their ticks.
class OPTKTargetListModel : public QAbstractListModel
{
public:
    // Custom roles start above Qt::UserRole so they cannot clash with the built-in roles.
    enum Role { IdRole = Qt::UserRole + 1, GolonganRole };

    using QAbstractListModel::QAbstractListModel;

    // The model keeps only a pointer to the ticked ids, not a copy, so whoever owns that list must
    // clear the pointer before the list is destroyed.
    void setRows(QList<OPTTargetModel> rows, const QStringList *selected)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_selected = selected;
        endResetModel();
    }
    // Any row may have changed, so every row is refreshed, but only for the check-state role. An
    // empty model is skipped, because index(-1) would give an invalid range.
    void ticksChanged()
    {
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::CheckStateRole});
    }
    const QList<OPTTargetModel> &rows() const { return m_rows; }

    // A flat list: only the invalid root index has rows.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const OPTTargetModel &t = m_rows[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return t.name;
        case GolonganRole:
            return QStringLiteral("Golongan: ") + t.golongan;
        case IdRole:
            return t.id;
        case Qt::CheckStateRole:
            // With no ticked-id list (null pointer), every row reads as unchecked.
            return m_selected && m_selected->contains(t.id) ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }

private:
    QList<OPTTargetModel> m_rows;
    const QStringList *m_selected = nullptr;
};

namespace
{

// Title, subtitle and a check box at the right end; painted, one widget
// for the whole list.
class TargetRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every row is 56 px tall, which is consistent with the view's uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), 56};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect r = option.rect;
        // Focus is painted after hover, so a focused row under the mouse shows the stronger tint.
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(r, AppTheme::primaryTint(14));
        if (option.state & QStyle::State_HasFocus)
            painter->fillRect(r, AppTheme::primaryTint(22));
        painter->setPen(AppTheme::color(AppTheme::Divider));
        painter->drawLine(r.bottomLeft(), r.bottomRight());

        const int box = 20;
        QStyleOptionButton check;
        // A 20 px box, 12 px in from the right edge and centred vertically; for a row spanning x
        // 0–399, r.right() is 399 and the box starts at x 367.
        check.rect = QRect(r.right() - 12 - box, r.center().y() - box / 2, box, box);
        check.state = QStyle::State_Enabled |
                      (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);

        // The text area keeps 12 px left and 8 px top and bottom, and stops box + 28 = 48 px from
        // the right, leaving a 16 px gap before the check box.
        const QRect text = r.adjusted(12, 8, -(box + 28), -8);
        QFont title = option.font;
        title.setPixelSize(14);
        title.setWeight(QFont::DemiBold);
        painter->setFont(title);
        painter->setPen(AppTheme::color(AppTheme::TextPrimary));
        const QFontMetrics tm(title);
        // The title sits at the top of the text area and the "Golongan" line at its bottom; both
        // are elided to the text width so long names do not run under the check box.
        painter->drawText(QRect(text.left(), text.top(), text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        QFont sub = option.font;
        sub.setPixelSize(12);
        painter->setFont(sub);
        painter->setPen(AppTheme::color(AppTheme::Hint));
        const QFontMetrics sm(sub);
        painter->drawText(
            QRect(text.left(), text.bottom() - sm.height(), text.width(), sm.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            sm.elidedText(index.data(OPTKTargetListModel::GolonganRole).toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

} // namespace

OPTKTargetSelectorBottomSheet::OPTKTargetSelectorBottomSheet(QWidget *anyWidgetInWindow,
                                                             QList<OPTTargetModel> allTargets,
                                                             const QStringList &selectedNames,
                                                             std::function<void(const QStringList &)> onChanged)
    : BottomSheet(anyWidgetInWindow), m_all(std::move(allTargets)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("optkSelectorSheet"));
    setMaximumPanelWidth(760);
    // Maps each given name to the id of the first target with that name. Names with no match are
    // dropped, and a name given twice ticks its target only once.
    for (const QString &name : selectedNames) {
        const auto it =
            std::find_if(m_all.cbegin(), m_all.cend(), [&](const OPTTargetModel &t) { return t.name == name; });
        if (it != m_all.cend() && !m_selectedIds.contains(it->id))
            m_selectedIds.append(it->id);
    }

    QWidget *panelWidget = panel();
    auto *header = new QHBoxLayout;
    auto *title = new PlainLabel(QStringLiteral("Pilih OPTK Sasaran"), panelWidget);
    title->setObjectName(QStringLiteral("optkSelectorTitle"));
    title->setProperty("role", "sectionTitle");
    header->addWidget(title);
    header->addStretch(1);
    auto *resetButton = new QPushButton(QStringLiteral("Reset"), panelWidget);
    resetButton->setObjectName(QStringLiteral("optkResetButton"));
    resetButton->setProperty("variant", QStringLiteral("text"));
    resetButton->setCursor(Qt::PointingHandCursor);
    resetButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                       " font-weight: 600; min-height: 32px; padding: 0 8px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(AppTheme::css(AppTheme::color(AppTheme::Error)), AppTheme::css(AppTheme::primaryTint(14))));
    connect(resetButton, &QPushButton::clicked, this, &OPTKTargetSelectorBottomSheet::reset);
    header->addWidget(resetButton);
    contentLayout()->addLayout(header);

    m_search = new QLineEdit(panelWidget);
    m_search->setObjectName(QStringLiteral("optkSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Cari nama OPTK..."));
    m_search->addAction(AppIcons::icon(AppIcons::Search, AppTheme::color(AppTheme::Hint)), QLineEdit::LeadingPosition);
    QAction *clear = m_search->addAction(AppIcons::icon(AppIcons::Close, AppTheme::color(AppTheme::Hint)),
                                         QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("optkSearchClear"));
    clear->setToolTip(QStringLiteral("Hapus pencarian"));
    // The clear action stays hidden until the field has text; the textChanged handler below
    // toggles it.
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] { setSearchQuery(QString()); });
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        // Comparing with m_searchQuery first means a text change already recorded by
        // setSearchQuery does not rebuild the list a second time.
        if (text != m_searchQuery) {
            m_searchQuery = text;
            refreshList();
        }
    });
    contentLayout()->addWidget(m_search);

    m_listStack = new QStackedWidget(panelWidget);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("optkList"));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without selection, the only visible state of a row is its painted check box, driven by
    // m_selectedIds.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setItemDelegate(new TargetRowDelegate(m_list));
    m_model = new OPTKTargetListModel(m_list);
    m_list->setModel(m_model);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { toggle(index.data(OPTKTargetListModel::IdRole).toString()); });
    // Space or Enter on the current row ticks it, as a click does.
    m_list->installEventFilter(this);
    auto *empty = new PlainLabel(QStringLiteral("Data tidak ditemukan"), m_listStack);
    empty->setObjectName(QStringLiteral("optkEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("role", QStringLiteral("emptyText"));
    // Page 0 is the list and page 1 is the empty text; refreshList relies on this order.
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(empty);
    contentLayout()->addWidget(m_listStack, 1);

    m_done = new QPushButton(panelWidget);
    m_done->setObjectName(QStringLiteral("optkDoneButton"));
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; font-weight: 700; }"));
    connect(m_done, &QPushButton::clicked, this, &OPTKTargetSelectorBottomSheet::confirm);
    contentLayout()->addWidget(m_done);

    // refreshList runs first so the model has rows and the tick pointer before anything is
    // painted; refreshCount gives the done button its first text.
    refreshList();
    refreshCount();
}

OPTKTargetSelectorBottomSheet::~OPTKTargetSelectorBottomSheet()
{
    // The list outlives this part of the sheet for a moment: it must not
    // read the ticks any more.
    m_list->removeEventFilter(this);
    // Clearing the rows and the pointer also stops the model from reading m_selectedIds once that
    // member is gone.
    m_model->setRows({}, nullptr);
}

QString OPTKTargetSelectorBottomSheet::doneText(int count)
{
    return QStringLiteral("Selesai (%1 Terpilih)").arg(count);
}

// Filters by a case-insensitive substring of the name; an empty query keeps every target.
QList<OPTTargetModel> OPTKTargetSelectorBottomSheet::shownTargets() const
{
    QList<OPTTargetModel> shown;
    const QString query = m_searchQuery.toLower();
    for (const OPTTargetModel &t : m_all) {
        if (query.isEmpty() || t.name.toLower().contains(query))
            shown.append(t);
    }
    // Plain character-code order, capitals first.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const OPTTargetModel &a, const OPTTargetModel &b) { return a.name < b.name; });
    // Because the sort is stable, targets with identical names keep their m_all order. Capitals
    // sort first by code, so "Zea" comes before "aphid".
    return shown;
}

// If the field shows different text, setText goes through the textChanged handler; otherwise only
// m_searchQuery can be out of step, and it is updated here directly.
void OPTKTargetSelectorBottomSheet::setSearchQuery(const QString &query)
{
    if (m_search->text() != query)
        m_search->setText(query); // refreshes through textChanged
    else if (m_searchQuery != query) {
        m_searchQuery = query;
        refreshList();
    }
}

// An empty id, such as from a row with no id, does nothing.
void OPTKTargetSelectorBottomSheet::toggle(const QString &id)
{
    if (id.isEmpty())
        return;
    // New ticks are appended, so m_selectedIds is in tick order; confirm does not depend on this
    // order because it walks m_all.
    if (m_selectedIds.contains(id))
        m_selectedIds.removeAll(id);
    else
        m_selectedIds.append(id);
    m_model->ticksChanged();
    refreshCount();
}

// Clears the ticks only; the search text and the open sheet are left as they are.
void OPTKTargetSelectorBottomSheet::reset()
{
    m_selectedIds.clear();
    m_model->ticksChanged();
    refreshCount();
}

void OPTKTargetSelectorBottomSheet::confirm()
{
    // Once the sheet has finished, further calls return early, so onChanged cannot run twice from
    // repeated clicks.
    if (isFinished())
        return;
    QStringList names;
    // Names come out in m_all order, one per ticked target, so two ticked targets that share a
    // name both add that name.
    for (const OPTTargetModel &t : m_all) {
        if (m_selectedIds.contains(t.id))
            names.append(t.name);
    }
    if (m_onChanged)
        m_onChanged(names);
    done(names);
}

void OPTKTargetSelectorBottomSheet::refreshList()
{
    m_model->setRows(shownTargets(), &m_selectedIds);
    // An empty filter result shows the "Data tidak ditemukan" page instead of a blank list.
    m_listStack->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 0);
}

void OPTKTargetSelectorBottomSheet::refreshCount()
{
    m_done->setText(doneText(int(m_selectedIds.size())));
}

bool OPTKTargetSelectorBottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the list that have a current row are handled. Returning true consumes
    // the key so the view does not act on it too; every other event goes to BottomSheet.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            m_list->currentIndex().isValid()) {
            toggle(m_list->currentIndex().data(OPTKTargetListModel::IdRole).toString());
            return true;
        }
    }
    return BottomSheet::eventFilter(watched, event);
}

QRect OPTKTargetSelectorBottomSheet::panelRect(const QRect &area, qreal progress) const
{
    // The panel is at most 760 px wide, centred, and 85 % of the area's height. progress slides it
    // up from the bottom edge: for a 1000×800 area, x is 120 and the height is 680, so y goes from
    // 800 at progress 0 to 120 at progress 1.
    const int width = qMin(area.width(), 760);
    const int height = int(area.height() * 0.85);
    const int x = area.x() + (area.width() - width) / 2;
    const int y = area.bottom() + 1 - int(height * progress);
    return {x, y, width, height};
}

QCoro::Task<std::optional<QStringList>> OPTKTargetSelectorBottomSheet::present(QWidget *anyWidgetInWindow,
                                                                               QList<OPTTargetModel> allTargets,
                                                                               QStringList selectedNames)
{
    // No onChanged callback is passed; the names reach the caller only through the awaited result.
    auto *sheet = new OPTKTargetSelectorBottomSheet(anyWidgetInWindow, std::move(allTargets), selectedNames, {});
    sheet->open();
    const QVariant value = co_await sheet->result();
    // An invalid result means the sheet closed without "Selesai", so the caller gets nullopt
    // rather than an empty list.
    if (!value.isValid())
        co_return std::nullopt;
    co_return value.toStringList();
}

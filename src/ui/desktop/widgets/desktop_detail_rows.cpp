/*
 * Builds the pieces of the detail panels: a tinted header frame, label/value rows added to a
 * caller's vertical layout, section headings, local date strings and the standard row actions.
 * Each builder creates its widgets under the given parent and adds them to the layout in the order
 * of the calls.
 */
#include "ui/desktop/widgets/desktop_detail_rows.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace DesktopDetailRows
{

QFrame *headerBox(QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("detailHeader"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The #detailHeader selector keeps the tint on the box itself; without it, child frames,
    // labels among them, would take the background and corners too.
    box->setStyleSheet(QStringLiteral("QFrame#detailHeader { background: %1; border-radius: 12px; }")
                           .arg(AppTheme::css(AppTheme::primaryTint(20))));
    return box;
}

void addWidgetRow(QVBoxLayout *layout, const QString &label, QWidget *value, QWidget *parent, int labelWidth)
{
    auto *row = new QWidget(parent);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 4);
    rowLayout->setSpacing(12);
    auto *name = new PlainLabel(label, row);
    name->setFixedWidth(labelWidth);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    // The value moves under the row whatever its parent was, so it is deleted with the row.
    value->setParent(row);
    // Top-aligned, so the label stays by the first line when the value wraps onto several.
    rowLayout->addWidget(name, 0, Qt::AlignTop);
    rowLayout->addWidget(value, 1);
    layout->addWidget(row);
}

QLabel *addRow(QVBoxLayout *layout, const QString &label, const QString &value, QWidget *parent, int labelWidth)
{
    // Created without a parent; addWidgetRow() places it in the row.
    auto *text = new PlainLabel(value);
    // The label text goes into the name as it is, spaces included.
    text->setObjectName(QStringLiteral("detailValue_") + label);
    text->setWordWrap(true);
    // Plain text, so markup in a value is shown as written, not rendered.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(QStringLiteral("font-weight: 600;"));
    addWidgetRow(layout, label, text, parent, labelWidth);
    return text;
}

QLabel *addSection(QVBoxLayout *layout, const QString &title, QWidget *parent)
{
    auto *heading = new PlainLabel(title, parent);
    heading->setProperty("role", QStringLiteral("sectionTitle"));
    layout->addSpacing(6);
    layout->addWidget(heading);
    return heading;
}

QString dateTime(const QDateTime &when)
{
    // An invalid time gives an empty string; a valid one is converted to local time before
    // formatting.
    return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString date(const QDateTime &when)
{
    return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

DesktopRowAction detailAction()
{
    return {QStringLiteral("detail"), QStringLiteral("Detail"), QStringLiteral("visibility"),
            AppTheme::color(AppTheme::PrimaryDark), false};
}

DesktopRowAction editAction()
{
    // "edit" and "delete" are the keys the cell delegate fires for F2 and the Delete key.
    return {QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("edit"), QColor(0x15, 0x65, 0xC0), false};
}

DesktopRowAction deleteAction()
{
    return {QStringLiteral("delete"), QStringLiteral("Hapus"), QStringLiteral("delete"),
            AppTheme::color(AppTheme::Error), false};
}

QList<DesktopRowAction> detailEditDeleteActions(bool withDetail)
{
    QList<DesktopRowAction> actions;
    if (withDetail)
        actions << detailAction();
    // Detail, when wanted, comes first, then edit, then delete.
    actions << editAction() << deleteAction();
    return actions;
}

} // namespace DesktopDetailRows

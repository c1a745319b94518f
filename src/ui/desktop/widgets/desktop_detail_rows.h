#pragma once

#include "ui/desktop/widgets/desktop_cell.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

// Pieces of the detail panels of the desktop pages: a tinted header box,
// label/value rows and the way dates are shown there.
namespace DesktopDetailRows
{

// A light box in the brand tint with rounded corners; the caller fills it.
QFrame *headerBox(QWidget *parent);

// A row "label   value": the label in grey in a column `labelWidth` wide,
// the value beside it (selectable, wrapping). The value label is named
// "detailValue_{label}".
QLabel *addRow(QVBoxLayout *layout, const QString &label, const QString &value, QWidget *parent, int labelWidth = 120);
// The same row with any widget as its value.
void addWidgetRow(QVBoxLayout *layout, const QString &label, QWidget *value, QWidget *parent, int labelWidth = 120);

// A section heading ("User Information").
QLabel *addSection(QVBoxLayout *layout, const QString &title, QWidget *parent);

// Local date and time without the fraction of seconds: "2026-12-14 10:05:09".
QString dateTime(const QDateTime &when);
// The local date: "2026-12-14".
QString date(const QDateTime &when);

// "Detail" (eye), "Edit" (pencil, blue) and "Hapus" (bin, red); without
// "Detail" when `withDetail` is false.
QList<DesktopRowAction> detailEditDeleteActions(bool withDetail);
DesktopRowAction detailAction();
DesktopRowAction editAction();
DesktopRowAction deleteAction();

} // namespace DesktopDetailRows

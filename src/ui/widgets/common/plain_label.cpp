#include "ui/widgets/common/plain_label.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>

PlainLabel::PlainLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // The format first: QLabel(text, parent) would read the text with the
    // guessed format before it could be fixed.
    setTextFormat(Qt::PlainText);
    setText(text);
}

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // "<p>…</p>" with every character escaped and line breaks kept: rich
    // text for Qt, the very text for the reader.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

namespace
{

QPointer<PlainToolTips> &installed()
{
    static QPointer<PlainToolTips> filter;
    return filter;
}

} // namespace

void PlainToolTips::install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || installed())
        return;
    installed() = new PlainToolTips(app);
    app->installEventFilter(installed());
}

bool PlainToolTips::isInstalled()
{
    return !installed().isNull();
}

bool PlainToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const auto *help = static_cast<QHelpEvent *>(event);
    QString text;
    QRect area;
    auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget());
    if (view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(help->pos());
        if (index.isValid()) {
            text = index.data(Qt::ToolTipRole).toString();
            area = view->visualRect(index);
        }
    } else {
        text = widget->toolTip();
    }
    // Nothing of its own: the widget's parent may have one (Qt passes the
    // event on), or the widget shows nothing.
    if (text.isEmpty())
        return false;
    QToolTip::showText(help->globalPos(), plainToolTip(text), widget, area, widget->toolTipDuration());
    return true;
}

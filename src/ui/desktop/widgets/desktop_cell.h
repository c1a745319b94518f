#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

// What one cell of a record table shows, beside its text: the look of the
// text, a rounded chip, a round initial badge in front of the text, or a row
// of action buttons. DesktopRecordTableModel hands it to the view and
// DesktopCellDelegate draws it.
struct DesktopCell {
    enum Kind {
        Text,    // plain text, one line, cut with an ellipsis
        Chip,    // the text in a rounded chip of `background` / `foreground`
        Initial, // a round badge with the text's first letter, then the text in bold
        Actions, // the row's action buttons (DesktopRecordTableModel::actions())
    };

    Kind kind = Text;
    QString text;
    bool bold = false;
    bool italic = false;
    QColor foreground; // invalid: the theme's text colour
    QColor background; // chips and the initial badge

    static DesktopCell plain(const QString &text);
    static DesktopCell strong(const QString &text);
    static DesktopCell emphasis(const QString &text); // italic
    static DesktopCell muted(const QString &text);    // grey
    static DesktopCell chip(const QString &text, const QColor &background, const QColor &foreground);
    // Badge with the upper-cased first letter ("?" for an empty text).
    static DesktopCell initial(const QString &text);

    // The badge letter of `text`.
    static QString initialOf(const QString &text);
};

Q_DECLARE_METATYPE(DesktopCell)

// One button of a row's "Actions" cell: an icon (a DesktopIcons name) in
// `color`, with its text beside it unless the text is only a tooltip.
struct DesktopRowAction {
    QString key;  // reported by DesktopCellDelegate::actionTriggered
    QString text; // label, also the tooltip
    QString icon;
    QColor color;
    bool iconOnly = false;
};

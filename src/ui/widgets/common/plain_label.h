#pragma once

#include <QLabel>
#include <QObject>
#include <QString>

// The one kind of label of this program: its text is always plain text.
//
// Most labels show what came from the server or from a person (sample
// codes, names, pest names, messages). A QLabel left to itself guesses
// rich text from the text, so a sample code such as `S-1 <img src=...>`
// would be read as HTML and the label would load that image (a file such
// as /dev/zero never ends). Every label is therefore made through this
// class, whose format is fixed to Qt::PlainText before any text is set;
// `scripts/check_plain_text.py` (the CTest test `plain_text`) fails on a
// QLabel made any other way and on any label, tooltip or text view that
// would read text as rich text.
class PlainLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};

// `text` as a tooltip that shows it literally. Qt reads a tooltip as rich
// text whenever it looks like HTML; this escapes it and marks it as
// already converted. Empty text stays empty (no tooltip).
QString plainToolTip(const QString &text);

// Every tooltip of the application shown as plain text: a widget's own
// tooltip and the tooltip of an item under the pointer in an item view
// (Qt::ToolTipRole), which Qt would otherwise read as rich text when they
// look like HTML. Installed once on the application by its root window;
// models and widgets keep their tooltips as the plain texts they are.
class PlainToolTips : public QObject
{
    Q_OBJECT
public:
    // Installs the one filter on the running application (again: nothing).
    static void install();
    static bool isInstalled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

#pragma once

// What a person does at the window of the running application, for the
// workflow scenario: typing, clicking, choosing from drop-downs, answering
// file dialogs and confirmations, and reading tables. Everything goes
// through the widgets themselves; waits are on conditions, never on time.
// The program's file dialog is answered by FileDialogDriver (tests/support).

#include "support/file_dialog_driver.h"

#include "app/my_app.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/snack_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QtTest>

namespace WorkflowUser
{

constexpr int NetworkWaitMs = 30000;

// The first widget of type T named `name` inside `root` that is shown.
template <typename T> T *visibleChild(QWidget *root, const QString &name = {})
{
    if (!root)
        return nullptr;
    for (T *w : root->findChildren<T *>(name)) {
        if (w->isVisibleTo(root->window()) && w->isVisible())
            return w;
    }
    return nullptr;
}

// Waits until a shown widget of type T named `name` is inside `root`.
template <typename T> T *waitFor(QWidget *root, const QString &name = {}, int timeoutMs = NetworkWaitMs)
{
    T *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = visibleChild<T>(root, name)) != nullptr; }, timeoutMs);
    return found;
}

// Brings a widget inside its scroll areas into view, as a person scrolls to it.
inline void scrollTo(QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (area->widget() && area->widget()->isAncestorOf(widget))
                area->ensureWidgetVisible(widget, 10, 10);
        }
    }
}

inline void click(QWidget *widget)
{
    QVERIFY2(widget, "nothing to click");
    scrollTo(widget);
    QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Replaces the text of a line edit by typing.
inline void type(QLineEdit *edit, const QString &text)
{
    QVERIFY2(edit, "no field to type into");
    scrollTo(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
}

inline void type(LabeledTextField *field, const QString &text)
{
    QVERIFY2(field, "no field to type into");
    type(field->lineEdit(), text);
}

// Opens the drop-down of `field` once its list is there and clicks the
// first entry whose text contains `text` (letter case aside). Returns the
// text chosen (empty on failure).
inline QString choose(DropdownField *field, const QString &text)
{
    if (!field)
        return {};
    QComboBox *combo = field->comboBox();
    int row = -1;
    (void)QTest::qWaitFor(
        [&] {
            if (field->state() != DropdownField::State::Ready)
                return false;
            row = combo->findText(text, Qt::MatchContains);
            return row >= 0;
        },
        NetworkWaitMs);
    if (row < 0)
        return {};
    scrollTo(field);
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    if (!QTest::qWaitFor([&] { return list->isVisible(); }, 5000))
        return {};
    const QModelIndex index = list->model()->index(row, combo->modelColumn(), list->rootIndex());
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    (void)QTest::qWaitFor([&] { return !list->isVisible(); }, 5000);
    return combo->currentIndex() == row ? combo->currentText() : QString();
}

// Clicks `button` and answers the file dialog it opens with `path`; tells
// what the dialog showed (its folder) before the answer.
inline FileDialogDriver::Shown clickAndChooseFile(QWidget *button, const QString &path)
{
    if (!button)
        return {};
    click(button);
    return FileDialogDriver::choose(path);
}

// The alert dialog shown over `window` (or null).
inline AlertDialog *alert(QWidget *window)
{
    return visibleChild<AlertDialog>(window, QStringLiteral("alertDialog"));
}

// Presses the action `text` of the alert that is open over `window`.
inline bool answerAlert(QWidget *window, const QString &text)
{
    AlertDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = alert(window)) != nullptr; }, 5000))
        return false;
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("alertAction_") + text);
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return QTest::qWaitFor([&] { return alert(window) == nullptr; }, 5000);
}

// Snack bar messages of the window: the one on show, then those queued.
inline QStringList snacks(QWidget *window)
{
    QStringList texts;
    if (SnackBarHost *host = SnackBar::existingHost(window)) {
        if (host->isShowing())
            texts << host->currentText();
        texts << host->pendingTexts();
    }
    return texts;
}

// Every row of a table as the view shows it (display texts, view order).
inline QList<QStringList> rows(QTableView *view)
{
    QList<QStringList> out;
    if (!view || !view->model())
        return out;
    const QAbstractItemModel *model = view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data(Qt::DisplayRole).toString();
        out << cells;
    }
    return out;
}

// The header texts of a table.
inline QStringList headers(QTableView *view)
{
    QStringList out;
    if (!view || !view->model())
        return out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        out << view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

// Clicks a cell of a table (scrolled into view first).
inline void clickCell(QTableView *view, int row, int column)
{
    QVERIFY(view && view->model());
    const QModelIndex index = view->model()->index(row, column);
    QVERIFY(index.isValid());
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

} // namespace WorkflowUser

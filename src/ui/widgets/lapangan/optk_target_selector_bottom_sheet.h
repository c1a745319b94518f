#pragma once

#include "models/opt_target_model.h"
#include "ui/widgets/common/bottom_sheet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class QPushButton;
class QLabel;
class QStackedWidget;
class OPTKTargetListModel;

// The target pest selector: a sheet over the window, 85 % of its height,
// with a search field, the list of target pests (name, "Golongan: …", a
// check box) sorted by name, "Reset", and "Selesai ({count} Terpilih)".
//
// The form holds names; the sheet ticks ids. On opening each given name
// ticks the first target of that name. "Selesai" hands the names of the
// ticked targets, in the order of `allTargets`, to `onChanged` and closes;
// any other way of closing changes nothing.
//
// Object names: "optkSelectorSheet", "optkSearchField", "optkSearchClear",
// "optkList", "optkEmpty", "optkResetButton", "optkDoneButton".
class OPTKTargetSelectorBottomSheet : public BottomSheet
{
    Q_OBJECT
public:
    OPTKTargetSelectorBottomSheet(QWidget *anyWidgetInWindow, QList<OPTTargetModel> allTargets,
                                  const QStringList &selectedNames, std::function<void(const QStringList &)> onChanged);

    // Opens a selector and awaits it; the names when "Selesai" closed it.
    static QCoro::Task<std::optional<QStringList>> present(QWidget *anyWidgetInWindow, QList<OPTTargetModel> allTargets,
                                                           QStringList selectedNames);

    QStringList selectedIds() const { return m_selectedIds; }
    QString searchQuery() const { return m_searchQuery; }
    // The targets the list shows now, in the order shown.
    QList<OPTTargetModel> shownTargets() const;

    void setSearchQuery(const QString &query);
    void toggle(const QString &id);
    void reset();
    // "Selesai".
    void confirm();

    QLineEdit *searchField() const { return m_search; }
    QPushButton *doneButton() const { return m_done; }
    QListView *listView() const { return m_list; }

    // The texts of the done button for `count` ticked targets.
    static QString doneText(int count);

protected:
    QRect panelRect(const QRect &area, qreal progress) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshList();
    void refreshCount();

    QList<OPTTargetModel> m_all;
    QStringList m_selectedIds;
    QString m_searchQuery;
    std::function<void(const QStringList &)> m_onChanged;

    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    OPTKTargetListModel *m_model = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QPushButton *m_done = nullptr;
};

#pragma once

#include <QStringList>
#include <QWidget>

class FlowLayout;
class QLabel;

// "OPTK Target": one chip per target pest name, wrapped over lines, or the
// grey italic "No OPT targets selected"; a divider under it.
//
// Object names: "optTargetsTitle", "optTargetChip" (each chip),
// "optTargetsEmpty".
class OptTargetsSectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OptTargetsSectionWidget(const QStringList &names = {}, QWidget *parent = nullptr);

    void setNames(const QStringList &names);
    QStringList names() const { return m_names; }

private:
    QStringList m_names;
    QWidget *m_chips;
    FlowLayout *m_flow;
    QLabel *m_empty;
};

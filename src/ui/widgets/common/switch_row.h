#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QVariantAnimation;

// An on/off switch: a rounded track with a sliding knob, in the brand
// colour when on. Checkable; toggled(bool) tells about changes.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QVariantAnimation *m_animation = nullptr;
    qreal m_position = 0; // 0 off … 1 on
    bool m_hover = false;
};

// A line with a title, an optional subtitle under it and a switch at the
// right end. Clicking anywhere on the line toggles the switch.
// Child object names: "switchTitle", "switchSubtitle", "switch".
class SwitchRow : public QWidget
{
    Q_OBJECT
public:
    explicit SwitchRow(const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    ToggleSwitch *toggle() const { return m_switch; }
    QString title() const;
    void setSubtitle(const QString &subtitle);

Q_SIGNALS:
    void toggled(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    ToggleSwitch *m_switch = nullptr;
};

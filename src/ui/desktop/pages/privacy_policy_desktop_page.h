#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

// "Privacy Policy": the privacy policy of the system. Static; holds no state.
class PrivacyPolicyDesktopPage : public QWidget
{
    Q_OBJECT
public:
    explicit PrivacyPolicyDesktopPage(QWidget *parent = nullptr);

    // The sections in order: title and body.
    static const QList<QPair<QString, QString>> &sections();
};

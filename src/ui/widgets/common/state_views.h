#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The loading and failure views of a page or screen that loads a list, for
// a stack beside its content. Object names follow one prefix:
// "{prefix}Loading", "{prefix}Error", "{prefix}ErrorText", "{prefix}Retry".
namespace StateViews
{

// A centred spinner.
QWidget *loading(const QString &prefix, QWidget *parent);

struct ErrorView {
    QWidget *widget = nullptr;
    QLabel *text = nullptr;       // the failure, set by the owner
    QPushButton *retry = nullptr; // "Coba Lagi"; the owner connects it
};
// An error icon, the failure's text and "Coba Lagi", centred.
ErrorView error(const QString &prefix, QWidget *parent);

} // namespace StateViews

#pragma once

#include <QWidget>

// Stands in for a page or screen that this build does not have yet: the page
// frame with the page's title and a clear "Coming soon" notice. Pushed as a
// screen it offers "Kembali", which closes it.
//
// Object names: "comingSoonPage", "comingSoonTitle", "comingSoonBack".
class ComingSoonDesktopPage : public QWidget
{
    Q_OBJECT
public:
    explicit ComingSoonDesktopPage(const QString &title, bool offerBack = false, QWidget *parent = nullptr);
};

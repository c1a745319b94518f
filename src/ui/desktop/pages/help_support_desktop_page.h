#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

// "Help & Support": the people who develop the system. Static; holds no
// state.
class HelpSupportDesktopPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TileWidth = 200;

    explicit HelpSupportDesktopPage(QWidget *parent = nullptr);

    // The ten entries, each a map with `name`, `role`, `desc` and `image` (a
    // resource path under ":/assets/images/", or empty for none).
    static const QList<QVariantMap> &members();

    // One member tile (object name "memberTile"): a round portrait
    // ("memberPortrait", property `placeholder` true when it shows the person
    // icon), then "memberName", "memberRole" and "memberDesc" (at most two
    // lines, cut with an ellipsis; the whole text is its tooltip).
    static QWidget *buildMemberTile(const QVariantMap &member, QWidget *parent = nullptr);
};

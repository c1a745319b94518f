#pragma once

#include "data/models/aggregated_uji_lab_model.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class DesktopPageScaffold;
class QLabel;
class QPushButton;
class QStackedWidget;
class TileMapView;
class UjiLabProvider;

// The lab results of one sampled site, shown in the slide panel that a
// click on its pin opens: a count line, then one row per target pest with
// its category badge, name, category and verification status.
//
// Object names: "mapRecordPanel", "panelCount", "panelEmpty", "panelRow"
// (one per target, each with "rowBadge", "rowTitle", "rowGolongan" and, when
// the result has a status, "rowStatus").
class MapRecordPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MapRecordPanel(const AggregatedUjiLabModel &point, QWidget *parent = nullptr);

    // The badge colour of one target: its category's colour when the
    // result's status is "verified" in any letter case, else dark grey.
    static QColor badgeColor(const OptTargetWithLab &target);
    // The status line's colour: green only for exactly "verified".
    static QColor statusColor(const QString &status);
};

// "Peta Sebar": every sampled site on a tile map, one pin per site in the
// colour of its most serious verified finding; filter chips narrow the map
// to one category; a click on a pin opens the site's lab results.
//
// Reads UjiLabProvider::mapData() and redraws on every change of the
// provider; starts UjiLabProvider::fetchMapData() one turn after it first
// shows. While the provider loads: a spinner; after a failure: "Error Peta:
// {error}" with "Refresh Peta".
//
// Object names: "petaSebarPage", "chip_{category}" (checkable buttons),
// "mapLoading", "mapError", "mapErrorText", "mapRefreshErrorButton",
// "mapArea", "tileMap", "mapFocusButton", "mapRefreshButton".
class PetaSebarDesktopPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr double InitialLatitude = -2.5489;
    static constexpr double InitialLongitude = 118.0149;
    static constexpr double InitialZoom = 4.8;
    static constexpr double FocusZoom = 12;
    static constexpr int PanelWidth = 480;
    static constexpr QRgb UnverifiedColor = 0xFF424242;

    explicit PetaSebarDesktopPage(QWidget *parent = nullptr);

    // "Semua", "A1", "A2 dalam daerah sebar", "A2 luar daerah sebar", "OPT".
    static const QStringList &categories();
    // Colour and priority of a category text; grey and 0 for any other.
    static QColor categoryColor(const QString &category);
    static int categoryPriority(const QString &category);

    // The pin colour of a site.
    static QColor _getMarkerColorByPriority(const AggregatedUjiLabModel &point);
    // The points the selected chip lets through, in their order.
    QList<AggregatedUjiLabModel> _getFilteredData(const QList<AggregatedUjiLabModel> &points) const;
    static QList<AggregatedUjiLabModel> filterByCategory(const QList<AggregatedUjiLabModel> &points,
                                                         const QString &category);

    QString selectedCategory() const { return m_selectedCategory; }
    // What a click on the chip of `category` does.
    void selectCategory(const QString &category);

    // Opens the slide panel of a site.
    void _showRecordInfo(const AggregatedUjiLabModel &point);
    // The focus button: to the first shown site at FocusZoom, when there is one.
    void _focusFirst();

    TileMapView *map() const { return m_map; }
    // The sites the map shows now, in pin order.
    const QList<AggregatedUjiLabModel> &shownPoints() const { return m_shown; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildChips();
    QWidget *buildMapArea();
    void refresh();
    void applyFilter();
    void styleChips();
    void placeMapButtons();
    void fetch();

    QPointer<UjiLabProvider> m_ujiLab;
    QString m_selectedCategory = QStringLiteral("Semua");
    QList<AggregatedUjiLabModel> m_shown;
    bool m_started = false;

    DesktopPageScaffold *m_scaffold = nullptr;
    QList<QPushButton *> m_chips;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_mapArea = nullptr;
    TileMapView *m_map = nullptr;
    QWidget *m_mapButtons = nullptr;
};

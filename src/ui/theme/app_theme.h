#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

// The colours of one theme (light or dark). Every widget of the application
// takes its look from the palette and the style sheet built from these.
struct ThemeData {
    bool dark = false;
    QColor seed;
    QColor primary;
    QColor secondary;
    QColor surface; // page background
    QColor error;
    QColor appBarBackground;
    QColor appBarForeground;
    QColor buttonBackground; // filled buttons
    QColor buttonForeground;
    QColor card;
    QColor inputFill;
    QColor inputBorder;
    QColor inputFocusedBorder;
    QColor inputLabel;
    QColor textPrimary;
    QColor textSecondary;

    QPalette palette() const;
    QString styleSheet() const;
};

// The palette and component styles of the application.
//
// MyApp installs lightTheme() once at start (apply()); the dark theme is
// defined but never installed, whatever the desktop's colour preference.
//
// Widgets choose a component style with a dynamic property instead of their
// own style sheet, so that every screen looks the same:
//
//   QPushButton           filled, brand colour (default)
//     variant="outlined"  brand-coloured outline
//     variant="text"      flat, brand-coloured text
//     variant="danger"    filled red
//     variant="dangerText" flat, red text
//     chip="true"         rounded, checkable chip (see ChipRow)
//   QToolButton variant="icon"      round flat icon button
//   QFrame card="true"              white card, rounded, light border
//   QFrame appBar="true"            brand-coloured bar; its labels are white
//   QFrame errorBox="true"          light red box with red border
//   QLabel role="title" | "subtitle" | "sectionTitle" | "caption" | "fieldLabel" | "fieldError"
//          | "errorText" | "emptyText"
//   QLineEdit/QComboBox/... invalid="true"   red border (set by LabeledTextField)
//
// After changing such a property at run time call AppTheme::repolish(widget).
class AppTheme
{
public:
    // Colours that screens use directly, beside the theme.
    static constexpr QRgb Primary = 0xFF003B46;
    static constexpr QRgb PrimaryDark = 0xFF07575B; // borders, hover, labels
    static constexpr QRgb Secondary = 0xFF66A5AD;
    static constexpr QRgb PageBackground = 0xFFF0F7F9;
    static constexpr QRgb Divider = 0xFFEEEEEE; // light grey lines
    static constexpr QRgb Error = 0xFFD32F2F;   // destructive actions and failures
    static constexpr QRgb ErrorBackground = 0xFFFDECEA;
    static constexpr QRgb Success = 0xFF2E7D32;
    static constexpr QRgb Warning = 0xFFEF6C00;
    static constexpr QRgb Info = 0xFF323232; // neutral snack bars
    static constexpr QRgb TextPrimary = 0xFF1B1B1B;
    static constexpr QRgb TextSecondary = 0xFF424242;
    static constexpr QRgb Hint = 0xFF757575;
    static constexpr QRgb White = 0xFFFFFFFF;

    // The primary colour as a light tint (selected items, table headings).
    static QColor primaryTint(int alpha = 26) { return QColor(0, 59, 70, alpha); }
    static QColor color(QRgb argb) { return QColor::fromRgba(argb); }
    // "#rrggbb" (or "rgba(...)" with alpha) for use inside style sheets.
    static QString css(const QColor &color);

    // Built on each call.
    static ThemeData lightTheme();
    static ThemeData darkTheme();

    static constexpr int ThemeChangeDurationMs = 200;

    // Fusion style, palette and style sheet of `theme` on the whole application.
    static void apply(QApplication &app, const ThemeData &theme = lightTheme());
    // The theme last applied (light until apply() is called).
    static const ThemeData &current();

    // Re-evaluates the style sheet of `widget` after a dynamic property changed.
    static void repolish(QWidget *widget);

private:
    static ThemeData &currentStorage();
};

/*
 * Defines the light and dark ThemeData values and turns either one into a QPalette and an
 * application style sheet. apply sets the Fusion style, the palette and the sheet on the
 * application, then stores the theme; current returns it from then on, and before any apply it
 * returns the light theme. The sheet reacts to dynamic properties such as role, variant, card or
 * invalid, so a widget opts into a look by setting one. After such a property changes on a shown
 * widget, repolish makes the sheet read it again.
 */
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace
{

// Takes the colour by value, so the caller's colour stays as it was.
QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

} // namespace

// Turns a colour into style-sheet text: opaque colours as #rrggbb, others as rgba with alpha from
// 0 to 255. For example, white at alpha 153 gives "rgba(255,255,255,153)".
QString AppTheme::css(const QColor &color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// Every field is set explicitly, so neither theme depends on ThemeData's defaults.
ThemeData AppTheme::lightTheme()
{
    ThemeData t;
    t.dark = false;
    t.seed = color(0xFF003B46);
    t.primary = color(0xFF003B46);
    t.secondary = color(0xFF66A5AD);
    t.surface = color(0xFFF0F7F9);
    t.error = color(0xFFD32F2F);
    t.appBarBackground = color(0xFF003B46);
    t.appBarForeground = Qt::white;
    t.buttonBackground = color(0xFF003B46);
    t.buttonForeground = Qt::white;
    t.card = Qt::white;
    t.inputFill = color(0xFFF0F7F9);
    t.inputBorder = color(0xFF07575B);
    t.inputFocusedBorder = color(0xFF003B46);
    t.inputLabel = color(0xFF07575B);
    t.textPrimary = color(0xFF1B1B1B);
    t.textSecondary = color(0xFF424242);
    return t;
}

ThemeData AppTheme::darkTheme()
{
    ThemeData t;
    t.dark = true;
    t.seed = color(0xFF003B46);
    t.primary = color(0xFF07575B);
    t.secondary = color(0xFF66A5AD);
    t.surface = color(0xFF1A1F1A);
    t.error = color(0xFFD32F2F);
    t.appBarBackground = color(0xFF003B46);
    t.appBarForeground = Qt::white;
    t.buttonBackground = color(0xFF07575B);
    t.buttonForeground = Qt::white;
    t.card = color(0xFF2A3428);
    t.inputFill = color(0xFF2A3428);
    t.inputBorder = color(0xFF07575B);
    t.inputFocusedBorder = color(0xFF66A5AD);
    t.inputLabel = color(0xFF66A5AD);
    t.textPrimary = Qt::white;
    t.textSecondary = withAlpha(Qt::white, 153); // 60 %
    return t;
}

// Maps the theme's roles onto palette roles; colours the style sheet leaves unset fall back to
// these. Base and Button take the card colour, and Window takes the surface.
QPalette ThemeData::palette() const
{
    QPalette p;
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, textPrimary);
    p.setColor(QPalette::Base, card);
    // In dark mode the extra shades derive from the surface, where lighter(130) means 30 %
    // brighter; in light mode they are fixed greys.
    p.setColor(QPalette::AlternateBase, dark ? surface.lighter(130) : QColor(0xF7, 0xFA, 0xFB));
    p.setColor(QPalette::Text, textPrimary);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, dark ? Qt::white : primary);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Links use the secondary colour in dark mode and the input border colour in light mode, for
    // visited and unvisited links alike.
    p.setColor(QPalette::Link, dark ? secondary : inputBorder);
    p.setColor(QPalette::LinkVisited, dark ? secondary : inputBorder);
    p.setColor(QPalette::ToolTipBase, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, dark ? withAlpha(Qt::white, 110) : AppTheme::color(AppTheme::Hint));
    p.setColor(QPalette::Light, dark ? surface.lighter(150) : Qt::white);
    p.setColor(QPalette::Midlight, dark ? surface.lighter(130) : QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Mid, dark ? surface.lighter(110) : QColor(0xBD, 0xBD, 0xBD));
    p.setColor(QPalette::Dark, dark ? surface.darker(120) : QColor(0x9E, 0x9E, 0x9E));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 90));
    // Only the three text roles get a disabled colour; the other roles use the same colour in
    // every group.
    const QColor disabledText = dark ? withAlpha(Qt::white, 97) : QColor(0x9E, 0x9E, 0x9E);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    // The Inactive group keeps the active selection colours, so a selection does not fade when the
    // window loses focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight, primary);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    return p;
}

// Builds the sheet as one template with %NAME% placeholders and fills each placeholder from the
// theme, so light and dark differ only in the values, not in the rules.
QString ThemeData::styleSheet() const
{
    using A = AppTheme;
    const QString primaryC = A::css(primary);
    const QString buttonBg = A::css(buttonBackground);
    const QString buttonFg = A::css(buttonForeground);
    // Hover and pressed shades are derived from the button colour in dark mode and are fixed
    // colours in light mode.
    const QString buttonHover = A::css(dark ? buttonBackground.lighter(120) : QColor(0xFF07575B));
    const QString buttonPressed = A::css(dark ? buttonBackground.darker(120) : QColor(0xFF002A32));
    // Disabled buttons reuse the button colour at alpha 97 of 255, about 38 %.
    const QString buttonDisabled = A::css(withAlpha(buttonBackground, 97));
    const QString accentText = A::css(dark ? secondary : primary);
    const QString text = A::css(textPrimary);
    const QString text2 = A::css(textSecondary);
    const QString cardC = A::css(card);
    const QString surfaceC = A::css(surface);
    const QString line = A::css(dark ? QColor(0x3A, 0x44, 0x38) : QColor(0xEE, 0xEE, 0xEE));
    const QString strongLine = A::css(dark ? QColor(0x4A, 0x55, 0x48) : QColor(0xE0, 0xE0, 0xE0));
    const QString fill = A::css(inputFill);
    const QString border = A::css(inputBorder);
    const QString focus = A::css(inputFocusedBorder);
    const QString label = A::css(inputLabel);
    const QString err = A::css(error);
    // In light mode the error background comes from the integer constant
    // AppTheme::ErrorBackground, read as ARGB.
    const QString errBg = A::css(dark ? QColor(0x4A, 0x1F, 0x1F) : QColor::fromRgba(AppTheme::ErrorBackground));
    // Tints are a translucent secondary in dark mode and light primary tints in light mode. TINT
    // is used for hover; TINT_STRONG for pressed and selected states.
    const QString tint = A::css(dark ? withAlpha(secondary, 46) : AppTheme::primaryTint(26));
    const QString tintStrong = A::css(dark ? withAlpha(secondary, 70) : AppTheme::primaryTint(46));
    const QString appBarBg = A::css(appBarBackground);
    const QString appBarFg = A::css(appBarForeground);
    const QString disabledFill = A::css(dark ? surface.lighter(115) : QColor(0xF5, 0xF5, 0xF5));
    // The same value as the disabled text in palette(), so sheet-drawn and style-drawn disabled
    // text match.
    const QString disabledText = A::css(dark ? withAlpha(Qt::white, 97) : QColor(0x9E, 0x9E, 0x9E));

    // A raw string literal, so the CSS needs no escaping.
    QString s = QStringLiteral(R"(
QWidget { color: %TEXT%; }
QMainWindow, QDialog { background: %SURFACE%; }
QToolTip { background: #424242; color: white; border: none; padding: 4px 8px; border-radius: 4px; }

/* Text roles */
QLabel[role="title"] { font-size: 20px; font-weight: bold; color: %TEXT%; }
QLabel[role="subtitle"] { font-size: 13px; color: %TEXT2%; }
QLabel[role="sectionTitle"] { font-size: 15px; font-weight: bold; color: %ACCENT%; }
QLabel[role="caption"] { font-size: 12px; color: %TEXT2%; }
QLabel[role="fieldLabel"] { font-size: 13px; font-weight: 600; color: %LABEL%; }
QLabel[role="fieldError"] { font-size: 12px; color: %ERROR%; }
QLabel[role="errorText"] { color: %ERROR%; }
QLabel[role="emptyText"] { font-size: 14px; color: %TEXT2%; }

/* Cards, bars and boxes */
QFrame[card="true"] { background: %CARD%; border: 1px solid %LINE%; border-radius: 12px; }
QFrame[card="true"] > QLabel { background: transparent; border: none; }
QFrame[appBar="true"] { background: %APPBAR_BG%; border: none; }
QFrame[appBar="true"] QLabel { color: %APPBAR_FG%; background: transparent; font-size: 18px; font-weight: bold; }
QFrame[appBar="true"] QToolButton { color: %APPBAR_FG%; }
QFrame[errorBox="true"] { background: %ERR_BG%; border: 1px solid %ERROR%; border-radius: 8px; }
QFrame[errorBox="true"] QLabel { color: %ERROR%; background: transparent; border: none; }
QFrame[divider="true"] { background: %LINE%; border: none; max-height: 1px; min-height: 1px; }

/* Buttons */
QPushButton {
    background: %BTN_BG%; color: %BTN_FG%; border: none; border-radius: 8px;
    padding: 9px 18px; font-weight: 600; min-height: 18px;
}
QPushButton:hover { background: %BTN_HOVER%; }
QPushButton:pressed { background: %BTN_PRESSED%; }
QPushButton:disabled { background: %BTN_DISABLED%; color: rgba(255,255,255,200); }
QPushButton:focus { outline: none; }
QPushButton[variant="outlined"] { background: transparent; color: %ACCENT%; border: 1px solid %ACCENT%; }
QPushButton[variant="outlined"]:hover { background: %TINT%; }
QPushButton[variant="outlined"]:disabled { color: %DISABLED_TEXT%; border-color: %DISABLED_TEXT%; }
QPushButton[variant="text"] { background: transparent; color: %ACCENT%; padding: 8px 12px; }
QPushButton[variant="text"]:hover { background: %TINT%; }
QPushButton[variant="text"]:disabled { color: %DISABLED_TEXT%; }
QPushButton[variant="danger"] { background: %ERROR%; color: white; }
QPushButton[variant="danger"]:hover { background: #B71C1C; }
QPushButton[variant="dangerText"] { background: transparent; color: %ERROR%; padding: 8px 12px; }
QPushButton[variant="dangerText"]:hover { background: rgba(211,47,47,20); }
QPushButton[chip="true"] {
    background: %CARD%; color: %ACCENT%; border: 1px solid %STRONG_LINE%; border-radius: 13px;
    padding: 6px 14px; font-weight: normal; min-height: 16px;
}
QPushButton[chip="true"]:hover { background: %TINT%; }
QPushButton[chip="true"]:checked { background: %PRIMARY%; color: white; border-color: %PRIMARY%; }
QPushButton[chip="true"]:disabled { color: %DISABLED_TEXT%; }

QToolButton { background: transparent; border: none; border-radius: 6px; padding: 4px; color: %ACCENT%; }
QToolButton:hover { background: %TINT%; }
QToolButton:pressed { background: %TINT_STRONG%; }
QToolButton[variant="icon"] { border-radius: 16px; padding: 6px; }

/* Input fields */
QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit {
    background: %FILL%; color: %TEXT%; border: 1px solid %BORDER%; border-radius: 8px;
    padding: 8px 10px; selection-background-color: %PRIMARY%; selection-color: white;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus {
    border: 2px solid %FOCUS%; padding: 7px 9px;
}
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled,
QDateEdit:disabled { background: %DISABLED_FILL%; color: %DISABLED_TEXT%; border-color: %STRONG_LINE%; }
QLineEdit[invalid="true"], QTextEdit[invalid="true"], QPlainTextEdit[invalid="true"], QComboBox[invalid="true"],
QSpinBox[invalid="true"], QDoubleSpinBox[invalid="true"], QDateEdit[invalid="true"] { border: 1px solid %ERROR%; }
QLineEdit[invalid="true"]:focus, QComboBox[invalid="true"]:focus { border: 2px solid %ERROR%; }
QLineEdit[readOnly="true"] { background: %DISABLED_FILL%; }

QComboBox {
    background: %FILL%; color: %TEXT%; border: 1px solid %BORDER%; border-radius: 8px;
    padding: 8px 10px; min-height: 18px;
}
QComboBox:focus { border: 2px solid %FOCUS%; padding: 7px 9px; }
QComboBox:disabled { background: %DISABLED_FILL%; color: %DISABLED_TEXT%; border-color: %STRONG_LINE%; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 24px; border: none; }
QComboBox::down-arrow { image: url(:/assets/images/icons/chevron_down.svg); width: 14px; height: 14px; }
QComboBox::down-arrow:disabled { image: url(:/assets/images/icons/chevron_down_disabled.svg); }
QComboBox QAbstractItemView {
    background: %CARD%; color: %TEXT%; border: 1px solid %STRONG_LINE%; outline: none;
    selection-background-color: %TINT_STRONG%; selection-color: %TEXT%;
}

QCheckBox, QRadioButton { spacing: 8px; background: transparent; }

/* Lists and tables */
QAbstractItemView {
    background: %CARD%; alternate-background-color: %SURFACE%; border: 1px solid %LINE%;
    selection-background-color: %TINT_STRONG%; selection-color: %TEXT%; outline: none;
}
QTableView { gridline-color: %LINE%; }
QHeaderView { background: transparent; border: none; }
QHeaderView::section {
    background: %TINT%; color: %ACCENT%; font-weight: bold; border: none;
    border-bottom: 1px solid %LINE%; padding: 8px 10px;
}

/* Scroll areas and bars */
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: rgba(0,0,0,60); border-radius: 4px; min-height: 30px; margin: 1px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:horizontal { background: rgba(0,0,0,60); border-radius: 4px; min-width: 30px; margin: 1px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

/* Tabs, menus, progress */
QTabWidget::pane { border: none; }
QTabBar::tab { background: transparent; color: %TEXT2%; padding: 10px 18px; border: none; border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: %ACCENT%; border-bottom: 2px solid %ACCENT%; font-weight: bold; }
QTabBar::tab:hover { background: %TINT%; }
QMenu { background: %CARD%; border: 1px solid %STRONG_LINE%; padding: 4px; }
QMenu::item { padding: 6px 24px 6px 12px; border-radius: 4px; }
QMenu::item:selected { background: %TINT_STRONG%; color: %TEXT%; }
QProgressBar { background: %TINT%; border: none; border-radius: 3px; text-align: center; max-height: 6px; }
QProgressBar::chunk { background: %PRIMARY%; border-radius: 3px; }
QGroupBox { border: 1px solid %LINE%; border-radius: 8px; margin-top: 14px; padding-top: 8px; }
QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 4px; color: %ACCENT%; font-weight: bold; }
)");
    // Each placeholder is closed by % on both sides, so none occurs inside another (%TEXT% is not
    // part of %TEXT2%), and the order of replacement does not matter. A placeholder with no entry
    // here stays in the sheet as written.
    const std::pair<const char *, QString> values[] = {
        {"%TEXT%", text},
        {"%TEXT2%", text2},
        {"%SURFACE%", surfaceC},
        {"%ACCENT%", accentText},
        {"%LABEL%", label},
        {"%ERROR%", err},
        {"%ERR_BG%", errBg},
        {"%CARD%", cardC},
        {"%LINE%", line},
        {"%STRONG_LINE%", strongLine},
        {"%APPBAR_BG%", appBarBg},
        {"%APPBAR_FG%", appBarFg},
        {"%BTN_BG%", buttonBg},
        {"%BTN_FG%", buttonFg},
        {"%BTN_HOVER%", buttonHover},
        {"%BTN_PRESSED%", buttonPressed},
        {"%BTN_DISABLED%", buttonDisabled},
        {"%TINT_STRONG%", tintStrong},
        {"%TINT%", tint},
        {"%PRIMARY%", primaryC},
        {"%FILL%", fill},
        {"%BORDER%", border},
        {"%FOCUS%", focus},
        {"%DISABLED_FILL%", disabledFill},
        {"%DISABLED_TEXT%", disabledText},
    };
    // Replaces every occurrence of each key in turn, so a placeholder may appear any number of
    // times in the template.
    for (const auto &[key, value] : values)
        s.replace(QLatin1String(key), value);
    return s;
}

// A function-local static, created from lightTheme on first use, so current works before apply.
// apply writes through this reference.
ThemeData &AppTheme::currentStorage()
{
    static ThemeData theme = lightTheme();
    return theme;
}

// A read-only view for callers; only apply changes the stored theme.
const ThemeData &AppTheme::current()
{
    return currentStorage();
}

void AppTheme::apply(QApplication &app, const ThemeData &theme)
{
    // Registers the compiled assets resource, so the :/assets URLs in the sheet resolve.
    Q_INIT_RESOURCE(assets);
    // If the Fusion style cannot be created, the current style stays.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(theme.palette());
    // The sheet applies to every widget; a widget's own sheet adds to it and wins where the two
    // conflict.
    app.setStyleSheet(theme.styleSheet());
    // Stored last, so current still returns the previous theme while the palette and sheet are
    // being set.
    currentStorage() = theme;
}

// Style sheets match property selectors when a widget is polished, so changing variant or invalid
// on a shown widget has no visible effect until unpolish and polish run. A null widget is ignored.
void AppTheme::repolish(QWidget *widget)
{
    if (!widget)
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

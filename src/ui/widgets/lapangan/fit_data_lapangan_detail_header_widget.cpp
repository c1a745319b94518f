/*
 * Paints a themed band with rounded lower corners and lays the record's sample code and
 * coordinates over it as selectable white labels. The constructor builds the labels and fills them
 * through setRecord. setRecord can be called again later to show another record without rebuilding
 * anything.
 */
#include "ui/widgets/lapangan/fit_data_lapangan_detail_header_widget.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FitDataLapanganDetailHeaderWidget::FitDataLapanganDetailHeaderWidget(const FitDataLapanganModel &record,
                                                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detailHeader"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(8);
    m_kode = new PlainLabel(this);
    m_kode->setObjectName(QStringLiteral("detailHeaderKode"));
    m_kode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The labels use a transparent background so the painted band shows through behind them.
    m_kode->setStyleSheet(QStringLiteral("color: white; font-size: 24px; font-weight: 700; background: transparent;"));
    column->addWidget(m_kode);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *pin = new PlainLabel(this);
    pin->setPixmap(DesktopIcons::pixmap(QStringLiteral("location"), QColor(255, 255, 255, 200), 16));
    pin->setStyleSheet(QStringLiteral("background: transparent;"));
    row->addWidget(pin);
    m_coordinates = new PlainLabel(this);
    m_coordinates->setObjectName(QStringLiteral("detailHeaderCoordinates"));
    m_coordinates->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_coordinates->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,0.85); font-size: 13px; background: transparent;"));
    row->addWidget(m_coordinates, 1);
    column->addLayout(row);
    setRecord(record);
}

QString FitDataLapanganDetailHeaderWidget::coordinatesText(double latitude, double longitude)
{
    // Fixed notation with 14 decimals keeps trailing zeros: a latitude of -6.9 is shown as
    // "-6.90000000000000".
    return QStringLiteral("%1, %2").arg(QString::number(latitude, 'f', 14), QString::number(longitude, 'f', 14));
}

void FitDataLapanganDetailHeaderWidget::setRecord(const FitDataLapanganModel &record)
{
    m_kode->setText(record.kodeSampelLapangan);
    m_coordinates->setText(coordinatesText(record.latitude, record.longitude));
}

// The path runs straight along the top, then down each side to 24 pixels above the bottom. Each
// lower corner is a quadratic curve that uses the corner point as its control point. The radius
// matches the 24-pixel bottom margin of the layout. The whole path is filled on every paint,
// whatever area the event asks for.
void FitDataLapanganDetailHeaderWidget::paintEvent(QPaintEvent *)
{
    // The band with rounded lower corners.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = 24;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - radius);
    path.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
    path.lineTo(r.left() + radius, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radius));
    path.closeSubpath();
    painter.fillPath(path, AppTheme::color(AppTheme::Primary));
}

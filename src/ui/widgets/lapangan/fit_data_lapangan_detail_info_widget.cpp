/*
 * Shows a titled column of rows, each with an icon, a small label and a selectable value.
 * setRecord removes all rows and builds them again from the record. The four area names are shown
 * as stored, then come a divider and three names resolved by nameOrLookup with the lookup
 * functions given at construction.
 */
#include "ui/widgets/lapangan/fit_data_lapangan_detail_info_widget.h"

#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FitDataLapanganDetailInfoWidget::FitDataLapanganDetailInfoWidget(const FitDataLapanganModel &record,
                                                                 PdfNameLookup names, QWidget *parent)
    : QWidget(parent), m_names(std::move(names))
{
    setObjectName(QStringLiteral("detailInfo"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new PlainLabel(QStringLiteral("General Information"), this);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: %1;")
                             .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    column->addWidget(title);
    auto *rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    column->addWidget(rows);
    setRecord(record);
}

// Picks a name in order: the record's own name if it is not empty, else a non-empty result of the
// lookup for a non-empty id, else "N/A". An empty own name with a lookup that returns an empty
// string also gives "N/A".
QString
FitDataLapanganDetailInfoWidget::nameOrLookup(const QString &own, const QString &id,
                                              const std::function<std::optional<QString>(const QString &)> &lookup)
{
    if (!own.isEmpty())
        return own;
    if (lookup && !id.isEmpty()) {
        if (const auto found = lookup(id); found && !found->isEmpty())
            return *found;
    }
    return QStringLiteral("N/A");
}

void FitDataLapanganDetailInfoWidget::addRow(const QString &icon, const QString &label, const QString &value)
{
    // The row is created without a parent. Adding it to m_rows reparents it to the rows widget.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *mark = new PlainLabel(row);
    mark->setPixmap(DesktopIcons::pixmap(icon, AppTheme::color(AppTheme::PrimaryDark), 20));
    mark->setFixedWidth(24);
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *small = new PlainLabel(label, row);
    small->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    auto *big = new PlainLabel(value, row);
    // The object name is the label with its spaces removed: "Bagian Sampel" gives
    // "infoValue_BagianSampel".
    big->setObjectName(QStringLiteral("infoValue_") + QString(label).remove(QLatin1Char(' ')));
    big->setWordWrap(true);
    big->setTextInteractionFlags(Qt::TextSelectableByMouse);
    big->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: %1;")
                           .arg(AppTheme::css(AppTheme::color(AppTheme::TextPrimary))));
    texts->addWidget(small);
    texts->addWidget(big);
    layout->addLayout(texts, 1);
    m_rows->addWidget(row);
}

void FitDataLapanganDetailInfoWidget::setRecord(const FitDataLapanganModel &record)
{
    // takeAt(0) empties the layout one item at a time. Deleting each widget removes the old rows
    // and the divider before the new ones are added.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString place = QStringLiteral("location");
    // Unlike the three rows below, the area names have no fallback, so an empty name shows as an
    // empty value.
    addRow(place, QStringLiteral("Provinsi"), record.namaProvinsi);
    addRow(place, QStringLiteral("Kabupaten"), record.namaKabupaten);
    addRow(place, QStringLiteral("Kecamatan"), record.namaKecamatan);
    addRow(place, QStringLiteral("Kelurahan"), record.namaKelurahan);
    m_rows->addWidget(DesktopLayout::divider());
    addRow(QStringLiteral("globe"), QStringLiteral("Ekosistem"),
           nameOrLookup(record.namaEkosistem, record.idEkosistem, m_names.ekosistem));
    addRow(QStringLiteral("tanaman"), QStringLiteral("Tanaman"),
           nameOrLookup(record.namaTanaman, record.idTanaman, m_names.tanaman));
    addRow(QStringLiteral("bagian_sampel"), QStringLiteral("Bagian Sampel"),
           nameOrLookup(record.namaBagianSampel, record.idBagianSampel, m_names.bagianSampel));
}

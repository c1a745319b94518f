#include "ui/screens/fit_data_lapangan_detail_route.h"

#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/app_card.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/lapangan/fit_data_lapangan_detail_photo_widget.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// The record just saved, with its photos: what the officer needs right
// after saving (taking the site's pictures) until the full record detail
// screen takes this place.
class SavedRecordScreen : public QWidget
{
public:
    explicit SavedRecordScreen(const FitDataLapanganModel &record)
    {
        setObjectName(QStringLiteral("savedRecordScreen"));
        auto *back = new QPushButton(QStringLiteral("Kembali"));
        back->setObjectName(QStringLiteral("savedRecordBack"));
        back->setProperty("variant", QStringLiteral("outlined"));
        connect(back, &QPushButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::of(this))
                navigator->pop();
        });
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *scaffold =
            new DesktopPageScaffold(QStringLiteral("Detail Sampel"), record.kodeSampelLapangan, {back}, nullptr, this);
        layout->addWidget(scaffold);

        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        auto *card = new AppCard(QStringLiteral("Data Sampel"), content);
        auto *form = new QFormLayout;
        form->setHorizontalSpacing(24);
        auto add = [&](const QString &label, const QString &value) {
            auto *v = new QLabel(value.isEmpty() ? QStringLiteral("-") : value, card);
            v->setWordWrap(true);
            v->setStyleSheet(QStringLiteral("font-weight: 600;"));
            form->addRow(label, v);
        };
        add(QStringLiteral("Kode Sampel"), record.kodeSampelLapangan);
        add(QStringLiteral("Lokasi"),
            QStringLiteral("%1, %2").arg(record.latitude, 0, 'f', 6).arg(record.longitude, 0, 'f', 6));
        add(QStringLiteral("Wilayah"),
            QStringList{record.namaKelurahan, record.namaKecamatan, record.namaKabupaten, record.namaProvinsi}.join(
                QStringLiteral(", ")));
        add(QStringLiteral("Ekosistem"), record.namaEkosistem);
        add(QStringLiteral("Inang"), record.namaTanaman);
        add(QStringLiteral("Bagian disampel"), record.namaBagianSampel);
        card->contentLayout()->addLayout(form);
        column->addWidget(card);
        auto *photoCard = new AppCard(content);
        auto *photos = new FitDataLapanganDetailPhotoWidget(record, photoCard);
        photoCard->contentLayout()->addWidget(photos);
        column->addWidget(photoCard);
        column->addStretch(1);
        scaffold->setBody(DesktopLayout::centredScroll(content, 900, {24, 8, 24, 24}, scaffold->bodyParent()));
        QTimer::singleShot(0, photos, [photos] { photos->reload(); });
    }
};

} // namespace

QWidget *FitDataLapanganDetailRoute::build(const FitDataLapanganModel &record)
{
    QWidget *screen = new SavedRecordScreen(record);
    screen->setProperty("fitDataLapanganId", record.id);
    return screen;
}

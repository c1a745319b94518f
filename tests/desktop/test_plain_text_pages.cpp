// Server texts shown as text on every page that shows them. One record of
// every kind the pages show holds, in each text field, a text that Qt would
// read as HTML if a label, tooltip or item let it: a bold tag and an image
// of a file that does not exist, 4000 pixels wide (harmless to read, plain
// to see: a page that read it as rich text would show a bold "B" and a
// 4000-pixel gap instead of the tags). Each page and panel is opened on
// that data through the workspace; every label must be plain text, every
// field must be shown literally, and every tooltip that holds such a text
// must show it literally too. A screenshot of each is written at 1366 x 768.
#include "desktop_env.h"

#include "core/utils/settings.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "providers/fit_data_lapangan_provider.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/pages/peta_sebar_desktop_page.h"
#include "ui/desktop/widgets/desktop_cell_delegate.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/screens/fit_data_lapangan_detail_screen.h"
#include "ui/screens/lab/lab_detail_screen.h"
#include "ui/screens/lab/uji_lab_screen.h"
#include "ui/widgets/common/modal_overlay.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/tile_map_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>

#include <functional>

namespace
{

// The text a field holds: its tag, then markup.
QString hostile(const QString &tag)
{
    return QStringLiteral("%1 <b>B</b><img src=\"file:///nonexistent/%1.png\" width=4000>").arg(tag);
}

// What a tooltip shows: rich text is rendered, plain text is as it is.
QString shownToolTip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Every text a person can read in `root`: labels, buttons, fields, lists,
// and the display texts of every item view's model.
QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    // A label cut with an ellipsis has its whole text as its tooltip.
    for (QLabel *label : root->findChildren<QLabel *>())
        texts << label->text() << label->toolTip();
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        texts << button->text();
    for (QLineEdit *edit : root->findChildren<QLineEdit *>())
        texts << edit->text();
    for (QComboBox *box : root->findChildren<QComboBox *>())
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    for (QAbstractItemView *view : root->findChildren<QAbstractItemView *>()) {
        QAbstractItemModel *model = view->model();
        if (!model)
            continue;
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                texts << model->index(r, c).data(Qt::DisplayRole).toString();
    }
    return texts;
}

QStringList missingTags(QWidget *root, const QStringList &tags)
{
    const QString all = shownTexts(root).join(QLatin1Char('\n'));
    QStringList missing;
    for (const QString &tag : tags)
        if (!all.contains(hostile(tag)))
            missing << tag;
    return missing;
}

// Labels whose format is anything but plain text.
QStringList richLabels(QWidget *root)
{
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->textFormat() != Qt::PlainText)
            found << QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text().left(60));
    return found;
}

// Shows the tooltip of `widget` at `pos` as a person's pointer would.
QString toolTipShownAt(QWidget *widget, const QPoint &pos)
{
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Every shown tooltip holding a server text shows it literally; returns
// the ones that do not, and counts those it checked.
QStringList wrongToolTips(QWidget *root, int *checked)
{
    QStringList wrong;
    const QString markup = QStringLiteral("<img src=");
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->toolTip().contains(markup))
            continue;
        const QString shown = shownToolTip(toolTipShownAt(widget, widget->rect().center()));
        ++*checked;
        if (!shown.contains(widget->toolTip()))
            wrong << QStringLiteral("%1: %2").arg(widget->objectName(), shown.left(60));
    }
    for (QAbstractItemView *view : root->findChildren<QAbstractItemView *>()) {
        QAbstractItemModel *model = view->model();
        if (!model || !view->isVisible())
            continue;
        for (int r = 0; r < model->rowCount(); ++r) {
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                const QString tip = index.data(Qt::ToolTipRole).toString();
                const QRect rect = view->visualRect(index);
                // Only cells a pointer can reach (not hidden or scrolled away).
                if (!tip.contains(markup) || rect.isEmpty() || !view->viewport()->rect().contains(rect.center()) ||
                    view->indexAt(rect.center()) != index)
                    continue;
                const QString shown = shownToolTip(toolTipShownAt(view->viewport(), rect.center()));
                ++*checked;
                if (!shown.contains(tip))
                    wrong << QStringLiteral("%1 (%2,%3): %4").arg(view->objectName()).arg(r).arg(c).arg(shown.left(60));
            }
        }
    }
    QToolTip::hideText();
    return wrong;
}

DesktopDataTable *firstTable(QWidget *root)
{
    return root->findChild<DesktopDataTable *>();
}

// The source row of `table` showing the text of `tag`, or -1.
int rowShowing(DesktopDataTable *table, const QString &tag)
{
    if (!table || !table->sourceModel())
        return -1;
    QAbstractItemModel *model = table->sourceModel();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->index(r, c).data().toString().contains(hostile(tag)))
                return r;
    return -1;
}

} // namespace

class PlainTextPagesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    TestServer::Account m_pusat;
    TestServer::Account m_officer; // its name, unit and regional hold markup
    QString m_kode;

    void patchAsSuperuser(const QString &collection, const QString &id, const QJsonObject &body)
    {
        const TestServer::Reply reply =
            m_server->request("PATCH", QStringLiteral("/api/collections/%1/records/%2").arg(collection, id), body,
                              m_server->superuserToken());
        QVERIFY2(reply.status == 200, reply.body.constData());
    }

    // The checks of one shown page, panel or screen: `tags` shown
    // literally under `root`, no rich label and no tooltip read as rich text
    // in the whole window; a screenshot named after the data row.
    void checkWindow(DesktopEnv &env, QWidget *root, const QStringList &tags)
    {
        QWidget *window = env.app.get();
        // Each field of the record, literally.
        QStringList missing = tags;
        (void)QTest::qWaitFor(
            [&] {
                missing = missingTags(root, tags);
                return missing.isEmpty() && env.isIdle();
            },
            60000);
        QTest::qWait(300);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "_");
        QVERIFY(window->grab().save(DesktopEnv::screenshotPath(QStringLiteral("plain_text_%1.png").arg(name))));
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not shown literally: ") + missing.join(", ")));

        // No label anywhere in the window reads its text as rich text.
        const QStringList rich = richLabels(window);
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(QStringLiteral("; "))));
        // No label grew to the width of the image a rich text would show.
        for (QLabel *label : window->findChildren<QLabel *>())
            QVERIFY2(label->sizeHint().width() < 4000 || label->text().size() > 400, qPrintable(label->text()));

        // Tooltips holding a server text show it as it is.
        int checked = 0;
        const QStringList tips = wrongToolTips(window, &checked);
        QVERIFY2(tips.isEmpty(), qPrintable(tips.join(QStringLiteral("; "))));
        qInfo("%s: %d label(s), %d tooltip(s) with markup checked", QTest::currentDataTag(),
              int(window->findChildren<QLabel *>().size()), checked);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Schema only: the hostile records are the only ones the pages show.
        m_server = std::make_unique<TestServer>();
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        // The map draws its tiles from this server.
        Settings::set(Settings::TileServerUrl, m_server->url());

        const QString regional = m_server->createRegional(hostile(QStringLiteral("REG")));
        const QString upt = m_server->createUpt(hostile(QStringLiteral("UPT")), regional);
        m_pusat = m_server->createAccount(QStringLiteral("Pusat"));
        m_officer = m_server->createAccount(QStringLiteral("UPT"), upt, regional);
        patchAsSuperuser(QStringLiteral("users"), m_officer.id, {{QStringLiteral("name"), hostile("NAMA")}});

        auto make = [&](const QString &collection, const QJsonObject &body) {
            return m_server->createRecordAsSuperuser(collection, body).value(QStringLiteral("id")).toString();
        };
        const QString ekosistem = make(QStringLiteral("fit_ekosistem"), {{"name", hostile("EKO")}});
        const QString tanaman =
            make(QStringLiteral("fit_tanaman"),
                 {{"nama_umum", hostile("TAN")}, {"nama_ilmiah", hostile("ILM")}, {"status_asal", "lokal"}});
        const QString bagian = make(QStringLiteral("fit_bagian_sampel"), {{"name", hostile("BAG")}});
        const QString target =
            make(QStringLiteral("fit_opt_target"), {{"name", hostile("OPT")}, {"golongan", "Bakteri"}});
        m_kode = hostile(QStringLiteral("KODE"));
        const QString field = make(QStringLiteral("fit_data_lapangan"), {{"kode_sampel_lapangan", m_kode},
                                                                         {"latitude", -6.595},
                                                                         {"longitude", 106.8166},
                                                                         {"id_user", m_officer.id},
                                                                         {"id_upt", upt},
                                                                         {"id_regional", regional},
                                                                         {"id_provinsi", "32"},
                                                                         {"nama_provinsi", hostile("PROV")},
                                                                         {"id_kabupaten", "3201"},
                                                                         {"nama_kabupaten", hostile("KAB")},
                                                                         {"id_kecamatan", "320101"},
                                                                         {"nama_kecamatan", hostile("KEC")},
                                                                         {"id_kelurahan", "3201011001"},
                                                                         {"nama_kelurahan", hostile("KEL")},
                                                                         {"id_ekosistem", ekosistem},
                                                                         {"nama_ekosistem", hostile("EKO")},
                                                                         {"id_tanaman", tanaman},
                                                                         {"nama_tanaman", hostile("TAN")},
                                                                         {"id_bagian_sampel", bagian},
                                                                         {"nama_bagian_sampel", hostile("BAG")},
                                                                         {"suhu", 28.5}});
        make(QStringLiteral("fit_data_opt_target"), {{"id_data_lapangan", field}, {"id_opt_target", target}});
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        make(QStringLiteral("fit_data_laboratorium"), {{"id_user", m_officer.id},
                                                       {"id_upt", upt},
                                                       {"id_regional", regional},
                                                       {"id_data_lapangan", field},
                                                       {"id_opt_target", target},
                                                       {"tgl_periksa", now},
                                                       {"kode_lab", hostile("LAB")},
                                                       {"tipe_pengujian", "Mandiri"},
                                                       {"hasil_cek", true},
                                                       {"optk", true},
                                                       {"nama_optk", hostile("OPTK")},
                                                       {"status_verifikasi", "Verified"},
                                                       {"golongan_optk", "A1"},
                                                       {"metode_uji", hostile("MET")},
                                                       {"spesimen", hostile("SPE")},
                                                       {"keterangan", hostile("KET")}});
        make(QStringLiteral("fit_laporan_pemantauan"),
             {{"upt", upt}, {"tahun", "2026"}, {"link", "https://example.org/laporan.pdf"}});
    }

    void cleanupTestCase()
    {
        Settings::reset(Settings::TileServerUrl);
        sl.reset();
    }

    // One row per page (and the panel it opens on the record): the account
    // that looks, the page, how its panel opens, and the fields it must
    // show literally.
    void everyPageShowsServerTextAsText_data()
    {
        QTest::addColumn<QString>("viewer"); // "pusat" or "officer"
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("panel"); // how a record's panel opens; empty: no panel
        QTest::addColumn<QStringList>("tags");
        using R = DesktopMenuRoute;
        QTest::newRow("dashboard") << "pusat" << int(R::dashboard) << "" << QStringList{"OPTK"};
        QTest::newRow("my sampling") << "officer" << int(R::mySampling) << "" << QStringList{"KODE", "KAB"};
        QTest::newRow("my sampling, detail panel")
            << "officer" << int(R::mySampling) << "row" << QStringList{"KODE", "KAB", "KEL", "KEC", "OPT"};
        QTest::newRow("lab results") << "pusat" << int(R::dataHasilLab) << "" << QStringList{"KODE", "KAB", "OPT"};
        QTest::newRow("lab results, detail panel")
            << "pusat" << int(R::dataHasilLab) << "click" << QStringList{"KODE", "OPT", "OPTK", "LAB"};
        QTest::newRow("map, record panel") << "pusat" << int(R::petaSebar) << "pin" << QStringList{"KODE", "OPTK"};
        QTest::newRow("monitoring") << "pusat" << int(R::monitoringPusat) << "" << QStringList{"KODE", "OPT"};
        QTest::newRow("users") << "pusat" << int(R::users) << "" << QStringList{"NAMA"};
        QTest::newRow("users, user panel") << "pusat" << int(R::users) << "action" << QStringList{"NAMA"};
        QTest::newRow("profile") << "officer" << int(R::profile) << "" << QStringList{"NAMA", "UPT", "REG"};
        QTest::newRow("plants, detail panel") << "pusat" << int(R::tanaman) << "activate" << QStringList{"TAN", "ILM"};
        QTest::newRow("target pests, edit form") << "pusat" << int(R::optTarget) << "edit" << QStringList{"OPT"};
        QTest::newRow("sample parts, delete question")
            << "pusat" << int(R::bagianSampel) << "delete" << QStringList{"BAG"};
        QTest::newRow("monitoring reports") << "pusat" << int(R::laporanPemantauan) << "" << QStringList{"UPT"};
        QTest::newRow("notifications") << "pusat" << int(R::dashboard) << "bell" << QStringList{"KODE"};
    }
    void everyPageShowsServerTextAsText()
    {
        QFETCH(QString, viewer);
        QFETCH(int, route);
        QFETCH(QString, panel);
        QFETCH(QStringList, tags);

        // The field records of My Sampling, as the application registers them.
        std::unique_ptr<FitDataLapanganRepositoryRemote> repository;
        std::unique_ptr<FitDataLapanganProvider> records;
        const auto disposeRecords = qScopeGuard([&] {
            if (!records)
                return;
            (void)QTest::qWaitFor([&] { return !records->isLoading() && !records->isLoadingMore(); }, 60000);
            records->dispose();
        });
        DesktopEnv env(m_server->url(), viewer == QLatin1String("pusat") ? m_pusat : m_officer);
        repository = std::make_unique<FitDataLapanganRepositoryRemote>(*env.service, env.dir.path());
        records = std::make_unique<FitDataLapanganProvider>(*repository, *env.sync);
        sl.registerSingleton<FitDataLapanganRepository>(static_cast<FitDataLapanganRepository *>(repository.get()));
        sl.registerSingleton<FitDataLapanganProvider>(records.get());
        env.app = std::make_unique<MyApp>(new QWidget);
        QVERIFY(PlainToolTips::isInstalled());
        if (panel == QLatin1String("bell")) {
            NotificationModel n;
            n.id = QStringLiteral("hostile-1");
            n.userId = m_pusat.id;
            n.title = QStringLiteral("Hasil Lab Kritis: ") + m_kode;
            n.body = QStringLiteral("Hasil Lab %1 terdeteksi di luar wilayah.").arg(m_kode);
            n.type = NotificationType::labCritical;
            n.createdAt = QDateTime::currentDateTime();
            awaitTask(env.notifications->addNotification(n));
        }
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.waitForDashboardData());
        shell->_onRouteSelected(DesktopMenuRoute(route));
        QWidget *window = env.app.get();
        QWidget *page = shell->pageNavigator()->top();
        QVERIFY(page);

        // The page shows the record (the panels need its row).
        const QString rowTag = tags.isEmpty() ? QString() : tags.first();
        QWidget *root = window;
        if (panel == QLatin1String("pin")) {
            auto *map = qobject_cast<PetaSebarDesktopPage *>(page);
            QVERIFY(map);
            QVERIFY(QTest::qWaitFor([&] { return !map->shownPoints().isEmpty(); }, 60000));
            const auto &point = map->shownPoints().first();
            QCOMPARE(point.dataLapangan.kodeSampelLapangan, m_kode);
            const QPointF at = map->map()->screenPosition(point.dataLapangan.latitude, point.dataLapangan.longitude);
            QCOMPARE(map->map()->pinAt(at), 0);
            QTest::mouseClick(map->map(), Qt::LeftButton, {}, at.toPoint());
        } else if (panel == QLatin1String("bell")) {
            auto *bell = window->findChild<QAbstractButton *>(QStringLiteral("notificationBell"));
            QVERIFY(bell);
            bell->click();
        } else if (!panel.isEmpty()) {
            DesktopDataTable *table = nullptr;
            int row = -1;
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             table = firstTable(page);
                             row = rowShowing(table, rowTag);
                             return row >= 0;
                         },
                         60000),
                     "the page never showed the record");
            if (panel == QLatin1String("row")) {
                Q_EMIT table->rowClicked(row);
            } else if (panel != QLatin1String("click")) {
                auto *delegate = qobject_cast<DesktopCellDelegate *>(table->view()->itemDelegate());
                QVERIFY(delegate);
                if (panel == QLatin1String("activate"))
                    Q_EMIT delegate->rowActivated(row);
                else
                    Q_EMIT delegate->actionTriggered(row, panel == QLatin1String("action") ? QStringLiteral("detail")
                                                                                           : panel);
            } else {
                const QModelIndex cell = table->proxyModel()->mapFromSource(table->sourceModel()->index(row, 1));
                table->view()->scrollTo(cell);
                QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {},
                                  table->view()->visualRect(cell).center());
            }
        }
        if (!panel.isEmpty() && panel != QLatin1String("bell")) {
            QVERIFY2(QTest::qWaitFor([&] { return ModalOverlay::topmost(window) != nullptr; }, 10000),
                     "no panel opened");
            root = ModalOverlay::topmost(window);
            QTest::qWait(DesktopSlidePanel::AnimationMs + 100);
        }

        checkWindow(env, root, tags);
    }

    // The screens pushed over the workspace (from a notification or the
    // lab work list) on the same record.
    void everyScreenShowsServerTextAsText_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("lab work list") << "uji lab" << QStringList{"KODE", "KAB", "OPT", "OPTK"};
        QTest::newRow("lab detail screen") << "lab detail" << QStringList{"KODE", "OPT", "OPTK", "LAB", "KET"};
        QTest::newRow("field record detail screen") << "field detail" << QStringList{"KODE", "KAB", "KEL"};
    }
    void everyScreenShowsServerTextAsText()
    {
        QFETCH(QString, screen);
        QFETCH(QStringList, tags);
        DesktopEnv env(m_server->url(), m_pusat);
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.waitForDashboardData());
        QWidget *pushed = nullptr;
        if (screen == QLatin1String("uji lab")) {
            pushed = new UjiLabScreen(env.app->navigator());
        } else if (screen == QLatin1String("lab detail")) {
            awaitTask(env.ujiLab->fetchLabList(std::nullopt, true));
            std::optional<LabListItemModel> item;
            for (const LabListItemModel &i : env.ujiLab->labItems())
                if (i.kodeSampelLapangan == m_kode)
                    item = i;
            QVERIFY(item);
            pushed = new LabDetailScreen(*item, env.app->navigator());
        } else {
            const QJsonArray found =
                m_server
                    ->request("GET", QStringLiteral("/api/collections/fit_data_lapangan/records?perPage=1"), {},
                              m_server->superuserToken())
                    .json.value(QStringLiteral("items"))
                    .toArray();
            QCOMPARE(found.size(), 1);
            QCOMPARE(found.first().toObject().value(QStringLiteral("kode_sampel_lapangan")).toString(), m_kode);
            pushed = new FitDataLapanganDetailScreen(FitDataLapanganModel::fromJson(found.first().toObject()),
                                                     env.app->navigator());
        }
        env.app->navigator()->push(pushed);
        checkWindow(env, pushed, tags);
    }

    // The filter itself: a widget's tooltip and an item's, shown literally.
    void toolTipsShowTheirTextAsItIs()
    {
        PlainToolTips::install();
        QWidget window;
        window.resize(400, 300);
        auto *label = new PlainLabel(hostile(QStringLiteral("TIP")), &window);
        label->setToolTip(hostile(QStringLiteral("TIP")));
        label->setGeometry(10, 10, 200, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString shown = toolTipShownAt(label, label->rect().center());
        QVERIFY2(Qt::mightBeRichText(shown), qPrintable(shown)); // escaped and marked as converted
        QCOMPARE(shownToolTip(shown), hostile(QStringLiteral("TIP")));
        QCOMPARE(plainToolTip(QString()), QString());
    }
};

QTEST_MAIN(PlainTextPagesTest)
#include "test_plain_text_pages.moc"

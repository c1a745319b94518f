// Capture without a connection, against a real torvela-server that the tests
// stop and start again: the capture form's offer "Simpan offline", the
// records waiting on the device with their links and photos, their marks in
// the lists, and their upload by the synchronisation engine (started by
// itself when the server answers again).

#include "capture_env.h"
#include "support/file_dialog_driver.h"
#include "support/loopback_proxy.h"

#include "core/network/create_once.h"
#include "core/services/pending_upload_sync.h"
#include "ui/desktop/pages/my_sampling_desktop_page.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/screens/fit_data_lapangan_detail_screen.h"
#include "ui/screens/fit_data_lapangan_list_screen.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/lapangan/create_fit_data_action_buttons.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUrl>

namespace
{

int countRecords(const QString &collection, const QString &filter)
{
    TestServer &server = TestServer::shared();
    const QString path = QStringLiteral("/api/collections/%1/records?perPage=200&filter=%2")
                             .arg(collection, QString::fromUtf8(QUrl::toPercentEncoding(filter)));
    const TestServer::Reply reply = server.request("GET", path, {}, server.superuserToken());
    return reply.json.value(QStringLiteral("totalItems")).toInt(-1);
}

} // namespace

class TestOffline : public QObject
{
    Q_OBJECT

    // Obtained once: TestServer::shared() would start a fresh server (new
    // data) while the tests keep this one stopped.
    TestServer *m_server = nullptr;
    TestServer::Account m_officer;
    std::unique_ptr<CaptureEnv> m_env;
    // Between the client and the server where a test needs one; it outlives
    // the environment that talks through it.
    std::unique_ptr<LoopbackProxy> m_proxy;

    CaptureEnv &env() { return *m_env; }

    // Fields of a waiting record of the officer, with the demo masters.
    FitDataLapanganFields waitingFields(const QString &code) const
    {
        return CaptureMasters::get().waitingFields(m_officer, code);
    }

    CreateFitDataLapanganScreen *openScreen()
    {
        auto *screen = new CreateFitDataLapanganScreen(std::nullopt, env().navigator);
        env().navigator->push(screen);
        if (!QTest::qWaitFor([&] { return screen->controller()->hasStarted() && screen->actionButtons(); }, 30000))
            return nullptr;
        if (!QTest::qWaitFor([&] { return env().isIdle(); }, 30000))
            return nullptr;
        return screen;
    }

    void fillForm(CreateFitDataLapanganController *c, const QString &code, const QStringList &targets)
    {
        c->suhuController()->setText(QStringLiteral("29.5"));
        CaptureMasters::get().fillForm(c, code, targets);
    }

    // Fills the form, saves against the stopped server, takes the offer;
    // returns the waiting record (now heading the list).
    FitDataLapanganModel captureOffline(const QString &code, const QStringList &targets, const QString &screenshot)
    {
        CreateFitDataLapanganScreen *screen = openScreen();
        if (!screen)
            return {};
        CreateFitDataLapanganController *c = screen->controller();
        fillForm(c, code, targets);
        env().clearSnacks();
        awaitTask(c->submit());
        if (!c->isOfflineOffered() || !screen->offlineOffer()->isVisible()) {
            qWarning("no offer: %s", qPrintable(env().snackTexts().join(QStringLiteral(" | "))));
            return {};
        }
        if (!screenshot.isEmpty()) {
            QTest::qWait(200);
            env().app->grab().save(CaptureEnv::screenshotPath(screenshot));
        }
        auto *button = screen->findChild<QPushButton *>(QStringLiteral("saveOffline"));
        QTest::mouseClick(button, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return env().navigator->top() != screen; }, 30000))
            return {};
        return env().records->records().value(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = &TestServer::shared();
        CaptureMasters::get();
        m_officer = m_server->createAccount(QStringLiteral("UPT"));
    }

    void init()
    {
        QVERIFY(m_server->isRunning() || m_server->restart());
        m_env = std::make_unique<CaptureEnv>(m_server->url(), m_officer, true);
        // The local target-pest table the upload checks links against.
        awaitTask(env().sync->pullMasterData());
        // The master lists of the session, loaded while the server answered.
        awaitTask(env().optTargets->fetchOPTTargets(true));
        awaitTask(env().ekosistem->fetchEkosistem(true));
        awaitTask(env().tanaman->fetchTanaman(true));
        awaitTask(env().bagianSampel->fetchBagianSampel(true));
        awaitTask(env().adminRegion->fetchProvinsi(true));
        awaitTask(env().adminRegion->fetchKabupaten(QStringLiteral("32")));
        awaitTask(env().adminRegion->fetchKecamatan(QStringLiteral("3201")));
        awaitTask(env().adminRegion->fetchKelurahan(QStringLiteral("320101")));
    }
    void cleanup()
    {
        // The shared connection service forgets this test's server state.
        ConnectionService &connection = ConnectionService::instance();
        connection.setServerProbe([]() -> QCoro::Task<bool> { co_return true; });
        awaitTask(connection.checkServerOnce());
        connection.setServerProbe({});
        m_env.reset();
        m_proxy.reset();
        QVERIFY(m_server->isRunning() || m_server->restart());
    }

    // The server is stopped: two records with links and a photo each wait
    // on the device, marked in My Sampling; when the server answers again
    // the waiting rows go up by themselves, exactly once.
    void offlineCaptureUploadsOnceWhenServerReturns()
    {
        const CaptureMasters &m = CaptureMasters::get();
        ConnectionService &connection = ConnectionService::instance();
        PocketBaseService *service = env().service.get();
        connection.setServerProbe([service]() -> QCoro::Task<bool> {
            const QByteArray method("GET");
            const QString path = QStringLiteral("/api/health");
            bool answered = true;
            try {
                co_await service->client()->send(method, path);
            } catch (const PocketBaseException &e) {
                answered = !e.isNetworkError();
            }
            co_return answered;
        });
        connection.setServerProbeIntervalMs(300);
        PendingUploadSync autoSync(connection, *env().sync, *env().db);
        QSignalSpy runs(&autoSync, &PendingUploadSync::runFinished);

        m_server->stop();
        const QString codeA = uniqueCode(QStringLiteral("OFF-A-"));
        const QString codeB = uniqueCode(QStringLiteral("OFF-B-"));
        const FitDataLapanganModel a = captureOffline(codeA, {m.targetNames[0], m.targetNames[1]}, {});
        QCOMPARE(a.kodeSampelLapangan, codeA);
        QVERIFY(!a.isSynced);
        // Kept under the id it will have on the server.
        QVERIFY2(isNewRecordIdShape(a.id), qPrintable(a.id));
        QVERIFY(!connection.isServerReachable());
        // The detail screen of the waiting record reads its local rows.
        auto *detail = qobject_cast<FitDataLapanganDetailScreen *>(env().navigator->top());
        QVERIFY(detail);
        QVERIFY(QTest::qWaitFor([&] { return !detail->isLoading(); }, 30000));
        QCOMPARE(detail->optTargets(), (QStringList{m.targetNames[0], m.targetNames[1]}));
        QVERIFY(detail->findChild<QLabel *>(QStringLiteral("detailPendingNote"))->isVisibleTo(detail));
        const FitFotoModel photoA = awaitTask(env().offlineRepository->createPhotoRecord(
            smallJpeg(Qt::darkGreen), QStringLiteral("a.jpg"), a.id, -6.5, 106.8));
        QVERIFY(photoA.isLocal());
        QVERIFY(QFile::exists(photoA.fileName));

        // The server is known to be away now: the form keeps the session's
        // master lists instead of asking it again.
        const FitDataLapanganModel b = captureOffline(codeB, {m.targetNames[2]}, QStringLiteral("capture_offline.png"));
        QCOMPARE(b.kodeSampelLapangan, codeB);
        awaitTask(env().offlineRepository->createPhotoRecord(smallJpeg(Qt::darkBlue), QStringLiteral("b.jpg"), b.id,
                                                             -6.5, 106.8));
        QCOMPARE(awaitTask(env().offlineRepository->getPhotosByDataId(b.id)).size(), 1);

        DbHelper &db = *env().db;
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE is_synced = 0")).toInt(),
                 2);
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_data_opt_target WHERE is_synced = 0")).toInt(),
                 3);
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_foto WHERE is_synced = 0")).toInt(), 2);

        // My Sampling without the server: the waiting records, marked.
        auto *page = new MySamplingDesktopPage(env().navigator);
        env().navigator->push(page);
        QVERIFY(QTest::qWaitFor([&] { return !env().sync->isSyncing() && !env().records->isLoading(); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return page->tableModel()->rowCount() == 2; }, 30000));
        MySamplingTableModel *model = page->tableModel();
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(model->data(model->index(row, MySamplingTableModel::Sync), Qt::DisplayRole).toString(),
                     QStringLiteral("Belum tersinkron"));
        }
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("samplingListError"))->isVisible());
        QTest::qWait(200);
        QVERIFY(env().app->grab().save(CaptureEnv::screenshotPath(QStringLiteral("my_sampling_pending.png"))));

        // The server returns: the probe sees it and the upload starts alone.
        QVERIFY(m_server->restart());
        QVERIFY(QTest::qWaitFor([&] { return runs.size() >= 1; }, 60000));
        QCOMPARE(runs.first().first().toBool(), true);
        QVERIFY(connection.isServerReachable());

        const QString both =
            QStringLiteral("kode_sampel_lapangan = '%1' || kode_sampel_lapangan = '%2'").arg(codeA, codeB);
        const QJsonArray created = listRecords(QStringLiteral("fit_data_lapangan"), both);
        QCOMPARE(created.size(), 2);
        QStringList ids;
        for (const QJsonValue &v : created)
            ids << v.toObject().value(QStringLiteral("id")).toString();
        const QString byRecords =
            QStringLiteral("id_data_lapangan = '%1' || id_data_lapangan = '%2'").arg(ids[0], ids[1]);
        QCOMPARE(countRecords(QStringLiteral("fit_data_opt_target"), byRecords), 3);
        const QJsonArray photos = listRecords(QStringLiteral("fit_foto"), byRecords);
        QCOMPARE(photos.size(), 2);
        for (const QJsonValue &v : photos)
            QVERIFY(!v.toObject().value(QStringLiteral("file")).toString().isEmpty());
        for (const char *table : {"fit_data_lapangan", "fit_data_opt_target", "fit_foto"})
            QCOMPARE(
                localValue(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_synced = 0").arg(QLatin1String(table)))
                    .toInt(),
                0);
        // The uploaded photo files carry their server ids.
        for (const QJsonValue &v : photos) {
            const QString id = v.toObject().value(QStringLiteral("id")).toString();
            QVERIFY(QFile::exists(QDir(env().photosDir()).filePath(id + QStringLiteral(".jpg"))));
        }

        // The marks are gone after the reload that follows the run.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto &records = env().records->records();
                return !env().records->isLoading() && !records.isEmpty() &&
                       std::all_of(records.begin(), records.end(), [](const auto &r) { return r.isSynced; });
            },
            30000));
        QCOMPARE(env().records->pendingCount(), 0);

        // A second run creates nothing more.
        const SyncOutcome again = awaitTask(env().sync->startSync());
        QVERIFY2(again.succeeded(), qPrintable(again.error));
        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"), both), 2);
        QCOMPARE(countRecords(QStringLiteral("fit_data_opt_target"), byRecords), 3);
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), byRecords), 2);

        // The detail screen of A, open all along, followed the record to the
        // server, where it has the id it was captured under (one row, past
        // the second run's pull): it reads the record from the server and
        // adds a photo to it through the file dialog.
        QString serverA;
        for (const QJsonValue &v : created)
            if (v.toObject().value(QStringLiteral("kode_sampel_lapangan")).toString() == codeA)
                serverA = v.toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(serverA, a.id);
        QCOMPARE(localValue(db,
                            QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE (id_lap = ? OR server_id = ?) "
                                           "AND server_id = id_lap AND is_synced = 1"),
                            {a.id, a.id})
                     .toInt(),
                 1);
        QVERIFY(env().navigator->popUntil(detail));
        QCOMPARE(detail->currentRecord().id, serverA);
        QVERIFY(detail->currentRecord().isSynced);
        QVERIFY(!detail->findChild<QLabel *>(QStringLiteral("detailPendingNote"))->isVisibleTo(detail));
        env().clearSnacks();
        awaitTask(detail->_loadData());
        QCOMPARE(detail->optTargets(), (QStringList{m.targetNames[0], m.targetNames[1]}));
        QCOMPARE(int(detail->photos().size()), 1);
        QVERIFY(env().snackTexts().isEmpty());
        QTemporaryDir pictures;
        const QString picture = pictures.filePath(QStringLiteral("site.jpg"));
        {
            QFile f(picture);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(smallJpeg(Qt::darkYellow));
        }
        QTest::mouseClick(detail->findChild<QPushButton *>(QStringLiteral("addPhotoFile")), Qt::LeftButton);
        QVERIFY(FileDialogDriver::choose(picture).found);
        QTRY_VERIFY_WITH_TIMEOUT(detail->photos().size() == 2, 30000);
        QVERIFY2(env().snackTexts().contains(QStringLiteral("Photo uploaded successfully!")),
                 qPrintable(env().snackTexts().join(QStringLiteral(" | "))));
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), QStringLiteral("id_data_lapangan = '%1'").arg(serverA)), 2);
        connection.setServerProbe({});
    }

    // A waiting record whose plant was deleted meanwhile is refused: it stays
    // waiting with the server's reason, its link and photo stay with it;
    // the other record goes up. Editing and deleting work on waiting rows.
    void refusedRecordStaysWaitingWithReason()
    {
        const CaptureMasters &m = CaptureMasters::get();
        TestServer &server = TestServer::shared();
        const QString doomedPlant =
            server
                .createRecordAsSuperuser(QStringLiteral("fit_tanaman"),
                                         {{QStringLiteral("nama_umum"), QStringLiteral("Jagung")},
                                          {QStringLiteral("status_asal"), QStringLiteral("lokal")}})
                .value(QStringLiteral("id"))
                .toString();
        FitDataLapanganLocalStore &store = *env().store;
        FitDataLapanganFields f = waitingFields(uniqueCode(QStringLiteral("GOOD-")));
        const FitDataLapanganModel good = awaitTask(store.savePending(f, {m.targetIds[0]}));
        // The good record's photo file is away during the first run: the
        // record goes up, the photo is refused and waits for the next run.
        const FitFotoModel goodPhoto = awaitTask(store.addPhoto(smallJpeg(Qt::green), good.id, -6.6, 106.8));
        const QString away = goodPhoto.fileName + QStringLiteral(".away");
        QVERIFY(QFile::rename(goodPhoto.fileName, away));
        f.idTanaman = doomedPlant;
        f.kodeSampelLapangan = uniqueCode(QStringLiteral("BAD-"));
        const FitDataLapanganModel bad = awaitTask(store.savePending(f, {m.targetIds[1], m.targetIds[2]}));
        awaitTask(store.addPhoto(smallJpeg(Qt::red), bad.id, -6.6, 106.8));

        // A third waiting record is changed, then deleted with its rows.
        f.kodeSampelLapangan = uniqueCode(QStringLiteral("GONE-"));
        const FitDataLapanganModel gone = awaitTask(store.savePending(f, {m.targetIds[0]}));
        const FitFotoModel gonePhoto = awaitTask(store.addPhoto(smallJpeg(Qt::blue), gone.id, -6.6, 106.8));
        f.suhu = 31.5;
        const FitDataLapanganModel changed = awaitTask(store.savePending(f, {m.targetIds[3]}, gone.id));
        QCOMPARE(changed.id, gone.id);
        QCOMPARE(changed.suhu, std::optional<double>(31.5));
        QCOMPARE(changed.created, gone.created);
        QCOMPARE(awaitTask(store.targetNames(gone.id)), QStringList{m.targetNames[3]});
        awaitTask(env().offlineRepository->deleteFitDataLapangan(gone.id));
        QVERIFY(!awaitTask(store.pendingRecord(gone.id)));
        QVERIFY(!QFile::exists(gonePhoto.fileName));
        DbHelper &db = *env().db;
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_data_opt_target WHERE id_data_lapangan = ?"),
                            {gone.id})
                     .toInt(),
                 0);

        server.request("DELETE", QStringLiteral("/api/collections/fit_tanaman/records/") + doomedPlant, {},
                       server.superuserToken());

        const SyncOutcome outcome = awaitTask(env().sync->startSync());
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.error));
        // The run names what the server refused: the record, and the photo
        // that went up without its file; what waits with the refused
        // record is not named on its own.
        QVERIFY(!outcome.allUploaded());
        QCOMPARE(outcome.notSent, 0);
        QCOMPARE(outcome.held.size(), 2);
        QCOMPARE(outcome.held[0].kind, HeldRecord::Refused);
        QCOMPARE(outcome.held[0].part, HeldRecord::Record);
        QCOMPARE(outcome.held[0].sampleCode, bad.kodeSampelLapangan);
        QCOMPARE(outcome.held[1].part, HeldRecord::Photo);
        QCOMPARE(outcome.held[1].sampleCode, good.kodeSampelLapangan);
        const QStringList lines = outcome.heldLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(bad.kodeSampelLapangan + QStringLiteral(": ditolak server: ")) &&
                     lines[0].contains(QStringLiteral("id_tanaman")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(good.kodeSampelLapangan + QStringLiteral(": foto ditolak server: ")),
                 qPrintable(lines[1]));
        const std::optional<PendingFieldRecord> stillGood = awaitTask(store.pendingRecord(good.id));
        QVERIFY2(!stillGood, qPrintable(stillGood ? stillGood->syncError : QString()));

        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"),
                              QStringLiteral("kode_sampel_lapangan = '%1'").arg(good.kodeSampelLapangan)),
                 1);
        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"),
                              QStringLiteral("kode_sampel_lapangan = '%1'").arg(bad.kodeSampelLapangan)),
                 0);
        // Nothing went up pointing at the refused record.
        QCOMPARE(
            countRecords(QStringLiteral("fit_data_opt_target"), QStringLiteral("id_data_lapangan = '%1'").arg(bad.id)),
            0);
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), QStringLiteral("id_data_lapangan = '%1'").arg(bad.id)), 0);

        const std::optional<PendingFieldRecord> waiting = awaitTask(store.pendingRecord(bad.id));
        QVERIFY(waiting);
        QVERIFY2(waiting->syncError.contains(QStringLiteral("id_tanaman")), qPrintable(waiting->syncError));
        QCOMPARE(localValue(db,
                            QStringLiteral("SELECT COUNT(*) FROM fit_data_opt_target WHERE is_synced = 0 AND "
                                           "id_data_lapangan = ?"),
                            {bad.id})
                     .toInt(),
                 2);
        QCOMPARE(
            localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_foto WHERE is_synced = 0 AND id_lap = ?"), {bad.id})
                .toInt(),
            1);
        QVERIFY(!awaitTask(store.pendingRecord(good.id)));

        // The photo that could not follow its record now points at the
        // record's server id, which the next pull gives the record's row too.
        const QString goodServerId =
            listRecords(QStringLiteral("fit_data_lapangan"),
                        QStringLiteral("kode_sampel_lapangan = '%1'").arg(good.kodeSampelLapangan))
                .first()
                .toObject()
                .value(QStringLiteral("id"))
                .toString();
        QCOMPARE(localValue(db, QStringLiteral("SELECT id_lap FROM fit_foto WHERE id_fot = ? AND is_synced = 0"),
                            {goodPhoto.id})
                     .toString(),
                 goodServerId);
        QVERIFY(QFile::rename(away, goodPhoto.fileName));

        // The list shows the refused record with the reason.
        awaitTask(env().records->fetchRecords(false, true));
        QCOMPARE(env().records->records().value(0).id, bad.id);
        QCOMPARE(env().records->syncErrorFor(bad.id), waiting->syncError);
        MySamplingTableModel model(PdfNameLookup{});
        model.setRecords(env().records->records());
        model.setSyncErrorLookup([this](const QString &id) { return env().records->syncErrorFor(id); });
        QVERIFY(model.pendingText(env().records->records().value(0)).contains(waiting->syncError));

        // A second run tries it again and keeps the reason; nothing doubles;
        // the photo goes up to the uploaded record.
        awaitTask(env().sync->startSync());
        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"),
                              QStringLiteral("kode_sampel_lapangan = '%1'").arg(good.kodeSampelLapangan)),
                 1);
        QVERIFY(awaitTask(store.pendingRecord(bad.id)));
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), QStringLiteral("id_data_lapangan = '%1'").arg(goodServerId)),
                 1);
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_foto WHERE is_synced = 0")).toInt(),
                 1); // bad's

        // The field record list marks it with the reason.
        auto *list = new FitDataLapanganListScreen(env().navigator);
        env().navigator->push(list);
        QVERIFY(QTest::qWaitFor([&] { return !env().sync->isSyncing() && !env().records->isLoading(); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return list->listModel()->rowCount() > 0; }, 30000));
        const QModelIndex first = list->listModel()->index(0, 0);
        QCOMPARE(first.data(Qt::DisplayRole).toString(), bad.kodeSampelLapangan);
        QVERIFY(first.data(FitDataLapanganListModel::PendingRole).toString().contains(waiting->syncError));
        QTest::qWait(200);
        QVERIFY(env().app->grab().save(CaptureEnv::screenshotPath(QStringLiteral("records_list_refused.png"))));
    }

    // A captive portal answers the upload in the server's place (200 with a
    // page, or a redirect to its sign-in page): the row it answered is not
    // counted as uploaded and keeps waiting, without a reason (nothing was
    // refused); the next run through the real server uploads it once, and
    // each row then holds the id the server gave it.
    void uploadAnsweredByACaptivePortalKeepsWaiting_data()
    {
        QTest::addColumn<QString>("collection");
        QTest::addColumn<int>("fault");
        QTest::newRow("field record, 200 with a page") << "fit_data_lapangan" << int(LoopbackProxy::Fault::Malformed);
        QTest::newRow("field record, redirect") << "fit_data_lapangan" << int(LoopbackProxy::Fault::Redirect);
        QTest::newRow("photo, 200 with a page") << "fit_foto" << int(LoopbackProxy::Fault::Malformed);
        QTest::newRow("target-pest link, 200 with a page")
            << "fit_data_opt_target" << int(LoopbackProxy::Fault::Malformed);
    }
    void uploadAnsweredByACaptivePortalKeepsWaiting()
    {
        QFETCH(QString, collection);
        QFETCH(int, fault);
        const CaptureMasters &m = CaptureMasters::get();
        m_env.reset();
        m_proxy = std::make_unique<LoopbackProxy>(QUrl(m_server->url()));
        QVERIFY(m_proxy->listen());
        m_env = std::make_unique<CaptureEnv>(m_proxy->url(), m_officer, true);
        awaitTask(env().sync->pullMasterData());

        FitDataLapanganLocalStore &store = *env().store;
        const QString code = uniqueCode(QStringLiteral("PORTAL-"));
        const FitDataLapanganModel record = awaitTask(store.savePending(waitingFields(code), {m.targetIds[0]}));
        const FitFotoModel photo = awaitTask(store.addPhoto(smallJpeg(Qt::yellow), record.id, -6.6, 106.8));

        LoopbackProxy::Rule rule{QStringLiteral("/api/collections/%1/records").arg(collection), 1,
                                 LoopbackProxy::Fault(fault)};
        rule.method = "POST";
        m_proxy->addRule(rule);
        awaitTask(env().sync->startSync());
        QVERIFY(
            !m_proxy->requestsContaining(QStringLiteral("POST /api/collections/%1/records").arg(collection)).isEmpty());

        DbHelper &db = *env().db;
        const auto waitingCount = [&](const char *sql) { return localValue(db, QString::fromLatin1(sql)).toInt(); };
        const bool recordBlocked = collection == QLatin1String("fit_data_lapangan");
        QCOMPARE(waitingCount("SELECT COUNT(*) FROM fit_data_lapangan WHERE is_synced = 0"), recordBlocked ? 1 : 0);
        QCOMPARE(waitingCount("SELECT COUNT(*) FROM fit_foto WHERE is_synced = 0"),
                 recordBlocked || collection == QLatin1String("fit_foto") ? 1 : 0);
        QCOMPARE(waitingCount("SELECT COUNT(*) FROM fit_data_opt_target WHERE is_synced = 0"),
                 recordBlocked || collection == QLatin1String("fit_data_opt_target") ? 1 : 0);
        // No row is marked uploaded without the id the server gave.
        QCOMPARE(waitingCount("SELECT (SELECT COUNT(*) FROM fit_data_lapangan WHERE is_synced = 1 AND "
                              "COALESCE(server_id, '') = '') + (SELECT COUNT(*) FROM fit_foto WHERE is_synced = 1 "
                              "AND COALESCE(server_id, '') = '') + (SELECT COUNT(*) FROM fit_data_opt_target WHERE "
                              "is_synced = 1 AND COALESCE(server_id, '') = '')"),
                 0);
        if (recordBlocked) {
            const std::optional<PendingFieldRecord> waiting = awaitTask(store.pendingRecord(record.id));
            QVERIFY(waiting);
            QVERIFY2(waiting->syncError.isEmpty(), qPrintable(waiting->syncError));
        }
        if (collection == QLatin1String("fit_foto"))
            QVERIFY(QFile::exists(photo.fileName));

        // Through the real server, everything goes up once.
        m_proxy->clearRules();
        awaitTask(env().sync->startSync());
        const QJsonArray onServer =
            listRecords(QStringLiteral("fit_data_lapangan"), QStringLiteral("kode_sampel_lapangan = '%1'").arg(code));
        QCOMPARE(onServer.size(), 1);
        const QString serverId = onServer.first().toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), QStringLiteral("id_data_lapangan = '%1'").arg(serverId)), 1);
        QCOMPARE(countRecords(QStringLiteral("fit_data_opt_target"),
                              QStringLiteral("id_data_lapangan = '%1'").arg(serverId)),
                 1);
        QCOMPARE(waitingCount("SELECT COUNT(*) FROM fit_foto WHERE is_synced = 0"), 0);
        QCOMPARE(waitingCount("SELECT COUNT(*) FROM fit_data_opt_target WHERE is_synced = 0"), 0);
        QCOMPARE(localValue(db,
                            QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE server_id = ? OR id_lap = ?"),
                            {serverId, serverId})
                     .toInt(),
                 1);
    }

    // A waiting record opened in the form is changed where it waits, with
    // the server still away: values and links replaced, the list entry too.
    void editingAWaitingRecordStaysLocal()
    {
        const CaptureMasters &m = CaptureMasters::get();
        m_server->stop();
        const FitDataLapanganModel original =
            captureOffline(uniqueCode(QStringLiteral("EDIT-")), {m.targetNames[0]}, {});
        QVERIFY2(isNewRecordIdShape(original.id), qPrintable(original.id));

        auto *screen = new CreateFitDataLapanganScreen(original, env().navigator);
        env().navigator->push(screen);
        CreateFitDataLapanganController *c = screen->controller();
        QVERIFY(QTest::qWaitFor([&] { return c->hasStarted() && screen->actionButtons(); }, 30000));
        QVERIFY(c->isEditingPending());
        QVERIFY(QTest::qWaitFor([&] { return c->selectedOPTTargets() == QStringList{m.targetNames[0]}; }, 10000));
        c->suhuController()->setText(QStringLiteral("33"));
        c->setOPTTargets({m.targetNames[1], m.targetNames[2]});
        awaitTask(c->submit());
        QVERIFY(QTest::qWaitFor([&] { return env().navigator->top() != screen; }, 30000));

        const std::optional<PendingFieldRecord> saved = awaitTask(env().store->pendingRecord(original.id));
        QVERIFY(saved);
        QCOMPARE(saved->record.suhu, std::optional<double>(33.0));
        QCOMPARE(saved->record.kodeSampelLapangan, original.kodeSampelLapangan);
        QCOMPARE(awaitTask(env().store->targetNames(original.id)), (QStringList{m.targetNames[1], m.targetNames[2]}));
        QCOMPARE(env().records->records().value(0).id, original.id);
        QCOMPARE(env().records->records().value(0).suhu, std::optional<double>(33.0));
        QCOMPARE(localValue(*env().db, QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan")).toInt(), 1);
    }

    // "Simpan offline" commits before it reports: a process killed right
    // after it leaves the record and its links in the database file.
    void killedAfterSaveKeepsRows()
    {
        const CaptureMasters &m = CaptureMasters::get();
        QTemporaryDir dir;
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(OFFLINE_SAVE_CHILD), {dir.path(), m.targetIds[0], m.targetIds[1]});
        QVERIFY(child.waitForStarted(10000));
        QString out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += QString::fromUtf8(child.readAllStandardOutput());
                return out.contains(QLatin1Char('\n'));
            },
            30000));
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(out.startsWith(QStringLiteral("SAVED ")), qPrintable(out));
        const QString id = out.mid(6).trimmed();
        QVERIFY2(isNewRecordIdShape(id), qPrintable(id));

        DbHelper reopened(dir.path());
        QCOMPARE(localValue(reopened,
                            QStringLiteral("SELECT kode_sampel_lapangan FROM fit_data_lapangan WHERE id_lap = ? "
                                           "AND is_synced = 0 AND server_id IS NULL"),
                            {id})
                     .toString(),
                 QStringLiteral("KILLED-001"));
        QCOMPARE(localValue(reopened,
                            QStringLiteral("SELECT COUNT(*) FROM fit_data_opt_target WHERE id_data_lapangan = ? AND "
                                           "is_synced = 0"),
                            {id})
                     .toInt(),
                 2);
    }
};

QTEST_MAIN(TestOffline)
#include "test_offline.moc"

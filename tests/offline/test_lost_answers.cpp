// Creates whose answer is lost after the server stored the record, against a
// real torvela-server behind the loopback proxy (which forwards the create
// and drops the server's answer): the capture form's direct save followed by
// "Simpan offline" or a second press, and the upload of waiting records broken
// off at any of its creates. Afterwards the server holds each record, link
// and photo once, and the local rows are marked uploaded with the ids the
// server keeps. Another record under a waiting row's id is never taken for it.

#include "capture_env.h"
#include "support/loopback_proxy.h"

#include "core/network/create_once.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/pages/my_sampling_desktop_page.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/lapangan/create_fit_data_action_buttons.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QUrl>

namespace
{

// How the record came to be: through the capture form, or captured without a
// connection and waiting on the device.
enum class Start {
    FormThenOffline, // the direct save's answer is lost; "Simpan offline"
    FormSavedAgain,  // the direct save's answer is lost; the officer saves again
    FormLinkLost,    // the direct save's link answer is lost
    Waiting,         // captured offline
};

} // namespace

class TestLostAnswers : public QObject
{
    Q_OBJECT

    TestServer *m_server = nullptr;
    TestServer::Account m_officer;
    TestServer::Account m_head; // the head of the officer's unit
    std::unique_ptr<LoopbackProxy> m_proxy;
    std::unique_ptr<CaptureEnv> m_env;

    CaptureEnv &env() { return *m_env; }

    FitDataLapanganFields waitingFields(const QString &code) const
    {
        return CaptureMasters::get().waitingFields(m_officer, code);
    }

    // Every create of `collection` goes to the server, whose answer is then
    // dropped; with `thenDown` the server looks gone right after the first.
    void loseAnswers(const QString &collection, bool thenDown = false)
    {
        LoopbackProxy::Rule rule{QStringLiteral("/api/collections/%1/records").arg(collection), 1,
                                 LoopbackProxy::Fault::LoseAnswer};
        rule.method = "POST";
        rule.thenDown = thenDown;
        m_proxy->addRule(rule);
    }

    // The ids the creates of `collection` sent, in order.
    QStringList sentIds(const QString &collection) const
    {
        QStringList ids;
        const QByteArray target = QStringLiteral("/api/collections/%1/records").arg(collection).toUtf8();
        for (const LoopbackProxy::Request &r : m_proxy->requests()) {
            if (r.method != "POST" || r.target != target)
                continue;
            ids << QJsonDocument::fromJson(r.body).object().value(QStringLiteral("id")).toString();
        }
        return ids;
    }

    CreateFitDataLapanganScreen *openFilledForm(const QString &code, const QStringList &targets)
    {
        auto *screen = new CreateFitDataLapanganScreen(std::nullopt, env().navigator);
        env().navigator->push(screen);
        if (!QTest::qWaitFor([&] { return screen->controller()->hasStarted() && screen->actionButtons(); }, 30000))
            return nullptr;
        if (!QTest::qWaitFor([&] { return env().isIdle(); }, 30000))
            return nullptr;
        CaptureMasters::get().fillForm(screen->controller(), code, targets);
        return screen;
    }

    int waiting(const char *table)
    {
        return localValue(*env().db,
                          QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_synced = 0").arg(QLatin1String(table)))
            .toInt();
    }

    static QString recordPath(const QString &collection, const QString &id = {})
    {
        return QStringLiteral("/api/collections/%1/records").arg(collection) +
               (id.isEmpty() ? QString() : QLatin1Char('/') + id);
    }

    QJsonObject serverRecord(const QString &collection, const QString &id)
    {
        TestServer &server = TestServer::shared();
        return server.request("GET", recordPath(collection, id), {}, server.superuserToken()).json;
    }

    // The officer's record reached the server from this laptop, whose answer
    // was lost; the laptop still holds it waiting under that id, as it was
    // edited there before the next upload (`stale`, with a link and a photo).
    // On the server meanwhile: the unit's head corrected it (`corrected`), a
    // lab result names it (`lab`), the head verified that result
    // (`verified`). The server record also has a link of its own.
    struct ChangedOnServer {
        QString id;
        QString code;
        QJsonObject before; // the server's record once all that happened
        QString labId;
        QString photoFile; // the waiting photo's file
    };
    ChangedOnServer changeOnServer(const QString &code, bool corrected, bool lab, bool verified)
    {
        const CaptureMasters &m = CaptureMasters::get();
        TestServer &server = TestServer::shared();
        const QString officer = server.signIn(m_officer.email, m_officer.password);
        const QString head = server.signIn(m_head.email, m_head.password);
        ChangedOnServer s;
        s.id = newRecordId();
        s.code = code;
        FitDataLapanganFields sent = waitingFields(code);
        sent.suhu = 28.0;
        QJsonObject body = FitDataLapanganRepositoryRemote::_body(sent, true);
        body.insert(QStringLiteral("id"), s.id);
        if (server.request("POST", recordPath(QStringLiteral("fit_data_lapangan")), body, officer).status != 200)
            return {};
        const QJsonObject link{{QStringLiteral("id_data_lapangan"), s.id},
                               {QStringLiteral("id_opt_target"), m.targetIds[1]}};
        if (server.request("POST", recordPath(QStringLiteral("fit_data_opt_target")), link, officer).status != 200)
            return {};
        if (corrected) {
            // A person corrects the record some time after its creation.
            QTest::qWait(20);
            const QJsonObject fix{{QStringLiteral("nama_kelurahan"), QStringLiteral("PAKANSARI (dikoreksi)")}};
            if (server.request("PATCH", recordPath(QStringLiteral("fit_data_lapangan"), s.id), fix, head).status != 200)
                return {};
        }
        if (lab) {
            const QJsonObject result{{QStringLiteral("id_user"), m_officer.id},
                                     {QStringLiteral("id_upt"), m_officer.idUpt},
                                     {QStringLiteral("id_regional"), m_officer.idRegional},
                                     {QStringLiteral("id_data_lapangan"), s.id},
                                     {QStringLiteral("id_opt_target"), m.targetIds[1]},
                                     {QStringLiteral("kode_lab"), uniqueCode(QStringLiteral("LAB-"))},
                                     {QStringLiteral("hasil_cek"), true},
                                     {QStringLiteral("golongan_optk"), QStringLiteral("OPT")},
                                     {QStringLiteral("status_verifikasi"), QStringLiteral("Pending")}};
            const TestServer::Reply made =
                server.request("POST", recordPath(QStringLiteral("fit_data_laboratorium")), result, officer);
            if (made.status != 200)
                return {};
            s.labId = made.json.value(QStringLiteral("id")).toString();
        }
        if (verified) {
            const QJsonObject verify{{QStringLiteral("status_verifikasi"), QStringLiteral("Verified")},
                                     {QStringLiteral("verified_by"), m_head.id}};
            if (server.request("PATCH", recordPath(QStringLiteral("fit_data_laboratorium"), s.labId), verify, head)
                    .status != 200)
                return {};
        }
        s.before = serverRecord(QStringLiteral("fit_data_lapangan"), s.id);

        FitDataLapanganFields stale = waitingFields(code);
        stale.suhu = 27.0;
        awaitTask(env().store->createPending(s.id, stale, {m.targetIds[0]}));
        s.photoFile = awaitTask(env().store->addPhoto(smallJpeg(Qt::darkRed), s.id, -6.6, 106.8)).fileName;
        return s;
    }

    // The records of `collection` on the server that point at field record `id`.
    static QJsonArray pointingAt(const QString &collection, const QString &id)
    {
        return listRecords(collection, QStringLiteral("id_data_lapangan = '%1'").arg(id));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = &TestServer::shared();
        CaptureMasters::get();
        m_officer = m_server->createAccount(QStringLiteral("UPT"));
        m_head = m_server->createAccount(QStringLiteral("UPT"), m_officer.idUpt, m_officer.idRegional);
    }

    void init()
    {
        m_proxy = std::make_unique<LoopbackProxy>(QUrl(m_server->url()));
        QVERIFY(m_proxy->listen());
        m_env = std::make_unique<CaptureEnv>(m_proxy->url(), m_officer, true);
        awaitTask(env().sync->pullMasterData());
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
        // The shared connection service forgets the lost answers of this test.
        ConnectionService &connection = ConnectionService::instance();
        connection.setServerProbe([]() -> QCoro::Task<bool> { co_return true; });
        awaitTask(connection.checkServerOnce());
        connection.setServerProbe({});
        m_env.reset();
        m_proxy.reset();
    }

    void lostAnswerLeavesOneCopy_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("lostInUpload"); // the collection whose create answers the upload loses
        QTest::addColumn<bool>("thenDown");        // the server is gone right after that lost answer
        const QString none;
        const QString record = QStringLiteral("fit_data_lapangan");
        const QString link = QStringLiteral("fit_data_opt_target");
        const QString photo = QStringLiteral("fit_foto");
        QTest::newRow("form: record answer lost, Simpan offline") << int(Start::FormThenOffline) << none << false;
        QTest::newRow("form: record answer lost, saved again") << int(Start::FormSavedAgain) << none << false;
        QTest::newRow("form: link answer lost") << int(Start::FormLinkLost) << none << false;
        QTest::newRow("form: record answer lost, Simpan offline, lost again in the upload")
            << int(Start::FormThenOffline) << record << false;
        QTest::newRow("upload: record answer lost") << int(Start::Waiting) << record << false;
        QTest::newRow("upload: link answer lost") << int(Start::Waiting) << link << false;
        QTest::newRow("upload: photo answer lost") << int(Start::Waiting) << photo << false;
        QTest::newRow("upload broken off: record saved, link answer lost, server gone")
            << int(Start::Waiting) << link << true;
        QTest::newRow("upload broken off: record saved, photo answer lost, server gone")
            << int(Start::Waiting) << photo << true;
    }
    void lostAnswerLeavesOneCopy()
    {
        QFETCH(int, start);
        QFETCH(QString, lostInUpload);
        QFETCH(bool, thenDown);
        const CaptureMasters &m = CaptureMasters::get();
        const QString lapangan = QStringLiteral("fit_data_lapangan");
        const QString code = uniqueCode(QStringLiteral("LOST-"));
        const QStringList targetIds{m.targetIds[0], m.targetIds[1]};
        const auto byCode = QStringLiteral("kode_sampel_lapangan = '%1'").arg(code);
        QString id;
        int photos = 1;

        if (Start(start) == Start::Waiting) {
            id = awaitTask(env().store->savePending(waitingFields(code), targetIds)).id;
        } else {
            CreateFitDataLapanganScreen *screen = openFilledForm(code, {m.targetNames[0], m.targetNames[1]});
            QVERIFY(screen);
            CreateFitDataLapanganController *c = screen->controller();
            const bool linkLost = Start(start) == Start::FormLinkLost;
            loseAnswers(linkLost ? QStringLiteral("fit_data_opt_target") : lapangan);
            awaitTask(c->submit());
            m_proxy->clearRules();
            // The server stored the record, although the form heard nothing.
            QCOMPARE(listRecords(lapangan, byCode).size(), 1);
            const QStringList sent = sentIds(lapangan);
            QVERIFY(!sent.isEmpty());
            id = sent.first();
            QVERIFY2(isNewRecordIdShape(id), qPrintable(id));
            QCOMPARE(sent.count(id), sent.size()); // every try sent the same id
            if (linkLost) {
                photos = 0;
            } else {
                QVERIFY(c->isOfflineOffered());
                if (Start(start) == Start::FormThenOffline) {
                    QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("saveOffline")), Qt::LeftButton);
                } else {
                    photos = 0;
                    QTest::mouseClick(screen->actionButtons()->findChild<QPushButton *>(QStringLiteral("submitButton")),
                                      Qt::LeftButton);
                }
            }
            QVERIFY(QTest::qWaitFor([&] { return env().navigator->top() != screen; }, 30000));
            if (Start(start) == Start::FormThenOffline) {
                // Waiting under the id the direct attempt sent.
                const std::optional<PendingFieldRecord> kept = awaitTask(env().store->pendingRecord(id));
                QVERIFY(kept);
                QCOMPARE(kept->record.kodeSampelLapangan, code);
            }
        }
        if (photos > 0) {
            const FitFotoModel photo = awaitTask(env().offlineRepository->createPhotoRecord(
                smallJpeg(Qt::darkGreen), QStringLiteral("a.jpg"), id, -6.6, 106.8));
            QVERIFY(photo.isLocal());
        }

        if (!lostInUpload.isEmpty()) {
            loseAnswers(lostInUpload, thenDown);
            // No answer is no refusal: the run counts the rows as not sent.
            const SyncOutcome lost = awaitTask(env().sync->startSync());
            QVERIFY(lost.held.isEmpty());
            QVERIFY(lost.notSent >= 1);
            QVERIFY(!lost.allUploaded());
            const QString posted = QStringLiteral("POST /api/collections/%1/records").arg(lostInUpload);
            QVERIFY(!m_proxy->requestsContaining(posted).isEmpty());
            // The server has it, this device does not know yet.
            if (lostInUpload == lapangan) {
                QCOMPARE(waiting("fit_data_lapangan"), 1);
                QCOMPARE(listRecords(lapangan, byCode).size(), 1);
            } else {
                QVERIFY(waiting(lostInUpload.toLatin1().constData()) >= 1);
                QVERIFY(!listRecords(lostInUpload, QStringLiteral("id_data_lapangan = '%1'").arg(id)).isEmpty());
            }
            m_proxy->clearRules();
            m_proxy->setDown(false);
        }
        // The next run, and one more: nothing doubles.
        for (int run = 0; run < 2; ++run) {
            const SyncOutcome outcome = awaitTask(env().sync->startSync());
            QVERIFY2(outcome.succeeded(), qPrintable(outcome.error));
        }

        const QJsonArray records = listRecords(lapangan, byCode);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().toObject().value(QStringLiteral("id")).toString(), id);
        QStringList linked;
        for (const QJsonValue &v :
             listRecords(QStringLiteral("fit_data_opt_target"), QStringLiteral("id_data_lapangan = '%1'").arg(id)))
            linked << v.toObject().value(QStringLiteral("id_opt_target")).toString();
        linked.sort();
        QStringList expectedTargets = targetIds;
        expectedTargets.sort();
        QCOMPARE(linked, expectedTargets);
        const QJsonArray onServer =
            listRecords(QStringLiteral("fit_foto"), QStringLiteral("id_data_lapangan = '%1'").arg(id));
        QCOMPARE(int(onServer.size()), photos);
        for (const QJsonValue &v : onServer)
            QVERIFY(!v.toObject().value(QStringLiteral("file")).toString().isEmpty());

        // Every local row is marked uploaded under the id the server keeps.
        DbHelper &db = *env().db;
        for (const char *table : {"fit_data_lapangan", "fit_data_opt_target", "fit_foto"})
            QCOMPARE(waiting(table), 0);
        QCOMPARE(
            localValue(db,
                       QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE (id_lap = ? OR server_id = ?) AND "
                                      "id_lap = server_id AND is_synced = 1"),
                       {id, id})
                .toInt(),
            1);
        QCOMPARE(localValue(db,
                            QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE id_lap = ? OR server_id = ?"),
                            {id, id})
                     .toInt(),
                 1);
        QCOMPARE(localValue(db,
                            QStringLiteral("SELECT COUNT(*) FROM fit_data_opt_target WHERE id_data_lapangan = ? AND "
                                           "id = server_id"),
                            {id})
                     .toInt(),
                 2);
        QCOMPARE(
            localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_data_opt_target WHERE id_data_lapangan = ?"), {id})
                .toInt(),
            2);
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_foto WHERE id_lap = ? AND id_fot = server_id"),
                            {id})
                     .toInt(),
                 photos);
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_foto WHERE id_lap = ?"), {id}).toInt(),
                 photos);
    }

    // The server keeps another record under the id of a waiting record (the
    // officer changed it after a save whose answer was lost, say): the
    // upload does not take it for the waiting one. The row keeps waiting
    // with the reason, its link waits with it, the server's record stays.
    // The officer's own first attempt reached the server, its answer was
    // lost, and the waiting row was corrected afterwards: the upload brings
    // the server's record to the corrected values, still one copy.
    void ownEarlierAttemptTakesTheCorrectedValues()
    {
        const CaptureMasters &m = CaptureMasters::get();
        const QString id = newRecordId();
        const QString firstCode = uniqueCode(QStringLiteral("FIRST-"));
        const QString correctedCode = uniqueCode(QStringLiteral("CORRECTED-"));
        TestServer &server = TestServer::shared();
        QJsonObject body = FitDataLapanganRepositoryRemote::_body(waitingFields(firstCode), true);
        body.insert(QStringLiteral("id"), id);
        QCOMPARE(server
                     .request("POST", QStringLiteral("/api/collections/fit_data_lapangan/records"), body,
                              server.signIn(m_officer.email, m_officer.password))
                     .status,
                 200);

        awaitTask(env().store->createPending(id, waitingFields(correctedCode), {m.targetIds[0], m.targetIds[1]}));
        const SyncOutcome outcome = awaitTask(env().sync->startSync());
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.error));

        const QJsonArray there = listRecords(QStringLiteral("fit_data_lapangan"), QStringLiteral("id = '%1'").arg(id));
        QCOMPARE(there.size(), 1);
        QCOMPARE(there.first().toObject().value(QStringLiteral("kode_sampel_lapangan")).toString(), correctedCode);
        QCOMPARE(listRecords(QStringLiteral("fit_data_opt_target"), QStringLiteral("id_data_lapangan = '%1'").arg(id))
                     .size(),
                 2);
        QCOMPARE(waiting("fit_data_lapangan"), 0);
        QCOMPARE(waiting("fit_data_opt_target"), 0);
    }

    // The officer's own record under the id, but somebody worked on it on
    // the server since: the upload sends no change, two runs in a row; the
    // row waits in conflict with what happened, its link and photo with it,
    // and the run reports it.
    void changedOnTheServerIsNotWrittenOver_data()
    {
        QTest::addColumn<bool>("corrected");
        QTest::addColumn<bool>("lab");
        QTest::addColumn<bool>("verified");
        QTest::newRow("corrected by the unit's head") << true << false << false;
        QTest::newRow("named by a lab result") << false << true << false;
        QTest::newRow("corrected, its lab result verified") << true << true << true;
    }
    void changedOnTheServerIsNotWrittenOver()
    {
        QFETCH(bool, corrected);
        QFETCH(bool, lab);
        QFETCH(bool, verified);
        const ChangedOnServer s = changeOnServer(uniqueCode(QStringLiteral("STALE-")), corrected, lab, verified);
        QVERIFY(!s.before.isEmpty());

        for (int run = 0; run < 2; ++run) {
            const SyncOutcome outcome = awaitTask(env().sync->startSync());
            QVERIFY2(outcome.succeeded(), qPrintable(outcome.error));
            QVERIFY(!outcome.allUploaded());
            QCOMPARE(outcome.held.size(), 1);
            QCOMPARE(outcome.held.first().kind, HeldRecord::Conflict);
            QCOMPARE(outcome.held.first().idLap, s.id);
            QCOMPARE(outcome.held.first().sampleCode, s.code);
            QCOMPARE(env().sync->lastOutcome().held.size(), 1);
        }

        // Nothing on the server changed: the record, its one link, no photo,
        // the lab result.
        QVERIFY(m_proxy->requestsContaining(QStringLiteral("PATCH /api/collections/fit_data_lapangan/")).isEmpty());
        QCOMPARE(serverRecord(QStringLiteral("fit_data_lapangan"), s.id), s.before);
        QCOMPARE(pointingAt(QStringLiteral("fit_data_opt_target"), s.id).size(), 1);
        QCOMPARE(pointingAt(QStringLiteral("fit_foto"), s.id).size(), 0);
        if (lab)
            QCOMPARE(serverRecord(QStringLiteral("fit_data_laboratorium"), s.labId)
                         .value(QStringLiteral("status_verifikasi"))
                         .toString(),
                     verified ? QStringLiteral("Verified") : QStringLiteral("Pending"));

        const std::optional<PendingFieldRecord> kept = awaitTask(env().store->pendingRecord(s.id));
        QVERIFY(kept);
        QVERIFY(kept->syncConflict);
        QCOMPARE(kept->record.suhu, std::optional<double>(27.0));
        QVERIFY2(kept->syncError.contains(s.id), qPrintable(kept->syncError));
        QCOMPARE(kept->syncError.contains(QStringLiteral("diubah di server")), corrected);
        QCOMPARE(kept->syncError.contains(QStringLiteral("hasil lab sudah diverifikasi")), verified);
        QCOMPARE(kept->syncError.contains(QStringLiteral("sudah ada hasil lab")), lab && !verified);
        QCOMPARE(waiting("fit_data_opt_target"), 1);
        QCOMPARE(waiting("fit_foto"), 1);
        // Editing the waiting row keeps it in conflict.
        FitDataLapanganFields edited = waitingFields(s.code);
        edited.suhu = 26.0;
        awaitTask(env().store->savePending(edited, {CaptureMasters::get().targetIds[0]}, s.id));
        const std::optional<PendingFieldRecord> after = awaitTask(env().store->pendingRecord(s.id));
        QVERIFY(after && after->syncConflict);
        QCOMPARE(after->syncError, kept->syncError);
    }

    // The conflict of the scenario above (corrected, lab result verified) is
    // resolved in My Sampling: the detail panel of the waiting record offers
    // both ways, each after a confirmation. Keeping the server's version
    // makes the local copy the server's record with its links; sending it as
    // a new record adds a record with the officer's values (and the next free
    // number of the sample code) beside the untouched original.
    void conflictIsResolvedInMySampling_data()
    {
        QTest::addColumn<bool>("keepServer");
        QTest::newRow("keep the server's version") << true;
        QTest::newRow("send mine as a new record") << false;
    }
    void conflictIsResolvedInMySampling()
    {
        QFETCH(bool, keepServer);
        const CaptureMasters &m = CaptureMasters::get();
        TestServer &server = TestServer::shared();
        const QString stem = QStringLiteral("14122026-%1-PAD-").arg(uniqueCode(QString()));
        // Another sample of the same day, regency and plant is number 7.
        QJsonObject seventh = FitDataLapanganRepositoryRemote::_body(waitingFields(stem + QStringLiteral("007")), true);
        QCOMPARE(server
                     .request("POST", recordPath(QStringLiteral("fit_data_lapangan")), seventh,
                              server.signIn(m_officer.email, m_officer.password))
                     .status,
                 200);
        const ChangedOnServer s = changeOnServer(stem + QStringLiteral("001"), true, true, true);
        QVERIFY(!s.before.isEmpty());
        QVERIFY(QFile::exists(s.photoFile));
        const QJsonArray serverLinks = pointingAt(QStringLiteral("fit_data_opt_target"), s.id);
        QCOMPARE(serverLinks.size(), 1);

        auto *page = new MySamplingDesktopPage(env().app.get());
        env().navigator->push(page);
        QTest::qWait(50);
        QVERIFY(QTest::qWaitFor([&] { return !env().sync->isSyncing() && !env().records->isLoading(); }, 60000));
        QCOMPARE(env().sync->lastOutcome().held.size(), 1);
        int row = -1;
        const QList<FitDataLapanganModel> &shown = page->tableModel()->records();
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i].id == s.id && !shown[i].isSynced)
                row = i;
        QVERIFY(row >= 0);
        QCOMPARE(page->tableModel()->pendingText(shown[row]),
                 QStringLiteral("Belum tersinkron: konflik dengan data di server"));
        QTableView *view = page->table()->view();
        const QModelIndex cell = view->model()->index(row, 0);
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QPointer<SamplingDetailPanel> panel;
        QVERIFY(QTest::qWaitFor(
            [&] { return (panel = env().app->findChild<SamplingDetailPanel *>()) && !panel->isLoading(); }, 30000));
        auto *conflictText = panel->findChild<QLabel *>(QStringLiteral("panelSyncConflictText"));
        QVERIFY(conflictText);
        QVERIFY2(conflictText->text().contains(QStringLiteral("hasil lab sudah diverifikasi")),
                 qPrintable(conflictText->text()));
        QVERIFY(!panel->findChild<QLabel *>(QStringLiteral("panelSyncError")));
        QTest::qWait(400);
        QVERIFY(env().app->grab().save(CaptureEnv::screenshotPath(QStringLiteral("my_sampling_conflict.png"))));

        const QString choice =
            keepServer ? QStringLiteral("Pakai data server") : QStringLiteral("Kirim sebagai data baru");
        auto *button = panel->findChild<QPushButton *>(keepServer ? QStringLiteral("panelKeepServer")
                                                                  : QStringLiteral("panelSendAsNew"));
        QVERIFY(button && button->isVisible() && button->isEnabled());
        const auto openDialog = [&]() -> AlertDialog * {
            AlertDialog *dialog = nullptr;
            const bool shown = QTest::qWaitFor(
                [&] {
                    for (AlertDialog *open : env().app->findChildren<AlertDialog *>())
                        if (open->isVisible() && !open->isFinished())
                            dialog = open;
                    return dialog != nullptr;
                },
                10000);
            return shown ? dialog : nullptr;
        };
        // "Batal" changes nothing.
        QTest::mouseClick(button, Qt::LeftButton);
        QPointer<AlertDialog> dialog = openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("alertAction_Batal")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !dialog || dialog->isFinished(); }, 10000));
        QTest::qWait(100);
        QVERIFY(awaitTask(env().store->pendingRecord(s.id)));
        QVERIFY(panel);

        QTest::mouseClick(button, Qt::LeftButton);
        dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY2(dialog->message().contains(s.code), qPrintable(dialog->message()));
        QVERIFY(env().app->grab().save(
            CaptureEnv::screenshotPath(keepServer ? QStringLiteral("my_sampling_conflict_keep.png")
                                                  : QStringLiteral("my_sampling_conflict_new.png"))));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("alertAction_") + choice), Qt::LeftButton);
        // The panel closes once the choice is done (and, for a new record,
        // its upload has run).
        QVERIFY(QTest::qWaitFor([&] { return !panel || !panel->isVisible(); }, 120000));
        QVERIFY(QTest::qWaitFor([&] { return !env().sync->isSyncing() && !env().records->isLoading(); }, 60000));

        // The server's original is untouched either way.
        QCOMPARE(serverRecord(QStringLiteral("fit_data_lapangan"), s.id), s.before);
        QCOMPARE(serverRecord(QStringLiteral("fit_data_laboratorium"), s.labId)
                     .value(QStringLiteral("status_verifikasi"))
                     .toString(),
                 QStringLiteral("Verified"));
        QCOMPARE(pointingAt(QStringLiteral("fit_data_opt_target"), s.id), serverLinks);
        QCOMPARE(pointingAt(QStringLiteral("fit_foto"), s.id).size(), 0);
        QVERIFY(!awaitTask(env().store->pendingRecord(s.id)));
        for (const char *table : {"fit_data_lapangan", "fit_data_opt_target", "fit_foto"})
            QCOMPARE(waiting(table), 0);
        DbHelper &db = *env().db;

        if (keepServer) {
            // The local copy is the server's record, with the server's link.
            QCOMPARE(listRecords(QStringLiteral("fit_data_lapangan"),
                                 QStringLiteral("kode_sampel_lapangan ~ '%1'").arg(stem))
                         .size(),
                     2);
            const auto local = [&](const QString &column) {
                return localValue(db, QStringLiteral("SELECT %1 FROM fit_data_lapangan WHERE id_lap = ?").arg(column),
                                  {s.id});
            };
            QCOMPARE(local(QStringLiteral("server_id")).toString(), s.id);
            QCOMPARE(local(QStringLiteral("is_synced")).toInt(), 1);
            QCOMPARE(local(QStringLiteral("COALESCE(sync_conflict, 0)")).toInt(), 0);
            for (const char *column : {"kode_sampel_lapangan", "nama_kelurahan", "updated", "id_user"})
                QCOMPARE(local(QLatin1String(column)).toString(), s.before.value(QLatin1String(column)).toString());
            QCOMPARE(local(QStringLiteral("suhu")).toDouble(), s.before.value(QStringLiteral("suhu")).toDouble());
            QCOMPARE(localValue(db,
                                QStringLiteral("SELECT group_concat(server_id) FROM fit_data_opt_target WHERE "
                                               "id_data_lapangan = ?"),
                                {s.id})
                         .toString(),
                     serverLinks.first().toObject().value(QStringLiteral("id")).toString());
            QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_foto WHERE id_lap = ?"), {s.id}).toInt(),
                     0);
            QVERIFY(!QFile::exists(s.photoFile));
            QVERIFY(env().snackTexts().contains(QStringLiteral("Data server dipakai untuk %1").arg(s.code)));
        } else {
            // A second record with the officer's values, numbered after the
            // highest of its stem, with the waiting link and photo.
            const QString newCode = stem + QStringLiteral("008");
            const QJsonArray mine = listRecords(QStringLiteral("fit_data_lapangan"),
                                                QStringLiteral("kode_sampel_lapangan = '%1'").arg(newCode));
            QCOMPARE(mine.size(), 1);
            const QJsonObject record = mine.first().toObject();
            const QString newId = record.value(QStringLiteral("id")).toString();
            QVERIFY(newId != s.id);
            QCOMPARE(record.value(QStringLiteral("suhu")).toDouble(), 27.0);
            QCOMPARE(record.value(QStringLiteral("nama_kelurahan")).toString(), QStringLiteral("PAKANSARI"));
            const QJsonArray newLinks = pointingAt(QStringLiteral("fit_data_opt_target"), newId);
            QCOMPARE(newLinks.size(), 1);
            QCOMPARE(newLinks.first().toObject().value(QStringLiteral("id_opt_target")).toString(), m.targetIds[0]);
            QCOMPARE(pointingAt(QStringLiteral("fit_foto"), newId).size(), 1);
            QCOMPARE(localValue(db,
                                QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE server_id = ? AND "
                                               "is_synced = 1 AND kode_sampel_lapangan = ?"),
                                {newId, newCode})
                         .toInt(),
                     1);
            QVERIFY(env().snackTexts().contains(QStringLiteral("Dikirim sebagai data baru: %1").arg(newCode)));
        }
    }

    void anotherRecordUnderTheIdKeepsWaiting()
    {
        const CaptureMasters &m = CaptureMasters::get();
        const QString id = newRecordId();
        const QString storedCode = uniqueCode(QStringLiteral("THERE-"));
        const QString waitingCode = uniqueCode(QStringLiteral("HERE-"));
        TestServer &server = TestServer::shared();
        // Another officer's record, under the id this row waits with.
        const TestServer::Account other = m_server->createAccount(QStringLiteral("UPT"));
        FitDataLapanganFields theirs = waitingFields(storedCode);
        theirs.idUser = other.id;
        theirs.idUpt = other.idUpt;
        theirs.idRegional = other.idRegional;
        QJsonObject body = FitDataLapanganRepositoryRemote::_body(theirs, true);
        body.insert(QStringLiteral("id"), id);
        const TestServer::Reply created =
            server.request("POST", QStringLiteral("/api/collections/fit_data_lapangan/records"), body,
                           server.signIn(other.email, other.password));
        QCOMPARE(created.status, 200);

        awaitTask(env().store->createPending(id, waitingFields(waitingCode), {m.targetIds[0]}));
        const SyncOutcome outcome = awaitTask(env().sync->startSync());
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.error));

        const std::optional<PendingFieldRecord> kept = awaitTask(env().store->pendingRecord(id));
        QVERIFY(kept);
        QCOMPARE(kept->record.kodeSampelLapangan, waitingCode);
        QVERIFY2(kept->syncError.contains(id) && kept->syncError.contains(QStringLiteral("kode_sampel_lapangan")),
                 qPrintable(kept->syncError));
        QCOMPARE(waiting("fit_data_opt_target"), 1);
        const QJsonArray there = listRecords(QStringLiteral("fit_data_lapangan"), QStringLiteral("id = '%1'").arg(id));
        QCOMPARE(there.size(), 1);
        QCOMPARE(there.first().toObject().value(QStringLiteral("kode_sampel_lapangan")).toString(), storedCode);
        QCOMPARE(listRecords(QStringLiteral("fit_data_lapangan"),
                             QStringLiteral("kode_sampel_lapangan = '%1'").arg(waitingCode))
                     .size(),
                 0);
        QCOMPARE(listRecords(QStringLiteral("fit_data_opt_target"), QStringLiteral("id_data_lapangan = '%1'").arg(id))
                     .size(),
                 0);
        QCOMPARE(localValue(*env().db,
                            QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE id_lap = ? OR "
                                           "server_id = ?"),
                            {id, id})
                     .toInt(),
                 1);
    }
};

QTEST_MAIN(TestLostAnswers)
#include "test_lost_answers.moc"

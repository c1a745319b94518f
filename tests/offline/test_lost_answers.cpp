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
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/lapangan/create_fit_data_action_buttons.h"

#include <QJsonDocument>
#include <QPushButton>
#include <QSqlDatabase>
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

private Q_SLOTS:
    void initTestCase()
    {
        m_server = &TestServer::shared();
        CaptureMasters::get();
        m_officer = m_server->createAccount(QStringLiteral("UPT"));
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
            awaitTask(env().sync->startSync());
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

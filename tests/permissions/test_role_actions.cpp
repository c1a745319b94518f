// What each role is offered is what the server accepts.
//
// Every role of the demo set (a field officer, a laboratory account, the UPT
// head of the sample's unit, the UPT head of another unit, Regional, Pusat
// and the Superuser account) tries every action of the permission table
// against a real torvela-server, through the REST client signed in as
// itself. Each cell compares the table's offer with the server's answer:
// accepted (2xx) or refused by its access rules. Then the screens are driven
// for real: what they show comes from that table, what they show works, and
// what they hide the server refuses, in words a person understands.
#include "desktop/desktop_env.h"
#include "provider_fixtures.h"
#include "records/records_env.h"

#include "core/network/pocketbase_client.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "data/repositories/uji_lab_service.h"
#include "providers/permissions.h"
#include "providers/role_rules.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/pages/data_hasil_lab_desktop_page.h"
#include "ui/desktop/pages/lab_detail_panel.h"
#include "ui/desktop/pages/my_sampling_desktop_page.h"
#include "ui/screens/fit_data_lapangan_detail_screen.h"
#include "ui/screens/lab/lab_detail_screen.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/lab/lab_list_table_model.h"
#include "ui/widgets/lapangan/fit_data_lapangan_detail_photo_widget.h"
#include "ui/widgets/lapangan/photo_picker.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QUrl>

#include <map>
#include <memory>

namespace
{

// Checks that what each role is offered, as the application's Permissions compute it, matches what
// the server accepts, and that the screens follow the same table. initTestCase builds seven
// actors, each signed in with its own session, together with regions, units, masters and two
// target pests; every other slot needs them. offersMatchTheServer builds fresh records as
// superuser for each actor and action, asks Permissions whether the action is offered, performs
// the same write through the actor's own client, and requires the answer to agree, with refusals
// that must come from the access rules. The screen slots then push real pages and press shown
// buttons, or call their handlers directly when a button is hidden, and read the outcome from the
// server and the snack bar.
const QString kOfficer = QStringLiteral("officer");
const QString kLab = QStringLiteral("lab");
const QString kUnitHead = QStringLiteral("unitHead");
const QString kOtherUnitHead = QStringLiteral("otherUnitHead");
const QString kRegional = QStringLiteral("regional");
const QString kPusat = QStringLiteral("pusat");
const QString kSuperuser = QStringLiteral("superuser");

// The seven row keys of offersMatchTheServer_data, each mapped to an Actor in m_actors.
const QStringList kActors{kOfficer, kLab, kUnitHead, kOtherUnitHead, kRegional, kPusat, kSuperuser};

// Every action of the table. The field record acted on belongs to the
// officer (unit A) unless the action says "Own"; lab results are entered by
// the laboratory account unless they say "own"; "unitB" is a sample of
// another officer in unit B.
const QStringList kActions{
    QStringLiteral("field.create"),
    QStringLiteral("field.edit"),
    QStringLiteral("field.editOwn"),
    QStringLiteral("field.delete"),
    QStringLiteral("photo.add"),
    QStringLiteral("photo.delete"),
    QStringLiteral("target.add"),
    QStringLiteral("lab.enter"),
    QStringLiteral("lab.edit"),
    QStringLiteral("lab.editOwn"),
    QStringLiteral("lab.delete"),
    QStringLiteral("verify.A1"),
    QStringLiteral("verify.A2luar"),
    QStringLiteral("verify.A2dalam"),
    QStringLiteral("verify.OPT"),
    QStringLiteral("revise.A1"),
    QStringLiteral("revise.A2luar"),
    QStringLiteral("revise.OPT"),
    QStringLiteral("verify.own.OPT"),
    QStringLiteral("verify.own.A1"),
    QStringLiteral("verify.unitB.OPT"),
    QStringLiteral("verify.again.A1"),
    QStringLiteral("user.create.Superuser"),
    QStringLiteral("user.create.Pusat"),
    QStringLiteral("user.create.Regional"),
    QStringLiteral("user.create.UPT"),
    QStringLiteral("user.create.User"),
    QStringLiteral("user.edit"),
    QStringLiteral("user.delete"),
    QStringLiteral("master.create"),
    QStringLiteral("master.edit"),
    QStringLiteral("master.delete"),
    QStringLiteral("document.create"),
    QStringLiteral("document.edit"),
    QStringLiteral("document.delete"),
};

// Maps the last part of a verify or revise action to the golongan_optk value stored in the lab
// result; for example "A2luar" gives "A2 luar daerah sebar".
const QHash<QString, QString> kCategories{
    {QStringLiteral("A1"), QStringLiteral("A1")},
    {QStringLiteral("A2luar"), QStringLiteral("A2 luar daerah sebar")},
    {QStringLiteral("A2dalam"), QStringLiteral("A2 dalam daerah sebar")},
    {QStringLiteral("OPT"), QStringLiteral("OPT")},
};

// The kind of write performed; refusedByRules reads a 404 or 400 differently for Create than for
// Update or Delete.
enum class Write { Create, Update, Delete };

// What the server answered a write: its status and JSON body.
struct Answer {
    int status = 0;
    QJsonObject json;
    // Only a 2xx status counts as accepted; answerOf gives 200 for any task that finishes without
    // an exception.
    bool accepted() const { return status >= 200 && status < 300; }
};

// Awaits the task and turns its outcome into an Answer. A PocketBaseException becomes its status
// and response body; any other exception passes through to the caller.
template <typename T> Answer answerOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
        return {200, {}};
    } catch (const PocketBaseException &e) {
        return {e.status(), e.response()};
    }
}

// A refusal by the access rules as PocketBase gives it (server/README.md,
// "Refusals"), told apart from a refusal of the data sent: a fixture that
// sends something the server cannot store must fail the test, not pass as
// "refused".
bool refusedByRules(const Answer &answer, Write kind)
{
    // 403 is a rule refusal for any kind of write.
    if (answer.status == 403)
        return true;
    // On update or delete a record the rules hide answers 404; a Create has no record to hide, so
    // 404 there is not a rule refusal.
    if (answer.status == 404)
        return kind != Write::Create;
    // A refused create comes as 400 with an empty "data" object. A 400 whose data names fields,
    // for example a bad relation id, is a data error and fails the test.
    if (answer.status == 400)
        return kind == Write::Create && answer.json.value(QStringLiteral("data")).toObject().isEmpty();
    return false;
}

// A 48x32 image in one colour, encoded as JPEG at quality 85 in memory, used as the photo file of
// uploads.
QByteArray smallJpeg()
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(0x2e, 0x7d, 0x32));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// One-line JSON for failure messages.
QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// The current time with the local UTC offset written into the ISO text, milliseconds included, as
// verified_at and tgl_periksa.
QString nowText()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// The child named `name` that is shown inside `root`.
template <typename T = QWidget> T *shownChild(QWidget *root, const QString &name)
{
    // findChildren searches the whole subtree by object name; the first child visible relative to
    // root wins, even while root itself is not yet shown.
    for (T *child : root->findChildren<T *>(name))
        if (child->isVisibleTo(root))
            return child;
    return nullptr;
}

bool shown(QWidget *root, const QString &name)
{
    return shownChild(root, name) != nullptr;
}

// Every snack bar text of the window, shown and queued.
QStringList snackTexts(QWidget *any)
{
    // With no host there has been no snack bar, so the list is empty.
    SnackBarHost *host = SnackBar::existingHost(any);
    if (!host)
        return {};
    // The queued texts follow the one on screen, which is put first, so first() is the message
    // currently shown.
    QStringList texts = host->pendingTexts();
    if (host->isShowing())
        texts.prepend(host->currentText());
    return texts;
}

// Returns the first AlertDialog of the window that is not yet finished, or nullptr.
AlertDialog *openDialog(QWidget *any)
{
    for (AlertDialog *d : any->window()->findChildren<AlertDialog *>())
        if (!d->isFinished())
            return d;
    return nullptr;
}

// A refusal as a person must read it: what was refused, in Indonesian,
// without the technical prefix, without blaming the connection.
bool saysRefusedInWords(const QString &text)
{
    // "Anda tidak berhak " must start the text; exception names, the connection hint "Periksa
    // koneksi" and "Failed" must not appear anywhere in it.
    return text.startsWith(QLatin1String("Anda tidak berhak ")) && !text.contains(QLatin1String("Exception")) &&
           !text.contains(QLatin1String("Periksa koneksi")) && !text.contains(QLatin1String("Failed"));
}

} // namespace

// The cell test and the screen tests share one server and the actors built in initTestCase; every
// cell makes its own records, so cells do not depend on each other's results.
class RoleActionsTest : public QObject
{
    Q_OBJECT

    struct Actor {
        // The account as created on the server; clearUnit edits this copy to match the server.
        TestServer::Account account;
        // The signed-in REST session this actor writes through; owned by the Actor.
        std::unique_ptr<ClientSession> session;
        // Built from the record the sign-in answered, so Permissions read the same id and unit as
        // the server.
        UserModel user;
        Permissions permissions;
        PocketBaseClient *client() const { return session->service->client(); }
    };

    // One server for the whole test, started in initTestCase.
    std::unique_ptr<TestServer> m_server;
    // Keyed by the kOfficer … kSuperuser constants; actor() throws std::out_of_range for any other
    // key.
    std::map<QString, Actor> m_actors;
    TestServer::Account m_officerB; // the owner of samples in unit B
    std::unique_ptr<ClientSession> m_officerBSession;
    // The ekosistem, tanaman and bagian sampel records every field body refers to.
    FieldMasters m_masters;
    // The target pest of every lab result unless labResult is given another.
    QString m_target;
    // A second target linked to a sample in the lab screen tests, so that sample has one row
    // without a result.
    QString m_secondTarget;
    QString m_uptA;
    QString m_regA;
    // Increased by next() before each use, so sample codes, lab codes and new user names do not
    // repeat within one run.
    int m_counter = 0;

    Actor &actor(const QString &key) { return m_actors.at(key); }
    const TestServer::Account &officer() { return actor(kOfficer).account; }
    int next() { return ++m_counter; }

    // The body of a valid field record of owner in owner's unit and region. The sample code ends
    // in the counter padded to four digits: next() = 7 gives "…-0007".
    QJsonObject fieldBody(const TestServer::Account &owner)
    {
        return {{QStringLiteral("kode_sampel_lapangan"),
                 QStringLiteral("15122026-BGR-TAN-%1").arg(next(), 4, 10, QLatin1Char('0'))},
                {QStringLiteral("latitude"), -6.595},
                {QStringLiteral("longitude"), 106.8166},
                {QStringLiteral("id_user"), owner.id},
                {QStringLiteral("id_upt"), owner.idUpt},
                {QStringLiteral("id_regional"), owner.idRegional},
                {QStringLiteral("nama_provinsi"), QStringLiteral("JAWA BARAT")},
                {QStringLiteral("nama_kabupaten"), QStringLiteral("KABUPATEN BOGOR")},
                {QStringLiteral("id_ekosistem"), m_masters.ekosistem},
                {QStringLiteral("id_tanaman"), m_masters.tanaman},
                {QStringLiteral("id_bagian_sampel"), m_masters.bagianSampel}};
    }

    // A field record of `owner`, written as superuser, as the screens hold it.
    FitDataLapanganModel fieldRecord(const TestServer::Account &owner)
    {
        // Written as superuser so any owner can be set whatever the actor's rights.
        const QJsonObject json =
            m_server->createRecordAsSuperuser(QStringLiteral("fit_data_lapangan"), fieldBody(owner));
        // Goes through the remote repository's conversion, so the model holds the fields the
        // screens and Permissions see.
        return FitDataLapanganModel::fromJson(FitDataLapanganRepositoryRemote::_recordToJson(json));
    }

    // Links a target pest to a field record as superuser, so the lab list gets a row for that
    // sample and target.
    void link(const QString &idLapangan, const QString &target)
    {
        m_server->createRecordAsSuperuser(
            QStringLiteral("fit_data_opt_target"),
            {{QStringLiteral("id_data_lapangan"), idLapangan}, {QStringLiteral("id_opt_target"), target}});
    }

    // A lab result entered by `author`, written as superuser so that any
    // author and status can be set.
    QString labResult(const TestServer::Account &author, const QString &idLapangan, const QString &golongan,
                      const QString &status = QStringLiteral("Pending"), const QString &target = {})
    {
        // optk is true for every category except "OPT"; an empty target means m_target.
        return recordId(
            m_server->createRecordAsSuperuser(QStringLiteral("fit_data_laboratorium"),
                                              {{QStringLiteral("id_user"), author.id},
                                               {QStringLiteral("id_upt"), author.idUpt},
                                               {QStringLiteral("id_regional"), author.idRegional},
                                               {QStringLiteral("id_data_lapangan"), idLapangan},
                                               {QStringLiteral("id_opt_target"), target.isEmpty() ? m_target : target},
                                               {QStringLiteral("kode_lab"), QStringLiteral("LAB-%1").arg(next())},
                                               {QStringLiteral("hasil_cek"), true},
                                               {QStringLiteral("optk"), golongan != QLatin1String("OPT")},
                                               {QStringLiteral("nama_optk"), QStringLiteral("Ralstonia solanacearum")},
                                               {QStringLiteral("golongan_optk"), golongan},
                                               {QStringLiteral("metode_uji"), QStringLiteral("PCR (Convent)")},
                                               {QStringLiteral("tipe_pengujian"), QStringLiteral("Mandiri")},
                                               {QStringLiteral("status_verifikasi"), status}}));
    }

    // The result as the lab screens read it, turned into what the table
    // looks at (through the application's own lab service, signed in as
    // `who`).
    LabResultAccess accessOf(Actor &who, const QString &idLab)
    {
        // Reads as who; a result that who cannot read yields a default LabResultAccess with every
        // field empty.
        UjiLabService service(*who.session->service);
        const std::optional<QJsonObject> r = awaitTask(service.getLabResultById(idLab));
        LabResultAccess access;
        if (!r)
            return access;
        access.idUser = r->value(QStringLiteral("id_user")).toString();
        access.statusVerifikasi = r->value(QStringLiteral("status_verifikasi")).toString();
        access.golonganOptk = r->value(QStringLiteral("golongan_optk")).toString();
        // The sample's unit comes from id_upt_sampel of the service's reply, not from the lab
        // result's own id_upt.
        access.sampleIdUpt = r->value(QStringLiteral("id_upt_sampel")).toString();
        return access;
    }

    // A photo of the officer's record, uploaded by the officer.
    QString photoOf(const FitDataLapanganModel &record)
    {
        // The photo carries the record's coordinates.
        const QJsonObject body{{QStringLiteral("id_data_lapangan"), record.id},
                               {QStringLiteral("latitude"), record.latitude},
                               {QStringLiteral("longitude"), record.longitude}};
        const QList<PbFile> files{
            PbFile{QStringLiteral("file"), QStringLiteral("foto.jpg"), smallJpeg(), QStringLiteral("image/jpeg")}};
        // Uploaded with the officer's own client, so it depends on the officer being allowed to
        // add photos to the record.
        return recordId(awaitTask(actor(kOfficer).client()->create(QStringLiteral("fit_foto"), body, files)));
    }

    QJsonObject serverRecord(const QString &collection, const QString &id)
    {
        return m_server
            ->request("GET", QStringLiteral("/api/collections/%1/records/%2").arg(collection, id), {},
                      m_server->superuserToken())
            .json;
    }

    // perPage=1 is enough because only totalItems is read.
    int countOf(const QString &collection, const QString &filter)
    {
        const QString path = QStringLiteral("/api/collections/%1/records?perPage=1&filter=%2")
                                 .arg(collection, QString::fromLatin1(QUrl::toPercentEncoding(filter)));
        return m_server->request("GET", path, {}, m_server->superuserToken())
            .json.value(QStringLiteral("totalItems"))
            .toInt();
    }

    // The lab work list row of a sample's target pest, as the view gives it.
    LabListItemModel listItem(const QString &idLapangan, const QString &target)
    {
        // Matches one row of view_lab_list by sample and target pest.
        const QString filter = QStringLiteral("id_lapangan=\"%1\" && id_opt_target=\"%2\"").arg(idLapangan, target);
        const TestServer::Reply reply =
            m_server->request("GET",
                              QStringLiteral("/api/collections/view_lab_list/records?filter=") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(filter)),
                              {}, m_server->superuserToken());
        const QJsonArray items = reply.json.value(QStringLiteral("items")).toArray();
        // An empty model when the view has no such row.
        return items.isEmpty() ? LabListItemModel{} : LabListItemModel::fromJson(items.first().toObject());
    }

    // Clears a unit or region the account must not have (central and
    // regional staff have none in the demo data).
    void clearUnit(TestServer::Account &account, bool region)
    {
        // An empty string clears the relation field; id_regional is cleared too when region is
        // true.
        QJsonObject body{{QStringLiteral("id_upt"), QString()}};
        if (region)
            body.insert(QStringLiteral("id_regional"), QString());
        const TestServer::Reply r = m_server->request(
            "PATCH", QStringLiteral("/api/collections/users/records/") + account.id, body, m_server->superuserToken());
        // The local copy of the account is changed only after the server took the change, so both
        // agree.
        QCOMPARE(r.status, 200);
        account.idUpt.clear();
        if (region)
            account.idRegional.clear();
    }

    // Pushes the lab detail screen at 1366x768 and waits until it has loaded, at most 20 s.
    // Returns nullptr when the window is not exposed or loading does not end, and callers check
    // for that.
    static LabDetailScreen *openLabDetail(DesktopEnv &env, const LabListItemModel &item)
    {
        auto *screen = new LabDetailScreen(item);
        env.app->navigator()->push(screen);
        env.app->resize(1366, 768);
        env.app->show();
        if (!QTest::qWaitForWindowExposed(env.app.get()))
            return nullptr;
        if (!QTest::qWaitFor([&] { return !screen->isLoading(); }, 20000))
            return nullptr;
        return screen;
    }

    // Confirms the open dialog with its button `text`.
    static bool confirm(QWidget *any, const QString &text)
    {
        AlertDialog *dialog = nullptr;
        // The dialog is looked up again on each poll, for at most 5 s.
        if (!QTest::qWaitFor([&] { return (dialog = openDialog(any)) != nullptr; }, 5000))
            return false;
        // The dialog's buttons are found by object name "alertAction_" followed by their text.
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("alertAction_") + text);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<TestServer>();
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        // Region A holds the officer's unit, the laboratory's unit and the moved head's unit;
        // region B holds unit B only.
        m_regA = m_server->createRegional(QStringLiteral("Regional A"));
        const QString regB = m_server->createRegional(QStringLiteral("Regional B"));
        m_uptA = m_server->createUpt(QStringLiteral("UPT A"), m_regA);
        const QString uptB = m_server->createUpt(QStringLiteral("UPT B"), regB);
        const QString uptLab = m_server->createUpt(QStringLiteral("Laboratorium Uji"), m_regA);

        std::map<QString, TestServer::Account> accounts;
        accounts[kOfficer] = m_server->createAccount(Roles::User, m_uptA, m_regA);
        // Laboratory staff are UPT accounts of the unit of their laboratory.
        accounts[kLab] = m_server->createAccount(Roles::Upt, uptLab, m_regA);
        accounts[kUnitHead] = m_server->createAccount(Roles::Upt, m_uptA, m_regA);
        accounts[kOtherUnitHead] = m_server->createAccount(Roles::Upt, uptB, regB);
        // Regional, Pusat and Superuser are created in unit A and region A and then cleared:
        // Regional loses only its unit, the other two lose both.
        accounts[kRegional] = m_server->createAccount(Roles::Regional, m_uptA, m_regA);
        clearUnit(accounts[kRegional], false);
        accounts[kPusat] = m_server->createAccount(Roles::Pusat, m_uptA, m_regA);
        clearUnit(accounts[kPusat], true);
        accounts[kSuperuser] = m_server->createAccount(Roles::Superuser, m_uptA, m_regA);
        clearUnit(accounts[kSuperuser], true);
        // Owner of the unit B sample used by verify.unitB.
        m_officerB = m_server->createAccount(Roles::User, uptB, regB);
        m_officerBSession = ClientSession::signedIn(m_server->url(), m_officerB);

        for (auto &[key, account] : accounts) {
            Actor a;
            a.account = account;
            a.session = ClientSession::signedIn(m_server->url(), account);
            // The signed-in user as the application holds it: the record
            // the sign-in answered.
            a.user = UserModel::fromRecord(a.session->service->authStore()->record());
            // Guards that Permissions are built from the same id and unit the server holds.
            QCOMPARE(a.user.id, account.id);
            QCOMPARE(a.user.idUpt, account.idUpt);
            a.permissions = Permissions(a.user);
            m_actors.emplace(key, std::move(a));
        }

        // The masters are created with "peran" as their name text.
        m_masters = FieldMasters::create(*m_server, QStringLiteral("peran"));
        m_target = recordId(m_server->createRecordAsSuperuser(
            QStringLiteral("fit_opt_target"), {{QStringLiteral("name"), QStringLiteral("Ralstonia solanacearum")}}));
        m_secondTarget = recordId(m_server->createRecordAsSuperuser(
            QStringLiteral("fit_opt_target"), {{QStringLiteral("name"), QStringLiteral("Bactrocera dorsalis")}}));
    }

    void cleanupTestCase() { sl.reset(); }

    // ---- the table against the server, cell by cell ----

    void offersMatchTheServer_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("action");
        for (const QString &who : kActors)
            for (const QString &action : kActions)
                QTest::addRow("%s %s", qPrintable(who), qPrintable(action)) << who << action;
    }

    void offersMatchTheServer()
    {
        QFETCH(QString, who);
        QFETCH(QString, action);
        Actor &a = actor(who);
        const Permissions &p = a.permissions;
        PocketBaseClient *c = a.client();
        // For example "verify.own.OPT" splits into kind "verify", step "own" and "OPT", the last
        // part; for "verify.A1" the step is "A1" and the last part is also "A1".
        const QStringList parts = action.split(QLatin1Char('.'));
        const QString kind = parts.at(0);
        const QString step = parts.at(1);

        bool offered = false;
        // Every branch that performs an update or delete sets write; create actions keep this
        // default.
        Write write = Write::Create;
        Answer answer;

        if (kind == QLatin1String("field")) {
            if (step == QLatin1String("create")) {
                offered = p.canCreateFieldRecord();
                // The field record is created in the actor's own unit, as the form does.
                answer = answerOf(c->create(QStringLiteral("fit_data_lapangan"), fieldBody(a.account)));
            } else {
                const FitDataLapanganModel record =
                    fieldRecord(step == QLatin1String("editOwn") ? a.account : officer());
                if (step == QLatin1String("delete")) {
                    write = Write::Delete;
                    offered = p.canDeleteFieldRecord(record);
                    answer = answerOf(c->remove(QStringLiteral("fit_data_lapangan"), record.id));
                } else {
                    write = Write::Update;
                    offered = p.canEditFieldRecord(record);
                    // A change of one field, suhu, is enough to meet the update rule.
                    answer = answerOf(
                        c->update(QStringLiteral("fit_data_lapangan"), record.id, {{QStringLiteral("suhu"), 31.5}}));
                }
            }
        } else if (kind == QLatin1String("photo")) {
            const FitDataLapanganModel record = fieldRecord(officer());
            if (step == QLatin1String("add")) {
                offered = p.canAddPhoto(record);
                const QJsonObject body{{QStringLiteral("id_data_lapangan"), record.id},
                                       {QStringLiteral("latitude"), record.latitude},
                                       {QStringLiteral("longitude"), record.longitude}};
                const QList<PbFile> files{PbFile{QStringLiteral("file"), QStringLiteral("foto.jpg"), smallJpeg(),
                                                 QStringLiteral("image/jpeg")}};
                answer = answerOf(c->create(QStringLiteral("fit_foto"), body, files));
            } else {
                write = Write::Delete;
                offered = p.canDeletePhoto(record);
                // The photo is uploaded by the officer and then removed by the actor.
                answer = answerOf(c->remove(QStringLiteral("fit_foto"), photoOf(record)));
            }
        } else if (kind == QLatin1String("target")) {
            const FitDataLapanganModel record = fieldRecord(officer());
            // The target pests are part of the record's edit form.
            offered = p.canEditFieldRecord(record);
            answer = answerOf(
                c->create(QStringLiteral("fit_data_opt_target"), {{QStringLiteral("id_data_lapangan"), record.id},
                                                                  {QStringLiteral("id_opt_target"), m_target}}));
        } else if (kind == QLatin1String("lab")) {
            const FitDataLapanganModel record = fieldRecord(officer());
            if (step == QLatin1String("enter")) {
                offered = p.canEnterLabResult();
                // What the lab result form sends.
                const QJsonValue null(QJsonValue::Null);
                const QJsonObject body{
                    {QStringLiteral("id_user"), a.account.id},
                    {QStringLiteral("id_upt"), a.account.idUpt.isEmpty() ? null : QJsonValue(a.account.idUpt)},
                    {QStringLiteral("id_regional"),
                     a.account.idRegional.isEmpty() ? null : QJsonValue(a.account.idRegional)},
                    {QStringLiteral("id_data_lapangan"), record.id},
                    {QStringLiteral("id_opt_target"), m_target},
                    {QStringLiteral("tgl_periksa"), nowText()},
                    {QStringLiteral("kode_lab"), QStringLiteral("L-%1").arg(next())},
                    {QStringLiteral("tipe_pengujian"), QStringLiteral("Mandiri")},
                    {QStringLiteral("hasil_cek"), false},
                    {QStringLiteral("optk"), false},
                    {QStringLiteral("nama_optk"), QStringLiteral("Ralstonia solanacearum")},
                    {QStringLiteral("status_verifikasi"), QStringLiteral("Pending")},
                    {QStringLiteral("golongan_optk"), QStringLiteral("OPT")},
                    {QStringLiteral("metode_uji"), QStringLiteral("Morfologi")}};
                answer = answerOf(c->create(QStringLiteral("fit_data_laboratorium"), body));
            } else {
                // editOwn edits a result the actor entered itself; edit and delete act on the
                // laboratory account's result.
                const TestServer::Account &author = step == QLatin1String("editOwn") ? a.account : actor(kLab).account;
                const QString idLab = labResult(author, record.id, QStringLiteral("OPT"));
                const LabResultAccess access = accessOf(a, idLab);
                if (step == QLatin1String("delete")) {
                    write = Write::Delete;
                    offered = p.canDeleteLabResult(access);
                    answer = answerOf(c->remove(QStringLiteral("fit_data_laboratorium"), idLab));
                } else {
                    write = Write::Update;
                    offered = p.canEditLabResult(access);
                    answer = answerOf(c->update(QStringLiteral("fit_data_laboratorium"), idLab,
                                                {{QStringLiteral("keterangan"), QStringLiteral("diperbaiki")}}));
                }
            }
        } else if (kind == QLatin1String("verify") || kind == QLatin1String("revise")) {
            write = Write::Update;
            // An empty value means the action's last part is not in kCategories, and the cell
            // stops there.
            const QString golongan = kCategories.value(parts.last());
            QVERIFY(!golongan.isEmpty());
            const bool unitB = step == QLatin1String("unitB");
            const FitDataLapanganModel record = fieldRecord(unitB ? m_officerB : officer());
            const TestServer::Account &author = step == QLatin1String("own") ? a.account : actor(kLab).account;
            const QString idLab =
                labResult(author, record.id, golongan,
                          step == QLatin1String("again") ? QStringLiteral("Verified") : QStringLiteral("Pending"));
            const LabResultAccess access = accessOf(a, idLab);
            // The service must return the sample's unit, which the verify rights depend on.
            QCOMPARE(access.sampleIdUpt, record.idUpt);
            // revise asks for "Need Revised", every other verify step asks for "Verified"; the
            // cell is offered only when that status is in the actor's list.
            const QString status =
                kind == QLatin1String("revise") ? QStringLiteral("Need Revised") : QStringLiteral("Verified");
            offered = p.verificationStatuses(access).contains(status);
            // What the lab detail screen sends.
            answer = answerOf(c->update(QStringLiteral("fit_data_laboratorium"), idLab,
                                        {{QStringLiteral("status_verifikasi"), status},
                                         {QStringLiteral("verified_by"), a.account.id},
                                         {QStringLiteral("verified_at"), nowText()}}));
        } else if (kind == QLatin1String("user")) {
            if (step == QLatin1String("create")) {
                const QString role = parts.at(2);
                // The role is the third part, for example "Pusat" from "user.create.Pusat".
                offered = p.rolesForNewUser().contains(role);
                // What the new user form sends.
                const QString password = TestServer::randomPassword();
                QJsonObject body{{QStringLiteral("name"), QStringLiteral("Akun Baru %1").arg(next())},
                                 {QStringLiteral("email"), QStringLiteral("baru-%1@torvela.test").arg(m_counter)},
                                 {QStringLiteral("password"), password},
                                 {QStringLiteral("passwordConfirm"), password},
                                 {QStringLiteral("role"), role},
                                 {QStringLiteral("emailVisibility"), true},
                                 {QStringLiteral("is_active"), true}};
                // Adds a unit and region only when RoleRules gives one for new users made by this
                // actor.
                if (const std::optional<RoleRules::Unit> unit = RoleRules::unitForNewUser(a.user)) {
                    body.insert(QStringLiteral("id_upt"), unit->idUpt);
                    body.insert(QStringLiteral("id_regional"), unit->idRegional);
                }
                answer = answerOf(c->create(QStringLiteral("users"), body));
            } else {
                // A fresh user in unit A for every cell, so a delete in one cell leaves other
                // cells unchanged.
                const TestServer::Account other = m_server->createAccount(Roles::User, m_uptA, m_regA);
                const UserModel otherUser = UserModel::fromRecord(other.record);
                if (step == QLatin1String("delete")) {
                    write = Write::Delete;
                    offered = p.canDeleteUser(otherUser);
                    answer = answerOf(c->remove(QStringLiteral("users"), other.id));
                } else {
                    write = Write::Update;
                    offered = p.canEditUser(otherUser);
                    answer = answerOf(c->update(QStringLiteral("users"), other.id,
                                                {{QStringLiteral("name"), QStringLiteral("Nama Diubah")}}));
                }
            }
        } else if (kind == QLatin1String("master") || kind == QLatin1String("document")) {
            const bool master = kind == QLatin1String("master");
            // The same offer holds for create, edit and delete of the collection.
            offered = master ? p.canManageMasterData() : p.canManageDocuments();
            const QString collection = master ? QStringLiteral("fit_ekosistem") : QStringLiteral("fit_arahan");
            const QJsonObject body =
                master ? QJsonObject{{QStringLiteral("name"), QStringLiteral("Ekosistem %1").arg(next())}}
                       : QJsonObject{{QStringLiteral("tahun"), QStringLiteral("2026")},
                                     {QStringLiteral("link"),
                                      QStringLiteral("https://dokumen.example.org/arahan-%1.pdf").arg(next())}};
            if (step == QLatin1String("create")) {
                answer = answerOf(c->create(collection, body));
            } else {
                // The record to edit or delete is made as superuser so it exists whoever acts.
                const QString id = recordId(m_server->createRecordAsSuperuser(collection, body));
                if (step == QLatin1String("delete")) {
                    write = Write::Delete;
                    answer = answerOf(c->remove(collection, id));
                } else {
                    write = Write::Update;
                    // The update sends the whole body again with one field changed.
                    QJsonObject change = body;
                    if (master)
                        change.insert(QStringLiteral("name"), QStringLiteral("Ekosistem diubah %1").arg(next()));
                    else
                        change.insert(QStringLiteral("tahun"), QStringLiteral("2025"));
                    answer = answerOf(c->update(collection, id, change));
                }
            }
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        }

        // A refusal must be one by the access rules; anything else fails here with the action,
        // status and body, before the offer is compared.
        if (!answer.accepted())
            QVERIFY2(refusedByRules(answer, write),
                     qPrintable(QStringLiteral("%1 was refused, but not by the access rules: %2 %3")
                                    .arg(action)
                                    .arg(answer.status)
                                    .arg(compact(answer.json))));
        // Passes only when the offer and the server agree: offered and accepted, or hidden and
        // refused.
        QVERIFY2(offered == answer.accepted(),
                 qPrintable(QStringLiteral("%1 %2: the table %3 it, the server %4 it (%5 %6)")
                                .arg(who, action, offered ? QStringLiteral("offers") : QStringLiteral("hides"),
                                     answer.accepted() ? QStringLiteral("accepted") : QStringLiteral("refused"))
                                .arg(answer.status)
                                .arg(compact(answer.json))));
    }

    // ---- the screens of a field record ----

    // The record's detail screen and My Sampling's panel show edit, delete
    // and the photo actions from the table; what they show works, what
    // they hide the server refuses, and that is said in words.
    void recordScreensFollowTheTable_data()
    {
        QTest::addColumn<QString>("who");
        // One actor from each side of the field-record rights.
        for (const QString &who : {kOfficer, kUnitHead, kOtherUnitHead, kPusat})
            QTest::newRow(qPrintable(who)) << who;
    }

    void recordScreensFollowTheTable()
    {
        QFETCH(QString, who);
        Actor &a = actor(who);
        const FitDataLapanganModel record = fieldRecord(officer());
        // One photo gives the photo-delete action something to show on.
        photoOf(record);
        const Permissions &p = a.permissions;
        // Whether a forced upload should be stored is judged from the edit right of the record.
        const bool mayChange = p.canEditFieldRecord(record);

        RecordsEnv env(m_server->url(), a.account);
        auto *screen = new FitDataLapanganDetailScreen(record, env.app->navigator());
        QVERIFY(env.show(screen));
        // Both the record and its single photo must have loaded before buttons are checked.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && screen->photos().size() == 1, 30000);
        QCOMPARE(shown(screen, QStringLiteral("detailEdit")), p.canEditFieldRecord(record));
        QCOMPARE(shown(screen, QStringLiteral("detailDelete")), p.canDeleteFieldRecord(record));
        QCOMPARE(shown(screen, QStringLiteral("addPhotoAction")), p.canAddPhoto(record));
        // The two photo add controls follow the same right.
        QCOMPARE(shown(screen, QStringLiteral("addPhotoFile")), p.canAddPhoto(record));
        QCOMPARE(shown(screen, QStringLiteral("photoDelete")), p.canDeletePhoto(record));
        if (who == kPusat) {
            QTest::qWait(200);
            QVERIFY(env.app->grab().save(RecordsEnv::screenshotPath(QStringLiteral("record_detail_pusat.png"))));
        }

        // My Sampling's panel of the same record.
        auto *panel = new SamplingDetailPanel(record, screen);
        DesktopSlidePanel *slide = DesktopSlidePanel::open(screen, QStringLiteral("Detail Sampling"), panel, 560);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), 30000);
        QCOMPARE(shown(panel, QStringLiteral("panelUploadPhoto")), p.canAddPhoto(record));
        // The panel offers the way to the detail when either editing or deleting is allowed.
        QCOMPARE(shown(panel, QStringLiteral("panelOpenDetail")),
                 p.canEditFieldRecord(record) || p.canDeleteFieldRecord(record));
        QCOMPARE(shown(panel, QStringLiteral("photoDelete")), p.canDeletePhoto(record));
        slide->done();
        // done() closes the panel, which then leaves the window's children.
        QTRY_VERIFY(!env.app->findChild<SamplingDetailPanel *>());

        // A picture added through the photo grid: stored when offered,
        // refused in words when forced past the hidden button.
        auto *grid = screen->findChild<FitDataLapanganDetailPhotoWidget *>();
        QVERIFY(grid);
        SnackBar::host(screen)->clearAll();
        // Called directly whether or not its button is shown, so a hidden action still reaches the
        // server.
        awaitTask(grid->_uploadPhoto(PickedPhoto{smallJpeg(), QStringLiteral("tambahan.jpg")}));
        const QString byRecord = QStringLiteral("id_data_lapangan=\"%1\"").arg(record.id);
        // One photo from the start plus the new one when the upload is stored; otherwise still
        // one.
        QCOMPARE(countOf(QStringLiteral("fit_foto"), byRecord), mayChange ? 2 : 1);
        if (!mayChange) {
            const QStringList texts = snackTexts(screen);
            QVERIFY2(!texts.isEmpty() && saysRefusedInWords(texts.first()), qPrintable(texts.join(" | ")));
        }

        // Delete: the record goes when offered; forced, it stays and the
        // refusal is said in words.
        SnackBar::host(screen)->clearAll();
        QPointer<FitDataLapanganDetailScreen> guard(screen);
        if (p.canDeleteFieldRecord(record))
            QTest::mouseClick(shownChild<QPushButton>(screen, QStringLiteral("detailDelete")), Qt::LeftButton);
        else
            screen->_deleteRecord();
        QVERIFY(confirm(screen, QStringLiteral("Delete")));
        if (p.canDeleteFieldRecord(record)) {
            // A deleted record closes the screen; the QPointer turns null once the screen object
            // is destroyed.
            QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);
            QCOMPARE(countOf(QStringLiteral("fit_data_lapangan"), QStringLiteral("id=\"%1\"").arg(record.id)), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(screen).isEmpty() && !screen->isLoading(), 30000);
            const QString text = snackTexts(screen).first();
            QVERIFY2(saysRefusedInWords(text), qPrintable(text));
            // On a refusal the screen stays on top of the navigator and the record stays on the
            // server.
            QCOMPARE(env.app->navigator()->top(), screen);
            QCOMPARE(countOf(QStringLiteral("fit_data_lapangan"), QStringLiteral("id=\"%1\"").arg(record.id)), 1);
        }
        // Waits until the environment reports it is idle before the slot ends.
        QTRY_VERIFY(env.isIdle());
    }

    // The officer reaches a saved record's detail from My Sampling at any
    // time, and edits or deletes it there.
    void mySamplingLeadsToEditAndDelete()
    {
        Actor &a = actor(kOfficer);
        const FitDataLapanganModel record = fieldRecord(a.account);
        RecordsEnv env(m_server->url(), a.account);
        auto *page = new MySamplingDesktopPage(env.app->navigator());
        QVERIFY(env.show(page));
        // The page's own sync and record load must finish first, at most 60 s, so the panel and
        // list match the server.
        QTRY_VERIFY_WITH_TIMEOUT(!env.sync->isSyncing() && !env.records->isLoading(), 60000);
        page->_openDetailPanel(record);
        SamplingDetailPanel *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = env.app->findChild<SamplingDetailPanel *>()) && !panel->isLoading(), 30000);
        QPushButton *open = shownChild<QPushButton>(panel, QStringLiteral("panelOpenDetail"));
        QVERIFY(open);
        // Waits for the slide animation plus 100 ms so the screenshot shows the panel in place.
        QTest::qWait(DesktopSlidePanel::AnimationMs + 100);
        QVERIFY(env.app->grab().save(RecordsEnv::screenshotPath(QStringLiteral("my_sampling_panel_owner.png"))));
        QTest::mouseClick(open, Qt::LeftButton);
        FitDataLapanganDetailScreen *detail = nullptr;
        // The button must push the record's detail screen on top of the navigator.
        QTRY_VERIFY_WITH_TIMEOUT(
            (detail = qobject_cast<FitDataLapanganDetailScreen *>(Navigator::of(page)->top())) != nullptr, 10000);
        QCOMPARE(detail->currentRecord().id, record.id);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->isLoading(), 30000);
        QVERIFY(shown(detail, QStringLiteral("detailEdit")));
        QPushButton *remove = shownChild<QPushButton>(detail, QStringLiteral("detailDelete"));
        QVERIFY(remove);
        QPointer<FitDataLapanganDetailScreen> guard(detail);
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(confirm(detail, QStringLiteral("Delete")));
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);
        // After the delete the detail screen is gone and My Sampling is on top again.
        QCOMPARE(Navigator::of(page)->top(), page);
        QCOMPARE(countOf(QStringLiteral("fit_data_lapangan"), QStringLiteral("id=\"%1\"").arg(record.id)), 0);
        QTRY_VERIFY(env.isIdle());
    }

    // ---- the lab screens ----

    // "Input Hasil" on the lab results page, "Isi Hasil Lab" and
    // "Verifikasi" on the lab detail screen and the detail panel's way to
    // it follow the table; what they show works, what they hide the server
    // refuses, in words.
    void labScreensFollowTheTable_data()
    {
        QTest::addColumn<QString>("who");
        for (const QString &who : kActors)
            QTest::newRow(qPrintable(who)) << who;
    }

    void labScreensFollowTheTable()
    {
        QFETCH(QString, who);
        Actor &a = actor(who);
        const FitDataLapanganModel record = fieldRecord(officer());
        // Two target pests with a result for the first only, so the sample has one row with a
        // result and one without.
        link(record.id, m_target);
        link(record.id, m_secondTarget);
        const QString idLab = labResult(actor(kLab).account, record.id, QStringLiteral("OPT"));

        DesktopEnv env(m_server->url(), a.account);
        // The table as the application holds it: its signed-in user.
        const Permissions p = Permissions::of(env.auth.get());
        const LabResultAccess access = accessOf(a, idLab);
        // The verify right is computed from the access as this actor reads it.
        const bool mayVerify = p.canVerifyLabResult(access);

        auto *page = new DataHasilLabDesktopPage(env.app->navigator());
        env.app->navigator()->push(page);
        env.app->resize(1366, 768);
        env.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(env.app.get()));
        // The page offers entering results exactly when the table does.
        QCOMPARE(page->tableModel()->canEnterResults(), p.canEnterLabResult());
        // The sample's row without a result (the newest sample: the first page).
        int emptyRow = -1;
        // The lambda is called again each time the macro polls; emptyRow keeps the last row of
        // this sample that still needs a result.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int r = 0; r < page->tableModel()->rowCount(); ++r) {
                    const LabListItemModel &item = page->tableModel()->item(r);
                    if (item.idLapangan == record.id && item.needsResult())
                        emptyRow = r;
                }
                return emptyRow >= 0;
            }(),
            20000);
        // The action column reads "Input Hasil" for accounts that may enter results and is empty
        // for the others.
        QCOMPARE(page->tableModel()->index(emptyRow, LabListTableModel::Aksi).data().toString(),
                 p.canEnterLabResult() ? QStringLiteral("Input Hasil") : QString());

        // The row with a result: its panel leads on as verification when
        // the table lets this account verify.
        const LabListItemModel withResult = listItem(record.id, m_target);
        // The row of the first target must point to the result made above.
        QCOMPARE(withResult.idLab.value_or(QString()), idLab);
        auto *panel = new LabDetailPanel(withResult, page);
        DesktopSlidePanel *slide = DesktopSlidePanel::open(page, QStringLiteral("Detail Hasil Lab"), panel, 560);
        // The panel checks the verify right on its own; the offer is read only once that check has
        // ended.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isCheckingVerification(), 20000);
        QCOMPARE(panel->offersVerification(), mayVerify);
        // The panel's way to the detail reads "Verifikasi Hasil" when it offers verification and
        // "Lihat Detail Lengkap" otherwise.
        QCOMPARE(panel->findChild<QPushButton *>(QStringLiteral("labPanelOpenDetail"))->text(),
                 mayVerify ? QStringLiteral("Verifikasi Hasil") : QStringLiteral("Lihat Detail Lengkap"));
        slide->done();

        LabDetailScreen *screen = openLabDetail(env, withResult);
        QVERIFY(screen);
        QCOMPARE(shown(screen, QStringLiteral("verifyButton")), mayVerify);
        // The revision button never shows for this pending OPT result, whichever actor views it.
        QVERIFY(!shown(screen, QStringLiteral("needsRevisionButton")));
        if (who == kUnitHead) {
            QTest::qWait(200);
            QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("lab_detail_unit_head.png"))));
        }
        SnackBar::host(screen)->clearAll();
        if (mayVerify)
            QTest::mouseClick(shownChild<QPushButton>(screen, QStringLiteral("verifyButton")), Qt::LeftButton);
        else
            screen->_verifyResult(idLab, QStringLiteral("Verified"));
        QVERIFY(confirm(screen, QStringLiteral("Verifikasi")));
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(screen).isEmpty(), 20000);
        const QString status =
            serverRecord(QStringLiteral("fit_data_laboratorium"), idLab).value("status_verifikasi").toString();
        // The server's status is the outcome: Verified when offered, still Pending when refused.
        if (mayVerify) {
            QTRY_VERIFY(snackTexts(screen).contains(QStringLiteral("Berhasil diverifikasi")));
            QCOMPARE(status, QStringLiteral("Verified"));
        } else {
            QVERIFY2(saysRefusedInWords(snackTexts(screen).first()), qPrintable(snackTexts(screen).join(" | ")));
            QCOMPARE(status, QStringLiteral("Pending"));
        }
        QTRY_VERIFY(!screen->isLoading());
        env.app->navigator()->pop();

        // The row without a result: "Isi Hasil Lab" for the accounts that
        // may enter results; forced by another, the sheet says why it did
        // not save, without blaming the connection.
        const LabListItemModel empty = listItem(record.id, m_secondTarget);
        QVERIFY(empty.needsResult());
        screen = openLabDetail(env, empty);
        QVERIFY(screen);
        QCOMPARE(shown(screen, QStringLiteral("isiHasilLabButton")), p.canEnterLabResult());
        SnackBar::host(screen)->clearAll();
        if (p.canEnterLabResult())
            QTest::mouseClick(shownChild<QPushButton>(screen, QStringLiteral("isiHasilLabButton")), Qt::LeftButton);
        else
            screen->_openResultSheet();
        QWidget *form = nullptr;
        QTRY_VERIFY((form = env.app->findChild<QWidget *>(QStringLiteral("labResultForm"))));
        // Only the code field is filled; the other fields keep what the sheet puts in them.
        form->findChild<LabeledTextField *>(QStringLiteral("kodeHasilField"))->setText(QStringLiteral("L-IS-1"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("simpanHasilButton")), Qt::LeftButton);
        const QString filter =
            QStringLiteral("id_data_lapangan=\"%1\" && id_opt_target=\"%2\"").arg(record.id, m_secondTarget);
        if (p.canEnterLabResult()) {
            QTRY_VERIFY_WITH_TIMEOUT(screen->labResult().has_value(), 20000);
            // Exactly one result for the sample and second target is on the server after the save.
            QCOMPARE(countOf(QStringLiteral("fit_data_laboratorium"), filter), 1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(screen).isEmpty(), 20000);
            const QString text = snackTexts(screen).first();
            QVERIFY2(saysRefusedInWords(text), qPrintable(text));
            // A refused save stores no result for that sample and target.
            QCOMPARE(countOf(QStringLiteral("fit_data_laboratorium"), filter), 0);
        }
        QTRY_VERIFY(env.isIdle());
    }

    // The table of the screen is read when it opens; a right that is lost
    // while it is open (the UPT head moved to another unit) ends in the
    // server's refusal, told in words.
    void aStaleRightIsRefusedInWords()
    {
        // A fresh UPT head of unit A, so moving it does not change the shared unitHead actor.
        TestServer::Account head = m_server->createAccount(Roles::Upt, m_uptA, m_regA);
        const FitDataLapanganModel record = fieldRecord(officer());
        link(record.id, m_target);
        // An "A2 dalam daerah sebar" result of the laboratory account that this head may verify
        // while in unit A.
        const QString idLab = labResult(actor(kLab).account, record.id, QStringLiteral("A2 dalam daerah sebar"));
        DesktopEnv env(m_server->url(), head);
        LabDetailScreen *screen = openLabDetail(env, listItem(record.id, m_target));
        QVERIFY(screen);
        QPushButton *verify = shownChild<QPushButton>(screen, QStringLiteral("verifyButton"));
        // The verify button is shown because the rights were read while the head was still in unit
        // A.
        QVERIFY(verify);

        const QString otherUnit = m_server->createUpt(QStringLiteral("UPT Pindahan"), m_regA);
        // The head is moved to a new unit on the server while the screen stays open.
        QCOMPARE(m_server
                     ->request("PATCH", QStringLiteral("/api/collections/users/records/") + head.id,
                               {{QStringLiteral("id_upt"), otherUnit}}, m_server->superuserToken())
                     .status,
                 200);
        SnackBar::host(screen)->clearAll();
        // The button was shown on the old rights, so the click sends the verification, and the
        // server refuses it.
        QTest::mouseClick(verify, Qt::LeftButton);
        QVERIFY(confirm(screen, QStringLiteral("Verifikasi")));
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(screen).isEmpty(), 20000);
        const QString text = snackTexts(screen).first();
        QVERIFY2(saysRefusedInWords(text), qPrintable(text));
        // The refusal is shown as an error snack bar, not as a notice.
        QCOMPARE(SnackBar::existingHost(screen)->currentKind(), SnackBar::Error);
        // The result stays Pending on the server.
        QCOMPARE(serverRecord(QStringLiteral("fit_data_laboratorium"), idLab).value("status_verifikasi").toString(),
                 QStringLiteral("Pending"));
        QTRY_VERIFY(env.isIdle());
    }
};

// QTEST_MAIN creates the full application object the widgets need.
QTEST_MAIN(RoleActionsTest)
#include "test_role_actions.moc"

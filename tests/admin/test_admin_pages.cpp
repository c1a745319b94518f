// User administration, the three master data pages and the four document
// pages against a real torvela-server: what each role is offered, what
// reaches the server, and what a person is told when the server refuses.
#include "desktop/desktop_env.h"
#include "support/log_capture.h"

#include "features/fit/widgets/fit_document_desktop_page.h"
#include "features/fit/widgets/fit_document_detail_panel.h"
#include "features/fit/widgets/fit_document_form_dialog.h"
#include "features/fit/widgets/fit_laporan_pemantauan_form_dialog.h"
#include "features/fit/widgets/fit_metoda_form_dialog.h"
#include "providers/role_rules.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/pages/arahan_desktop_page.h"
#include "ui/desktop/pages/bagian_sampel_desktop_page.h"
#include "ui/desktop/pages/laporan_pemantauan_desktop_page.h"
#include "ui/desktop/pages/master_data_desktop_page.h"
#include "ui/desktop/pages/opt_target_desktop_page.h"
#include "ui/desktop/pages/pedoman_desktop_page.h"
#include "ui/desktop/pages/rumusan_desktop_page.h"
#include "ui/desktop/pages/tanaman_desktop_page.h"
#include "ui/desktop/pages/users_desktop_page.h"
#include "ui/desktop/widgets/desktop_cell_delegate.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/desktop/widgets/desktop_record_table_model.h"
#include "ui/screens/create_user_screen.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/link_opener.h"
#include "ui/widgets/common/new_user_form.h"
#include "ui/widgets/common/snack_bar.h"

#include <QComboBox>
#include <QDate>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QUrl>

namespace
{

// Reads the record's "id" member as a string. A record without one, such as the empty object from
// a failed request, gives an empty string rather than an error, so a later id comparison fails
// instead of the test crashing.
QString recordId(const QJsonObject &record)
{
    return record.value(QStringLiteral("id")).toString();
}

// Asks the server directly with the superuser token, bypassing the app, so tests see what was
// really stored. One request returns up to 500 records. The result is the reply's "items" array.
// An error reply has no such member and so gives an empty array, which the callers' size checks
// then report.
QJsonArray serverList(TestServer &server, const QString &collection, const QString &filter = {})
{
    QString path = QStringLiteral("/api/collections/%1/records?perPage=500").arg(collection);
    if (!filter.isEmpty())
        path += QStringLiteral("&filter=") + QString::fromLatin1(QUrl::toPercentEncoding(filter));
    return server.request("GET", path, {}, server.superuserToken()).json.value(QStringLiteral("items")).toArray();
}

// Fetches one record by id as superuser and returns the reply body as it is. After a delete the
// body carries no "id", which is why callers compare the "id" value to tell a kept record from a
// removed one.
QJsonObject serverRecord(TestServer &server, const QString &collection, const QString &id)
{
    return server
        .request("GET", QStringLiteral("/api/collections/%1/records/%2").arg(collection, id), {},
                 server.superuserToken())
        .json;
}

// The open dialog of the window, once it is there.
AlertDialog *waitForDialog(QWidget *window)
{
    // The loop polls the topmost overlay of the window until it is an AlertDialog that has not
    // finished. A dialog that is still on top while it closes does not count. qWaitFor's default
    // timeout bounds the wait.
    AlertDialog *dialog = nullptr;
    // The caller checks what came.
    (void)QTest::qWaitFor([&] {
        dialog = qobject_cast<AlertDialog *>(ModalOverlay::topmost(window));
        return dialog && !dialog->isFinished();
    });
    // The condition is checked again after the wait, so a timeout gives nullptr rather than a
    // finished dialog or some other kind of overlay. Callers that verify the pointer then fail
    // with a clear message.
    return dialog && !dialog->isFinished() ? dialog : nullptr;
}

// Counts any overlay, slide panels included, not only alert dialogs. It is true once nothing is on
// top or the top overlay has finished, and false when qWaitFor's default timeout passes first.
bool waitForNoDialog(QWidget *window)
{
    return QTest::qWaitFor([&] {
        auto *top = ModalOverlay::topmost(window);
        return !top || top->isFinished();
    });
}

// Looks up the button by object name anywhere under root and left-clicks its centre. When no
// button has that name, QVERIFY2 records the failure with the name as message and returns from
// this helper only; the caller carries on to its own next check.
void click(QWidget *root, const QString &name)
{
    auto *button = root->findChild<QPushButton *>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The source row whose cell in `column` reads `text`; -1 when none does.
int rowWithText(DesktopDataTable *table, int column, const QString &text)
{
    // Searches the source model rather than the proxy, so the row number does not depend on the
    // view's sorting. Callers map it through the proxy when they click. Text must match exactly,
    // and the first matching row wins when texts repeat.
    QAbstractItemModel *model = table->sourceModel();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, column).data().toString() == text)
            return r;
    return -1;
}

// Collects the display text of one column for every row of the source model, in the model's own
// order. An empty model gives an empty list.
QStringList columnTexts(DesktopDataTable *table, int column)
{
    QStringList texts;
    QAbstractItemModel *model = table->sourceModel();
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, column).data().toString();
    return texts;
}

// Lists the keys of the row actions the record model offers, in order. The position of a key in
// this list is the position of its button in the "Actions" cell, which clickAction relies on. The
// source model must be a DesktopRecordTableModel.
QStringList actionKeys(DesktopDataTable *table)
{
    QStringList keys;
    for (const DesktopRowAction &a : qobject_cast<DesktopRecordTableModel *>(table->sourceModel())->actions())
        keys << a.key;
    return keys;
}

// Clicks the button `key` of the "Actions" cell of `row`, where it is drawn.
bool clickAction(DesktopDataTable *table, int row, const QString &key)
{
    // Either cast can give null. Together with a missing row or key, that makes the helper return
    // false before any click, so the caller's QVERIFY fails instead of clicking blindly.
    auto *model = qobject_cast<DesktopRecordTableModel *>(table->sourceModel());
    auto *delegate = qobject_cast<DesktopCellDelegate *>(table->view()->itemDelegate());
    // The index picks one of the button rects the delegate draws. For example, with actions
    // detail, edit and delete, "delete" is index 2, so the third rect is clicked.
    const int index = int(actionKeys(table).indexOf(key));
    if (!model || !delegate || row < 0 || index < 0)
        return false;
    // The view only knows proxy indexes, so the source row in the actions column is mapped through
    // the proxy before scrolling and measuring.
    const QModelIndex cell = table->proxyModel()->mapFromSource(model->index(row, model->actionsColumn()));
    table->view()->scrollTo(cell);
    // The columns are fitted to their content one turn after the rows came.
    const QList<QRect> needed = delegate->actionRects(table->view()->visualRect(cell), table->view()->font());
    // A click beside the buttons fails the caller's checks.
    (void)QTest::qWaitFor([&] { return table->view()->visualRect(cell).right() >= needed.last().right(); }, 2000);
    // The rects are measured again from the cell as it stands after the wait of up to 2000 ms. The
    // rects measured before the wait may belong to a column that has since been widened.
    const QRect rect = table->view()->visualRect(cell);
    const QList<QRect> buttons = delegate->actionRects(rect, table->view()->font());
    // The click goes to the viewport at the button's centre, so the delegate handles it exactly as
    // it would handle a person's click.
    QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, buttons.at(index).center());
    return true;
}

// Clicks the row (its first column) as a person would.
void clickRow(DesktopDataTable *table, int row)
{
    // Clicks the centre of the first column, away from the action buttons, so the row's own click
    // behaviour runs rather than an action. The source index is mapped through the proxy first.
    const QModelIndex cell = table->proxyModel()->mapFromSource(table->sourceModel()->index(row, 0));
    table->view()->scrollTo(cell);
    QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, table->view()->visualRect(cell).center());
}

// Gives the text the window's snack bar host is showing now, or an empty string when the window
// has no host.
QString snackText(QWidget *window)
{
    SnackBarHost *host = SnackBar::existingHost(window);
    return host ? host->currentText() : QString();
}

// Passes when the shown text or any text still queued behind it matches. A message waiting behind
// another one is therefore not missed. Returns false once qWaitFor's default timeout passes.
bool waitForSnack(QWidget *window, const std::function<bool(const QString &)> &matches)
{
    return QTest::qWaitFor([&] {
        SnackBarHost *host = SnackBar::existingHost(window);
        if (!host)
            return false;
        if (host->isShowing() && matches(host->currentText()))
            return true;
        for (const QString &t : host->pendingTexts())
            if (matches(t))
                return true;
        return false;
    });
}

// Builds the page on the app's navigator and resets the navigator to it, so the page is its only
// entry. The window gets a fixed size of 1366 by 768 and is shown. Returns nullptr if the window
// is never exposed, and every caller verifies the pointer.
template <typename Page> Page *openPage(DesktopEnv &env)
{
    auto *page = new Page(env.app->navigator());
    env.app->navigator()->reset(page);
    env.app->resize(1366, 768);
    env.app->show();
    if (!QTest::qWaitForWindowExposed(env.app.get()))
        return nullptr;
    return page;
}

bool saveScreenshot(QWidget *window, const QString &name)
{
    QTest::qWait(350); // panels slide in over 250 ms
    // Grabs the whole window, so slide panels and dialogs lying over the page are in the picture.
    // The file goes to DesktopEnv's screenshot path. Returns false when it cannot be written.
    return window->grab().save(DesktopEnv::screenshotPath(name));
}

} // namespace

// One server serves every test function. It is started in initTestCase together with one account
// per role, and each test builds its own DesktopEnv signed in as one of these accounts. Records
// pile up on that server across tests, so names and e-mails are made distinct with unique() or
// m_counter, and lookups filter by them.
class AdminPagesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    // Keyed by role name. value() for a role that is not there gives a default-constructed
    // Account.
    QHash<QString, TestServer::Account> m_accounts; // by role
    // Shared by unique() and by the direct ++m_counter uses. It only ever grows, so every name,
    // e-mail or link built from it differs within one run.
    int m_counter = 0;

    // Appends the next counter value to the stem. For example, with two earlier uses, "Cabai"
    // becomes "Cabai 3".
    QString unique(const QString &stem) { return QStringLiteral("%1 %2").arg(stem).arg(++m_counter); }

private Q_SLOTS:
    // A server that fails to start fails this step with the server's own error text. Otherwise the
    // five accounts, one per role, exist before the first test function runs.
    void initTestCase()
    {
        m_server = std::make_unique<TestServer>();
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        for (const QString &role : {Roles::Superuser, Roles::Pusat, Roles::Regional, Roles::Upt, Roles::User})
            m_accounts.insert(role, m_server->createAccount(role));
    }

    void cleanupTestCase() { sl.reset(); }

    // ---- users ----

    void userForm_validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        // A flag rather than a role name: true makes the test choose User, and false leaves the
        // role empty.
        QTest::addColumn<bool>("role");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QStringList>("messages"); // name, email, role, password, confirmation

        // Eleven characters, so it passes the eight-character minimum in every row that is not
        // about the password.
        const QString ok = QStringLiteral("rahasia-123");
        QTest::newRow("all empty") << QString() << QString() << false << QString() << QString()
                                   << QStringList{"Nama harus diisi", "Email harus diisi", "Role harus dipilih",
                                                  "Password harus diisi", "Konfirmasi password harus diisi"};
        // Spaces alone count as an empty name, so the form trims before it checks.
        QTest::newRow("blank name") << "   "
                                    << "a@b.id" << true << ok << ok << QStringList{"Nama harus diisi", "", "", "", ""};
        QTest::newRow("e-mail without at sign")
            << "Ani"
            << "ani.torvela.test" << true << ok << ok << QStringList{"", "Email tidak valid", "", "", ""};
        // The form only asks for an "@": an address without a dot, such as ani@localhost, is
        // accepted.
        QTest::newRow("e-mail with at sign, no dot passes")
            << "Ani"
            << "ani@localhost" << true << ok << ok << QStringList{"", "", "", "", ""};
        // Seven and eight characters mark the boundary: seven gets the minimum-length message and
        // eight passes.
        QTest::newRow("password of 7 characters")
            << "Ani"
            << "a@b.id" << true << "1234567"
            << "1234567" << QStringList{"", "", "", "Password minimal 8 karakter", ""};
        QTest::newRow("password of 8 characters") << "Ani"
                                                  << "a@b.id" << true << "12345678"
                                                  << "12345678" << QStringList{"", "", "", "", ""};
        QTest::newRow("confirmation differs")
            << "Ani"
            << "a@b.id" << true << ok << ok + "x" << QStringList{"", "", "", "", "Password tidak sama"};
        // An empty confirmation is reported as missing rather than as a mismatch with the
        // password.
        QTest::newRow("confirmation empty")
            << "Ani"
            << "a@b.id" << true << ok << QString() << QStringList{"", "", "", "", "Konfirmasi password harus diisi"};
        QTest::newRow("no role") << "Ani"
                                 << "a@b.id" << false << ok << ok << QStringList{"", "", "Role harus dipilih", "", ""};
    }

    // Fills a bare NewUserForm, without any page, and compares both validate() and the five error
    // texts with the row. validate() must be true exactly when every expected message is empty. In
    // the "no role" row, for example, the joined messages read "Role harus dipilih", so validate()
    // must be false.
    void userForm_validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(bool, role);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QStringList, messages);

        // A "Superuser" creator: two roles, none chosen at first.
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Superuser));
        NewUserForm form(NewUserForm::ButtonStyle::Filled);
        // With two roles offered, nothing is preselected. The creator-role test checks the other
        // case, where a single offered role is chosen at once.
        QCOMPARE(form.roleField()->currentValue(), QVariant());
        form.nameField()->setText(name);
        form.emailField()->setText(email);
        if (role)
            form.roleField()->setCurrentValue(Roles::User);
        form.passwordField()->setText(password);
        form.passwordConfirmField()->setText(confirm);

        QCOMPARE(form.validate(), messages.join(QString()).isEmpty());
        const QStringList shown{form.nameField()->errorText(), form.emailField()->errorText(),
                                form.roleField()->errorText(), form.passwordField()->errorText(),
                                form.passwordConfirmField()->errorText()};
        QCOMPARE(shown, messages);
    }

    // Each row gives the creator's role, the roles the form offers in order, the role actually
    // sent, whether the server accepts it, and whether the new user must inherit the creator's
    // unit ids. In the refused rows the role is not among those offered: the test forces it into
    // the dropdown, and the server has to turn it down.
    void users_creatorRoleTable_data()
    {
        QTest::addColumn<QString>("creator");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("role"); // the role sent
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("carriesUnit"); // the creator's id_upt and id_regional

        QTest::newRow("Superuser gives User")
            << Roles::Superuser << QStringList{"Pusat", "User"} << Roles::User << true << false;
        QTest::newRow("Superuser gives Pusat")
            << Roles::Superuser << QStringList{"Pusat", "User"} << Roles::Pusat << true << false;
        QTest::newRow("Pusat gives Pusat") << Roles::Pusat << QStringList{"Pusat"} << Roles::Pusat << true << true;
        QTest::newRow("UPT gives User") << Roles::Upt << QStringList{"User"} << Roles::User << true << true;
        QTest::newRow("UPT forcing Pusat is refused")
            << Roles::Upt << QStringList{"User"} << Roles::Pusat << false << true;
        QTest::newRow("Pusat forcing User is refused")
            << Roles::Pusat << QStringList{"Pusat"} << Roles::User << false << true;
    }

    void users_creatorRoleTable()
    {
        QFETCH(QString, creator);
        QFETCH(QStringList, offered);
        QFETCH(QString, role);
        QFETCH(bool, allowed);
        QFETCH(bool, carriesUnit);
        const TestServer::Account account = m_accounts.value(creator);

        LogCapture log;
        DesktopEnv env(m_server->url(), account);
        auto *screen = openPage<CreateUserScreen>(env);
        QVERIFY(screen);
        NewUserForm *form = screen->form();
        // Compared as a list, so the order in which the roles are offered matters as well as the
        // set.
        QCOMPARE(form->_roles(), offered);
        // A single role is chosen at once.
        QCOMPARE(form->roleField()->currentValue(), offered.size() == 1 ? QVariant(offered.first()) : QVariant());

        if (!offered.contains(role)) {
            // What the server must refuse: the role forced past the form.
            form->roleField()->setItems({{role, role}});
        }
        // Must succeed in every row. In the refused rows it only succeeds because the role was put
        // into the items just above.
        QVERIFY(form->roleField()->setCurrentValue(role));
        // The address is unique for each call through m_counter, and the server-side filter below
        // looks for it exactly.
        const QString email = QStringLiteral("baru-%1@torvela.test").arg(++m_counter);
        // Random for each run. The log check at the end looks for exactly this string.
        const QString password = TestServer::randomPassword();
        form->nameField()->setText(QStringLiteral("Akun Baru %1").arg(m_counter));
        form->emailField()->setText(email);
        form->passwordField()->setText(password);
        form->passwordConfirmField()->setText(password);
        // Recorded so the refused case can show that the screen was neither popped nor replaced.
        const int depth = env.app->navigator()->depth();
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);

        const QString filter = QStringLiteral("email = \"%1\"").arg(email);
        if (allowed) {
            QVERIFY(waitForSnack(env.app.get(), [](const QString &t) { return t == "User berhasil dibuat"; }));
            const QJsonArray created = serverList(*m_server, QStringLiteral("users"), filter);
            QCOMPARE(created.size(), 1);
            const QJsonObject user = created.first().toObject();
            QCOMPARE(user.value(QStringLiteral("role")).toString(), role);
            QCOMPARE(user.value(QStringLiteral("is_active")).toBool(), true);
            // When carriesUnit is set, the new user takes the creator's id_upt and id_regional.
            // The Superuser rows expect both to be empty strings.
            QCOMPARE(user.value(QStringLiteral("id_upt")).toString(), carriesUnit ? account.idUpt : QString());
            QCOMPARE(user.value(QStringLiteral("id_regional")).toString(),
                     carriesUnit ? account.idRegional : QString());
            // The new account signs in with the password typed.
            QVERIFY(!m_server->signIn(email, password).isEmpty());
        } else {
            // A refusal shows one fixed, general message rather than the server's reason.
            QVERIFY(waitForSnack(env.app.get(), [](const QString &t) {
                return t == "Gagal membuat user baru. Silakan periksa data input Anda.";
            }));
            // Compares the snack text being shown at this moment, which must not expose a raw
            // exception.
            QVERIFY(!snackText(env.app.get()).contains(QLatin1String("Exception")));
            // Nothing with the e-mail reached the server, so a refusal leaves no partial account
            // behind.
            QCOMPARE(serverList(*m_server, QStringLiteral("users"), filter).size(), 0);
            // The input stays for a correction, the screen stays open.
            QCOMPARE(form->emailField()->text(), email);
            QCOMPARE(env.app->navigator()->depth(), depth);
            QCOMPARE(env.app->navigator()->top(), screen);
        }
        // The wait for idle comes before the log is read, so lines written by requests that were
        // still running are checked too.
        QVERIFY(QTest::qWaitFor([&] { return env.isIdle(); }));
        // Every captured log line is searched for the plaintext password. A hit fails the test and
        // quotes the line.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(password), qPrintable(QStringLiteral("password in the log: ") + line));
    }

    // Goes the whole way through the shell as UPT. A quick action on the dashboard pushes
    // CreateUserScreen onto the page navigator, with UPT's single offered role, User, already
    // chosen. Return in the confirmation field saves, and success pops the screen so that only the
    // dashboard is left at depth 1.
    void users_createUserScreenClosesAfterSaving()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Upt));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.waitForDashboardData());
        Navigator *pages = shell->pageNavigator();
        // The dashboard builds its quick actions after its data arrives, so the button is awaited
        // rather than expected at once.
        QTRY_VERIFY(pages->top()->findChild<QPushButton *>(QStringLiteral("quickAction_tambahUser")));
        click(pages->top(), QStringLiteral("quickAction_tambahUser"));
        auto *screen = qobject_cast<CreateUserScreen *>(pages->top());
        QVERIFY(screen);
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("createUserTitle"))->text(),
                 QStringLiteral("Tambah User Baru"));
        QCOMPARE(screen->form()->roleField()->currentText(), QStringLiteral("User"));
        const QString password = TestServer::randomPassword();
        screen->form()->nameField()->setText(QStringLiteral("Petugas Baru"));
        screen->form()->emailField()->setText(QStringLiteral("petugas-%1@torvela.test").arg(++m_counter));
        screen->form()->passwordField()->setText(password);
        screen->form()->passwordConfirmField()->setText(password);
        // Return in the last field submits the form; the save button is never clicked.
        QTest::keyClick(screen->form()->passwordConfirmField()->lineEdit(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return pages->depth() == 1; }));
        QVERIFY(QTest::qWaitFor([&] { return env.isIdle(); }));
    }

    void users_pageSearchesPagesAndShowsDetail()
    {
        // 17 accounts that only this search finds, one with a quote in its name.
        const QString marker = QStringLiteral("cari%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        // Account 0 gets the quoted name used later on. Even-numbered accounts are active and odd
        // ones inactive, so both status texts appear.
        for (int i = 0; i < 17; ++i) {
            const QString password = TestServer::randomPassword();
            m_server->createRecordAsSuperuser(
                QStringLiteral("users"),
                {{QStringLiteral("email"), QStringLiteral("%1-%2@torvela.test").arg(marker).arg(i)},
                 {QStringLiteral("emailVisibility"), true},
                 {QStringLiteral("password"), password},
                 {QStringLiteral("passwordConfirm"), password},
                 {QStringLiteral("name"), i == 0 ? QStringLiteral("Budi \"%1\"").arg(marker)
                                                 : QStringLiteral("Pengguna %1 %2").arg(marker).arg(i)},
                 {QStringLiteral("role"), Roles::User},
                 {QStringLiteral("is_active"), i % 2 == 0}});
        }

        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Superuser));
        auto *page = openPage<UsersDesktopPage>(env);
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return !env.users->isLoading() && page->table()->isVisible(); }));

        auto *search = page->findChild<QLineEdit *>(QStringLiteral("userSearch"));
        QCOMPARE(search->placeholderText(), QStringLiteral("Cari user..."));
        search->setText(marker);
        QTest::keyClick(search, Qt::Key_Return);
        // The first request brings 15 of the 17 accounts, so a second page exists and the
        // load-more button must be visible.
        QVERIFY(QTest::qWaitFor([&] { return !env.users->isLoading() && env.users->users().size() == 15; }));
        QCOMPARE(page->currentPage(), 1);
        QCOMPARE(page->table()->visibleRowCount(), 15);
        auto *loadMore = page->findChild<QPushButton *>(QStringLiteral("loadMoreButton"));
        QVERIFY(loadMore->isVisible());
        click(page, QStringLiteral("loadMoreButton"));
        // Reaching the end of the table while that page loads asks for nothing more.
        QVERIFY(page->isLoadingMore());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("loadMoreProgress"))->isVisible());
        page->_loadMoreUsers();
        // The page number moved to 2 with the click, and the extra call made while that page loads
        // leaves it at 2 rather than asking for page 3.
        QCOMPARE(page->currentPage(), 2);
        // Fifteen plus the remaining two makes 17. With the list complete, the load-more button
        // hides.
        QVERIFY(QTest::qWaitFor([&] { return !page->isLoadingMore() && env.users->users().size() == 17; }));
        QCOMPARE(page->currentPage(), 2);
        QVERIFY(!loadMore->isVisible());
        // Nothing more to ask for: a scroll to the end requests nothing.
        page->_loadMoreUsers();
        QCOMPARE(page->currentPage(), 2);
        QVERIFY(columnTexts(page->table(), 1).contains(QStringLiteral("%1-0@torvela.test").arg(marker)));
        // Column 4 holds the status. Its texts, taken as a set, must be exactly the two values
        // that the alternating is_active seed produces.
        QCOMPARE(page->table()->sourceModel()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Status"));
        const QStringList statuses = columnTexts(page->table(), 4);
        QCOMPARE(QSet<QString>(statuses.begin(), statuses.end()),
                 (QSet<QString>{QStringLiteral("Active"), QStringLiteral("Inactive")}));

        // A click on a row opens the detail panel.
        const int row = rowWithText(page->table(), 1, QStringLiteral("%1-0@torvela.test").arg(marker));
        QVERIFY(row >= 0);
        clickRow(page->table(), row);
        auto *panel = qobject_cast<DesktopSlidePanel *>(ModalOverlay::topmost(env.app.get()));
        QVERIFY(panel);
        QCOMPARE(panel->title(), QStringLiteral("Detail User"));
        // The detail panel is 560 wide, whereas the creation panel below is 520.
        QCOMPARE(panel->panelWidth(), 560);
        QWidget *detail = panel->findChild<QWidget *>(QStringLiteral("userDetailPanel"));
        QVERIFY(detail);
        QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("detailValue_Email"))->text(),
                 QStringLiteral("%1-0@torvela.test").arg(marker));
        QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("detailFlag_Active"))->text(), QStringLiteral("Yes"));
        // The initial comes from the account's name, "Budi …", not from its e-mail.
        QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("detailInitial"))->text(), QStringLiteral("B"));
        QVERIFY(saveScreenshot(env.app.get(), QStringLiteral("users.png")));
        // The panel is closed and the wait confirms it is gone, so the next search types into the
        // page rather than behind an overlay.
        panel->done();
        QVERIFY(waitForNoDialog(env.app.get()));

        // A quote in the search is a quote in a name, not filter syntax.
        search->setText(QStringLiteral("Budi \"%1\"").arg(marker));
        QTest::keyClick(search, Qt::Key_Return);
        // The exact quoted name matches only account 0.
        QVERIFY(QTest::qWaitFor([&] { return !env.users->isLoading() && env.users->users().size() == 1; }));
        // Text shaped like filter syntax is searched as a plain string. It therefore matches no
        // user, and the page shows its empty-list label.
        search->setText(QStringLiteral("x\" || id != \""));
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !env.users->isLoading(); }));
        QCOMPARE(env.users->users().size(), 0);
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("usersEmpty"))->isVisible());

        // The creation panel, with the role still to be chosen.
        click(page, QStringLiteral("addUserButton"));
        auto *formPanel = qobject_cast<DesktopSlidePanel *>(ModalOverlay::topmost(env.app.get()));
        QVERIFY(formPanel);
        QCOMPARE(formPanel->title(), QStringLiteral("Tambah User Baru"));
        QCOMPARE(formPanel->panelWidth(), 520);
        QVERIFY(formPanel->findChild<QWidget *>(QStringLiteral("userFormPanel")));
        auto *form = formPanel->findChild<NewUserForm *>();
        // Saving the untouched form only shows the field errors; the panel stays open for the next
        // step.
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QCOMPARE(form->nameField()->errorText(), QStringLiteral("Nama harus diisi"));
        QVERIFY(saveScreenshot(env.app.get(), QStringLiteral("user_form.png")));

        // Saving closes the panel and reloads the list.
        const QString password = TestServer::randomPassword();
        form->nameField()->setText(QStringLiteral("Zaenal %1").arg(marker));
        form->emailField()->setText(QStringLiteral("%1-new@torvela.test").arg(marker));
        form->roleField()->setCurrentValue(Roles::User);
        form->passwordField()->setText(password);
        form->passwordConfirmField()->setText(password);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QVERIFY(waitForNoDialog(env.app.get()));
        // After the save the list reloads from its first page.
        QVERIFY(QTest::qWaitFor([&] { return !env.users->isLoading() && page->currentPage() == 1; }));
        QVERIFY(QTest::qWaitFor([&] { return env.isIdle(); }));
        // Exactly one server record has the new address, which shows the panel sent a single
        // create request.
        QVERIFY(serverList(*m_server, QStringLiteral("users"),
                           QStringLiteral("email = \"%1-new@torvela.test\"").arg(marker))
                    .size() == 1);
    }

    // ---- master data ----

    // Master data is changed by Superuser and Pusat only: the others see
    // the tables without "Tambah Data", edit or delete (host plants keep
    // their detail), and the server refuses them the same.
    void master_othersOnlyRead_data()
    {
        // Superuser and Pusat are not among the rows; they are the roles that change master data
        // in the round-trip tests.
        QTest::addColumn<QString>("role");
        QTest::newRow("Regional") << Roles::Regional;
        QTest::newRow("UPT") << Roles::Upt;
        QTest::newRow("User") << Roles::User;
    }

    void master_othersOnlyRead()
    {
        QFETCH(QString, role);
        const TestServer::Account &account = m_accounts.value(role);
        DesktopEnv env(m_server->url(), account);
        auto *tanaman = openPage<TanamanDesktopPage>(env);
        QVERIFY(tanaman);
        QVERIFY(QTest::qWaitFor([&] { return !env.tanaman->isLoading(); }));
        // isVisibleTo asks whether the button would be visible with the page shown, so the check
        // does not depend on the window's state.
        QVERIFY(!tanaman->findChild<QPushButton *>(QStringLiteral("addButton"))->isVisibleTo(tanaman));
        // Host plants keep a detail action; the sample parts page below offers no row action at
        // all.
        QCOMPARE(actionKeys(tanaman->table()), QStringList{QStringLiteral("detail")});
        auto *bagian = openPage<BagianSampelDesktopPage>(env);
        QVERIFY(bagian);
        QVERIFY(QTest::qWaitFor([&] { return !env.bagianSampel->isLoading(); }));
        QVERIFY(!bagian->findChild<QPushButton *>(QStringLiteral("addButton"))->isVisibleTo(bagian));
        QCOMPARE(actionKeys(bagian->table()), QStringList{});

        // Posts straight to the server with the role's own token, so the refusal is checked apart
        // from the hidden UI.
        const TestServer::Reply refused =
            m_server->request("POST", QStringLiteral("/api/collections/fit_tanaman/records"),
                              {{QStringLiteral("nama_umum"), unique(QStringLiteral("Tanaman terlarang"))}},
                              m_server->signIn(account.email, account.password));
        // The server answers 400 for each of these roles.
        QCOMPARE(refused.status, 400);
        // Waits until the environment is idle, so no request from the two pages is still running
        // when the env goes away.
        QVERIFY(QTest::qWaitFor([&] { return env.isIdle(); }));
    }

    void tanaman_roundTrip()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        auto *page = openPage<TanamanDesktopPage>(env);
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return !env.tanaman->isLoading(); }));
        // Pusat gets all three actions, in this order, which is what clickAction's index depends
        // on.
        QCOMPARE(actionKeys(page->table()), (QStringList{"detail", "edit", "delete"}));

        // Blanks only: "Simpan" does nothing and the dialog stays.
        click(page, QStringLiteral("addButton"));
        AlertDialog *dialog = waitForDialog(env.app.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Tambah Data Inang"));
        auto *namaUmum = dialog->findChild<LabeledTextField *>(QStringLiteral("fieldNamaUmum"));
        // A new plant starts with the status "lokal".
        QCOMPARE(dialog->findChild<DropdownField *>(QStringLiteral("fieldStatusAsal"))->currentText(),
                 QStringLiteral("lokal"));
        namaUmum->setText(QStringLiteral("   "));
        QSignalSpy tanamanChanges(env.tanaman.get(), &StateHolder::changed);
        click(dialog, QStringLiteral("alertAction_Simpan"));
        // A save greys the dialog and tells the list's holder at once, before
        // it waits for the server: neither happened.
        QVERIFY(dialog->panel()->isEnabled());
        QCOMPARE(tanamanChanges.count(), 0);
        // The failed save also leaves the dialog open.
        QVERIFY(!dialog->isFinished());

        const QString name = unique(QStringLiteral("Cabai"));
        // Year chips are named by year number. With current year Y, the chip clicked below is
        // yearChip_ followed by Y+1.
        const QString thisYear = QString::number(QDate::currentDate().year());
        const QString nextYear = QString::number(QDate::currentDate().year() + 1);
        // The name is padded with spaces; the exact-name filter below finding one record shows it
        // was stored trimmed.
        namaUmum->setText(QStringLiteral("  %1  ").arg(name));
        dialog->findChild<LabeledTextField *>(QStringLiteral("fieldNamaIlmiah"))->setText(QStringLiteral("Capsicum"));
        dialog->findChild<DropdownField *>(QStringLiteral("fieldStatusAsal"))
            ->setCurrentValue(QStringLiteral("ex_impor"));
        click(dialog, QStringLiteral("yearChip_") + nextYear);
        click(dialog, QStringLiteral("alertAction_Simpan"));
        QVERIFY(waitForNoDialog(env.app.get()));
        QJsonArray found =
            serverList(*m_server, QStringLiteral("fit_tanaman"), QStringLiteral("nama_umum = \"%1\"").arg(name));
        QCOMPARE(found.size(), 1);
        const QString id = found.first().toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(found.first().toObject().value(QStringLiteral("status_asal")).toString(), QStringLiteral("ex_impor"));
        // The years are stored as a JSON array of strings, here holding just next year.
        QCOMPARE(found.first().toObject().value(QStringLiteral("tahun")).toArray(), QJsonArray{nextYear});
        int row = rowWithText(page->table(), 1, name);
        QVERIFY(row >= 0);

        // A year two years back has no chip and stays after an edit.
        const QString old = QString::number(QDate::currentDate().year() - 2);
        // Sets the years straight on the server, including one two years back, for which the
        // dialog has no chip.
        m_server->request("PATCH", QStringLiteral("/api/collections/fit_tanaman/records/") + id,
                          {{QStringLiteral("tahun"), QJsonArray{old, nextYear}}}, m_server->superuserToken());
        // Waits on the forced fetch so the table holds the patched record before its row is looked
        // up again.
        awaitTask(env.tanaman->fetchTanaman(true));
        row = rowWithText(page->table(), 1, name);
        QVERIFY(clickAction(page->table(), row, QStringLiteral("edit")));
        dialog = waitForDialog(env.app.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Edit Data Inang"));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("yearChip_") + nextYear)->isChecked());
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("yearChip_") + old));
        // Clicking this year's chip adds the year to the set.
        click(dialog, QStringLiteral("yearChip_") + thisYear);
        dialog->findChild<LabeledTextField *>(QStringLiteral("fieldNamaUmum"))
            ->setText(name + QStringLiteral(" Merah"));
        click(dialog, QStringLiteral("alertAction_Simpan"));
        QVERIFY(waitForNoDialog(env.app.get()));
        const QJsonObject edited = serverRecord(*m_server, QStringLiteral("fit_tanaman"), id);
        QCOMPARE(edited.value(QStringLiteral("nama_umum")).toString(), name + QStringLiteral(" Merah"));
        // The old year survives the edit and the new one is appended, giving old, next year, this
        // year in that order.
        QCOMPARE(edited.value(QStringLiteral("tahun")).toArray(), (QJsonArray{old, nextYear, thisYear}));

        // The table with its actions, then the detail panel.
        row = rowWithText(page->table(), 1, name + QStringLiteral(" Merah"));
        QVERIFY(saveScreenshot(env.app.get(), QStringLiteral("tanaman.png")));
        clickRow(page->table(), row);
        auto *panel = qobject_cast<DesktopSlidePanel *>(ModalOverlay::topmost(env.app.get()));
        QVERIFY(panel);
        QCOMPARE(panel->title(), name + QStringLiteral(" Merah"));
        // Plant details open in a 480-wide panel, narrower than the user and document panels.
        QCOMPARE(panel->panelWidth(), 480);
        QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("detailValue_ID"))->text(), id);
        QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("detailValue_Tahun"))->text(),
                 QStringList({old, nextYear, thisYear}).join(QStringLiteral(", ")));
        panel->done();
        QVERIFY(waitForNoDialog(env.app.get()));

        // Delete: "Batal" keeps it, "Hapus" removes it.
        QVERIFY(clickAction(page->table(), row, QStringLiteral("delete")));
        dialog = waitForDialog(env.app.get());
        QCOMPARE(dialog->title(), QStringLiteral("Hapus Data?"));
        QCOMPARE(dialog->message(), QStringLiteral("Apakah Anda yakin ingin menghapus data inang \"%1\"?")
                                        .arg(name + QStringLiteral(" Merah")));
        click(dialog, QStringLiteral("alertAction_Batal"));
        QVERIFY(waitForNoDialog(env.app.get()));
        // After "Batal" the record still answers with its own id.
        QCOMPARE(serverRecord(*m_server, QStringLiteral("fit_tanaman"), id).value(QStringLiteral("id")).toString(), id);
        // The same row index still fits, because cancelling changed nothing in the table.
        QVERIFY(clickAction(page->table(), row, QStringLiteral("delete")));
        dialog = waitForDialog(env.app.get());
        click(dialog, QStringLiteral("alertAction_Hapus"));
        QVERIFY(waitForNoDialog(env.app.get()));
        QCOMPARE(serverList(*m_server, QStringLiteral("fit_tanaman"), QStringLiteral("id = \"%1\"").arg(id)).size(), 0);
        // The row also leaves the table, not only the server.
        QCOMPARE(rowWithText(page->table(), 1, name + QStringLiteral(" Merah")), -1);
    }

    void bagianSampel_roundTrip()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Superuser));
        auto *page = openPage<BagianSampelDesktopPage>(env);
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return !env.bagianSampel->isLoading(); }));
        // Sample parts have no detail action, only edit and delete, even for Superuser.
        QCOMPARE(actionKeys(page->table()), (QStringList{"edit", "delete"}));

        const QString name = unique(QStringLiteral("Akar"));
        click(page, QStringLiteral("addButton"));
        AlertDialog *dialog = waitForDialog(env.app.get());
        QCOMPARE(dialog->title(), QStringLiteral("Tambah Bagian Sampel"));
        auto *field = dialog->findChild<LabeledTextField *>(QStringLiteral("fieldNamaBagianSampel"));
        // The name field holds the focus when the dialog opens, so keyClicks types straight into
        // it.
        QVERIFY(field->lineEdit()->hasFocus());
        QTest::keyClicks(field->lineEdit(), name);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return); // Enter saves
        QVERIFY(waitForNoDialog(env.app.get()));
        QJsonArray found =
            serverList(*m_server, QStringLiteral("fit_bagian_sampel"), QStringLiteral("name = \"%1\"").arg(name));
        QCOMPARE(found.size(), 1);
        const QString id = found.first().toObject().value(QStringLiteral("id")).toString();
        int row = rowWithText(page->table(), 1, name);
        QVERIFY(row >= 0);
        // Column 2 shows the creation date as yyyy-MM-dd, which for a new record is today.
        QCOMPARE(page->table()->sourceModel()->index(row, 2).data().toString(),
                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));

        // From the keyboard: F2 edits the current row, Delete deletes it.
        auto keyOnRow = [&](int r, Qt::Key key) {
            // Gives the view the focus and makes the row current through the proxy, so the key
            // goes to the table as it would from a person.
            QTableView *view = page->table()->view();
            view->setFocus();
            view->setCurrentIndex(
                page->table()->proxyModel()->mapFromSource(page->table()->sourceModel()->index(r, 1)));
            QTest::keyClick(view, key);
        };
        keyOnRow(row, Qt::Key_F2);
        dialog = waitForDialog(env.app.get());
        QCOMPARE(dialog->title(), QStringLiteral("Edit Bagian Sampel"));
        field = dialog->findChild<LabeledTextField *>(QStringLiteral("fieldNamaBagianSampel"));
        QCOMPARE(field->text(), name);
        field->setText(name + QStringLiteral(" Serabut"));
        click(dialog, QStringLiteral("alertAction_Simpan"));
        QVERIFY(waitForNoDialog(env.app.get()));
        QCOMPARE(
            serverRecord(*m_server, QStringLiteral("fit_bagian_sampel"), id).value(QStringLiteral("name")).toString(),
            name + QStringLiteral(" Serabut"));

        row = rowWithText(page->table(), 1, name + QStringLiteral(" Serabut"));
        keyOnRow(row, Qt::Key_Delete);
        dialog = waitForDialog(env.app.get());
        // The delete prompt names the record with its edited name.
        QCOMPARE(dialog->message(),
                 QStringLiteral("Apakah Anda yakin ingin menghapus bagian sampel \"%1 Serabut\"?").arg(name));
        click(dialog, QStringLiteral("alertAction_Hapus"));
        QVERIFY(waitForNoDialog(env.app.get()));
        QCOMPARE(
            serverList(*m_server, QStringLiteral("fit_bagian_sampel"), QStringLiteral("id = \"%1\"").arg(id)).size(),
            0);
    }

    void optTarget_roundTripAndFilter()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        auto *page = openPage<OptTargetDesktopPage>(env);
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return !env.optTargets->isLoading(); }));

        const QString name = unique(QStringLiteral("Bemisia tabaci"));
        click(page, QStringLiteral("addButton"));
        AlertDialog *dialog = waitForDialog(env.app.get());
        QCOMPARE(dialog->title(), QStringLiteral("Tambah OPT Target"));
        // The category starts empty, so a new target pest must be given one explicitly.
        QCOMPARE(dialog->findChild<DropdownField *>(QStringLiteral("fieldGolongan"))->currentValue(), QVariant());
        dialog->findChild<LabeledTextField *>(QStringLiteral("fieldNamaOptTarget"))->setText(name);
        dialog->findChild<DropdownField *>(QStringLiteral("fieldGolongan"))
            ->setCurrentValue(QStringLiteral("Serangga"));
        click(dialog, QStringLiteral("alertAction_Simpan"));
        QVERIFY(waitForNoDialog(env.app.get()));
        QJsonArray found =
            serverList(*m_server, QStringLiteral("fit_opt_target"), QStringLiteral("name = \"%1\"").arg(name));
        QCOMPARE(found.size(), 1);
        const QString id = found.first().toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(found.first().toObject().value(QStringLiteral("golongan")).toString(), QStringLiteral("Serangga"));

        // The category chips filter exactly; choosing the chosen one again clears.
        const int all = page->table()->visibleRowCount();
        // Only Virus rows remain, so the new Serangga entry is gone and every column 2 text reads
        // Virus.
        click(page, QStringLiteral("categoryChip_Virus"));
        QCOMPARE(page->selectedCategory(), QStringLiteral("Virus"));
        QVERIFY(!columnTexts(page->table(), 1).contains(name));
        for (const QString &g : columnTexts(page->table(), 2))
            QCOMPARE(g, QStringLiteral("Virus"));
        click(page, QStringLiteral("categoryChip_Serangga"));
        QVERIFY(columnTexts(page->table(), 1).contains(name));
        QVERIFY(saveScreenshot(env.app.get(), QStringLiteral("opt_target.png")));
        // The numbering in column 0 starts at 1 again within the filtered list.
        QCOMPARE(columnTexts(page->table(), 0).first(), QStringLiteral("1"));
        // Clicking the chosen chip a second time clears the category, checks the "Semua" chip and
        // restores the full count.
        click(page, QStringLiteral("categoryChip_Serangga"));
        QCOMPARE(page->selectedCategory(), QString());
        QVERIFY(page->findChild<QPushButton *>(QStringLiteral("categoryChip_Semua"))->isChecked());
        QCOMPARE(page->table()->visibleRowCount(), all);

        int row = rowWithText(page->table(), 1, name);
        QVERIFY(clickAction(page->table(), row, QStringLiteral("edit")));
        dialog = waitForDialog(env.app.get());
        // The edit dialog opens with the stored category already chosen.
        QCOMPARE(dialog->findChild<DropdownField *>(QStringLiteral("fieldGolongan"))->currentText(),
                 QStringLiteral("Serangga"));
        dialog->findChild<DropdownField *>(QStringLiteral("fieldGolongan"))->setCurrentValue(QStringLiteral("Tungau"));
        click(dialog, QStringLiteral("alertAction_Simpan"));
        QVERIFY(waitForNoDialog(env.app.get()));
        QCOMPARE(
            serverRecord(*m_server, QStringLiteral("fit_opt_target"), id).value(QStringLiteral("golongan")).toString(),
            QStringLiteral("Tungau"));

        row = rowWithText(page->table(), 1, name);
        QVERIFY(clickAction(page->table(), row, QStringLiteral("delete")));
        dialog = waitForDialog(env.app.get());
        QCOMPARE(dialog->message(), QStringLiteral("Apakah Anda yakin ingin menghapus OPT Target \"%1\"?").arg(name));
        click(dialog, QStringLiteral("alertAction_Hapus"));
        QVERIFY(waitForNoDialog(env.app.get()));
        QCOMPARE(serverList(*m_server, QStringLiteral("fit_opt_target"), QStringLiteral("id = \"%1\"").arg(id)).size(),
                 0);
    }

    void masterData_rowInUseIsNotDeleted_data()
    {
        // The collection under test and the word its refusal message must begin with.
        QTest::addColumn<QString>("collection");
        QTest::addColumn<QString>("thing");
        QTest::newRow("plant") << "fit_tanaman"
                               << "Data inang";
        QTest::newRow("sample part") << "fit_bagian_sampel"
                                     << "Bagian sampel";
        QTest::newRow("target pest") << "fit_opt_target"
                                     << "OPT Target";
    }

    void masterData_rowInUseIsNotDeleted()
    {
        QFETCH(QString, collection);
        QFETCH(QString, thing);
        // A field record that uses a plant, a sample part and (through its
        // link) a target pest.
        const TestServer::Account upt = m_accounts.value(Roles::Upt);
        // One tag names every seeded record, so the row can be found by the same text whichever of
        // the three tables is open.
        const QString tag = unique(QStringLiteral("Dipakai"));
        // Creates a record as superuser and returns its id.
        auto make = [&](const QString &c, const QJsonObject &body) {
            return m_server->createRecordAsSuperuser(c, body).value(QStringLiteral("id")).toString();
        };
        const QString ekosistem = make(QStringLiteral("fit_ekosistem"), {{QStringLiteral("name"), tag}});
        const QString tanaman =
            make(QStringLiteral("fit_tanaman"),
                 {{QStringLiteral("nama_umum"), tag}, {QStringLiteral("status_asal"), QStringLiteral("lokal")}});
        const QString bagian = make(QStringLiteral("fit_bagian_sampel"), {{QStringLiteral("name"), tag}});
        const QString opt = make(QStringLiteral("fit_opt_target"), {{QStringLiteral("name"), tag}});
        // The field record uses the plant and the sample part directly, and carries the UPT
        // account's user and unit ids.
        const QString field =
            make(QStringLiteral("fit_data_lapangan"),
                 {{QStringLiteral("kode_sampel_lapangan"), QStringLiteral("14122026-BGR-TAN-%1").arg(m_counter)},
                  {QStringLiteral("latitude"), -6.595},
                  {QStringLiteral("longitude"), 106.8166},
                  {QStringLiteral("id_user"), upt.id},
                  {QStringLiteral("id_upt"), upt.idUpt},
                  {QStringLiteral("id_regional"), upt.idRegional},
                  {QStringLiteral("id_ekosistem"), ekosistem},
                  {QStringLiteral("id_tanaman"), tanaman},
                  {QStringLiteral("id_bagian_sampel"), bagian}});
        // This link record ties the target pest to the field record.
        make(QStringLiteral("fit_data_opt_target"),
             {{QStringLiteral("id_data_lapangan"), field}, {QStringLiteral("id_opt_target"), opt}});

        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        MasterDataDesktopPage *page = nullptr;
        QString id;
        // Picks the page and the id of the record that must survive, based on the collection. All
        // three pages share MasterDataDesktopPage.
        if (collection == QLatin1String("fit_tanaman")) {
            page = openPage<TanamanDesktopPage>(env);
            id = tanaman;
        } else if (collection == QLatin1String("fit_bagian_sampel")) {
            page = openPage<BagianSampelDesktopPage>(env);
            id = bagian;
        } else {
            page = openPage<OptTargetDesktopPage>(env);
            id = opt;
        }
        QVERIFY(page);
        // Waits until the environment is idle and the tagged row is there, since the seeded
        // records are loaded with the page.
        QVERIFY(QTest::qWaitFor([&] { return env.isIdle() && rowWithText(page->table(), 1, tag) >= 0; }));
        QVERIFY(clickAction(page->table(), rowWithText(page->table(), 1, tag), QStringLiteral("delete")));
        AlertDialog *dialog = waitForDialog(env.app.get());
        QVERIFY(dialog);
        click(dialog, QStringLiteral("alertAction_Hapus"));
        // The failure is shown inside the confirmation dialog, not in a snack bar.
        auto *failure = dialog->findChild<QLabel *>(QStringLiteral("dialogFailure"));
        QVERIFY(QTest::qWaitFor([&] { return failure->isVisible(); }));
        // Said in words, with the dialog still open and the row still there.
        QVERIFY2(failure->text().startsWith(thing + QStringLiteral(" ini masih dipakai oleh data lain")),
                 qPrintable(failure->text()));
        // Neither a raw exception nor the HTTP status reaches the person.
        QVERIFY(!failure->text().contains(QLatin1String("Exception")));
        QVERIFY(!failure->text().contains(QLatin1String("400")));
        QVERIFY(!dialog->isFinished());
        // The record is still on the server, read back by id.
        QCOMPARE(serverRecord(*m_server, collection, id).value(QStringLiteral("id")).toString(), id);
        QVERIFY(rowWithText(page->table(), 1, tag) >= 0);
        click(dialog, QStringLiteral("alertAction_Batal"));
        QVERIFY(waitForNoDialog(env.app.get()));
    }

    void masterData_failureTexts()
    {
        // A refusal other than a row in use keeps the reason, without our prefixes.
        QCOMPARE(
            MasterDataDesktopPage::friendlyFailure(
                QStringLiteral("Failed to create tanaman: Exception: Gagal menambah tanaman: Failed to create record."),
                false, QStringLiteral("data inang")),
            QStringLiteral("Gagal menyimpan data: Gagal menambah tanaman: Failed to create record."));
        // The boolean picks the delete prefix instead of the save prefix. Each time the leading
        // technical wrappers, such as "Exception: ", are dropped and the inner reason is kept.
        QCOMPARE(MasterDataDesktopPage::friendlyFailure(
                     QStringLiteral("Exception: Gagal menghapus OPT Target: Connection refused"), true,
                     QStringLiteral("OPT Target")),
                 QStringLiteral("Gagal menghapus data: Gagal menghapus OPT Target: Connection refused"));
    }

    // ---- documents ----

    void documents_roundTrip_data()
    {
        // Headers are compared in order. Pedoman adds Kategori and Laporan Pemantauan adds UPT,
        // each at column 1, so the other columns shift right by one.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("collection");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("Arahan") << "Arahan"
                                << "fit_arahan" << QStringList{"No", "Tahun", "Link", "Created", "Actions"};
        QTest::newRow("Rumusan") << "Rumusan"
                                 << "fit_rumusan" << QStringList{"No", "Tahun", "Link", "Created", "Actions"};
        QTest::newRow("Pedoman") << "Pedoman"
                                 << "fit_metoda"
                                 << QStringList{"No", "Kategori", "Tahun", "Link", "Created", "Actions"};
        QTest::newRow("Laporan Pemantauan")
            << "Laporan Pemantauan"
            << "fit_laporan_pemantauan" << QStringList{"No", "UPT", "Tahun", "Link", "Created", "Actions"};
    }

    void documents_roundTrip()
    {
        QFETCH(QString, page);
        QFETCH(QString, collection);
        QFETCH(QStringList, headers);
        const TestServer::Account pusat = m_accounts.value(Roles::Pusat);
        // A fresh UPT under Pusat's regional. The report rows reference it, and its name must show
        // in their tables.
        const QString uptName = unique(QStringLiteral("UPT Dokumen"));
        const QString upt = m_server->createUpt(uptName, pusat.idRegional);

        // One document already there.
        QJsonObject existing{
            {QStringLiteral("tahun"), QStringLiteral("2025")},
            {QStringLiteral("link"), QStringLiteral("https://drive.torvela.test/%1").arg(++m_counter)}};
        // A guideline needs a category; "manual" must appear as "Manual" in the table.
        if (collection == QLatin1String("fit_metoda"))
            existing.insert(QStringLiteral("kategori"), QStringLiteral("manual"));
        if (collection == QLatin1String("fit_laporan_pemantauan"))
            existing.insert(QStringLiteral("upt"), upt);
        // The id is kept so the seeded document can be removed at the end.
        const QString existingId = recordId(m_server->createRecordAsSuperuser(collection, existing));

        DesktopEnv env(m_server->url(), pusat);
        FitDocumentPageBase *p = nullptr;
        if (page == QLatin1String("Arahan"))
            p = openPage<ArahanDesktopPage>(env);
        else if (page == QLatin1String("Rumusan"))
            p = openPage<RumusanDesktopPage>(env);
        else if (page == QLatin1String("Pedoman"))
            p = openPage<PedomanDesktopPage>(env);
        else
            p = openPage<LaporanPemantauanDesktopPage>(env);
        QVERIFY(p);
        // Waits until loading ends, then requires Done, so a Failed load fails here.
        QVERIFY(QTest::qWaitFor([&] { return p->loadState() != FitDocumentPageBase::LoadState::Loading; }));
        QCOMPARE(p->loadState(), FitDocumentPageBase::LoadState::Done);
        QStringList shownHeaders;
        for (int c = 0; c < p->table()->sourceModel()->columnCount(); ++c)
            shownHeaders << p->table()->sourceModel()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shownHeaders, headers);
        QCOMPARE(actionKeys(p->table()), (QStringList{"detail", "edit", "delete"}));
        // The link column moves with the extra column. It is 2 for Arahan and Rumusan, and 3 for
        // Pedoman and Laporan Pemantauan.
        const int linkColumn = int(headers.indexOf(QStringLiteral("Link")));
        QVERIFY(rowWithText(p->table(), linkColumn, existing.value(QStringLiteral("link")).toString()) >= 0);
        if (collection == QLatin1String("fit_metoda"))
            QVERIFY(columnTexts(p->table(), 1).contains(QStringLiteral("Manual")));
        if (collection == QLatin1String("fit_laporan_pemantauan"))
            QVERIFY(columnTexts(p->table(), 1).contains(uptName));

        // Add: unsafe links are refused in the form, before any request.
        auto *add = p->findChild<QPushButton *>(QStringLiteral("addDocumentButton"));
        QVERIFY(add);
        // The button text is "Tambah " followed by the page name from the data row.
        QCOMPARE(add->text(), QStringLiteral("Tambah ") + page);
        QTest::mouseClick(add, Qt::LeftButton);
        auto *dialog = qobject_cast<FitDocumentFormDialog *>(waitForDialog(env.app.get()));
        QVERIFY(dialog);
        // The add form starts at the year 2024.
        QCOMPARE(dialog->tahunField()->currentText(), QStringLiteral("2024"));
        // Only the report form has a unit field. Saving without a unit shows its error, and a unit
        // is then chosen so the link checks below stand on their own.
        if (dialog->uptField()) {
            QCOMPARE(dialog->uptField()->currentValue(), QVariant());
            click(dialog, QStringLiteral("alertAction_Simpan"));
            QCOMPARE(dialog->uptField()->errorText(), QStringLiteral("UPT harus dipilih"));
            QVERIFY(dialog->uptField()->setCurrentValue(upt));
        }
        // A new guideline starts in the category "pedoman".
        if (dialog->kategoriField())
            QCOMPARE(dialog->kategoriField()->currentValue().toString(), QStringLiteral("pedoman"));
        for (const QString &bad : {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("drive.torvela.test/x"), QString()}) {
            dialog->linkField()->setText(bad);
            click(dialog, QStringLiteral("alertAction_Simpan"));
            QVERIFY(!dialog->isFinished());
            QCOMPARE(dialog->linkField()->errorText(),
                     bad.isEmpty() ? QStringLiteral("Link tidak boleh kosong")
                                   : QStringLiteral("Link harus berupa alamat web yang diawali http:// atau https://"));
        }
        const QString link = QStringLiteral("https://drive.torvela.test/baru-%1").arg(++m_counter);
        dialog->tahunField()->setCurrentValue(QStringLiteral("2027"));
        dialog->linkField()->setText(link);
        click(dialog, QStringLiteral("alertAction_Simpan"));
        QVERIFY(waitForNoDialog(env.app.get()));
        // Waits for the reload to show the new row before the server is read.
        QVERIFY(QTest::qWaitFor([&] { return rowWithText(p->table(), linkColumn, link) >= 0; }));
        QJsonArray found = serverList(*m_server, collection, QStringLiteral("link = \"%1\"").arg(link));
        QCOMPARE(found.size(), 1);
        const QString id = recordId(found.first().toObject());
        QCOMPARE(found.first().toObject().value(QStringLiteral("tahun")).toString(), QStringLiteral("2027"));
        // Newest first.
        QCOMPARE(rowWithText(p->table(), linkColumn, link), 0);

        // Edit.
        QVERIFY(clickAction(p->table(), 0, QStringLiteral("edit")));
        // Row 0 is the document just added, since new documents come first.
        dialog = qobject_cast<FitDocumentFormDialog *>(waitForDialog(env.app.get()));
        QVERIFY(dialog);
        QCOMPARE(dialog->tahunField()->currentText(), QStringLiteral("2027"));
        QCOMPARE(dialog->linkField()->text(), link);
        dialog->tahunField()->setCurrentValue(QStringLiteral("2028"));
        click(dialog, QStringLiteral("alertAction_Simpan"));
        QVERIFY(waitForNoDialog(env.app.get()));
        const int tahunColumn = int(headers.indexOf(QStringLiteral("Tahun")));
        // Waits until the reload is Done and row 0 shows 2028. Row 0 must still be the edited
        // document.
        QVERIFY(QTest::qWaitFor([&] {
            return p->loadState() == FitDocumentPageBase::LoadState::Done &&
                   p->table()->sourceModel()->index(0, tahunColumn).data().toString() == QLatin1String("2028");
        }));
        QCOMPARE(serverRecord(*m_server, collection, id).value(QStringLiteral("tahun")).toString(),
                 QStringLiteral("2028"));

        // The detail panel (the screenshot of the guidelines page).
        clickRow(p->table(), 0);
        auto *panel = qobject_cast<DesktopSlidePanel *>(ModalOverlay::topmost(env.app.get()));
        QVERIFY(panel);
        // The panel's title is the page name from the data row.
        QCOMPARE(panel->title(), page);
        QCOMPARE(panel->panelWidth(), 520);
        auto *detail = panel->findChild<FitDocumentDetailPanel *>();
        QVERIFY(detail);
        // The year is shown with a "Tahun " prefix, for example "Tahun 2028".
        QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("detailTahun"))->text(), QStringLiteral("Tahun 2028"));
        QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("detailValue_ID"))->text(), id);
        if (collection == QLatin1String("fit_metoda")) {
            QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("detailValue_Kategori"))->text(),
                     QStringLiteral("Pedoman"));
            QVERIFY(saveScreenshot(env.app.get(), QStringLiteral("pedoman.png")));
        }
        if (collection == QLatin1String("fit_laporan_pemantauan"))
            QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("detailValue_UPT"))->text(), uptName);
        panel->done();
        QVERIFY(waitForNoDialog(env.app.get()));

        // Delete: cancel keeps it, confirm removes it and reloads.
        QVERIFY(clickAction(p->table(), 0, QStringLiteral("delete")));
        AlertDialog *confirm = waitForDialog(env.app.get());
        // Documents use a shorter, generic prompt than the master data pages, without the record's
        // name.
        QCOMPARE(confirm->title(), QStringLiteral("Hapus"));
        QCOMPARE(confirm->message(), QStringLiteral("Apakah Anda yakin ingin menghapus data ini?"));
        click(confirm, QStringLiteral("alertAction_Batal"));
        QVERIFY(waitForNoDialog(env.app.get()));
        QCOMPARE(serverRecord(*m_server, collection, id).value(QStringLiteral("id")).toString(), id);
        QVERIFY(clickAction(p->table(), 0, QStringLiteral("delete")));
        confirm = waitForDialog(env.app.get());
        click(confirm, QStringLiteral("alertAction_Hapus"));
        // Waits for the reload that follows the delete and drops the row.
        QVERIFY(QTest::qWaitFor([&] {
            return p->loadState() == FitDocumentPageBase::LoadState::Done &&
                   rowWithText(p->table(), linkColumn, link) < 0;
        }));
        QCOMPARE(serverList(*m_server, collection, QStringLiteral("id = \"%1\"").arg(id)).size(), 0);
        // Only the chosen document went; the seeded one is still listed.
        QVERIFY(rowWithText(p->table(), linkColumn, existing.value(QStringLiteral("link")).toString()) >= 0);
        // Removes the seeded document again, with the superuser token.
        m_server->request("DELETE", QStringLiteral("/api/collections/%1/records/%2").arg(collection, existingId), {},
                          m_server->superuserToken());
    }

    // Unlike master data, Superuser is among the roles that only read documents here;
    // documents_roundTrip adds, edits and deletes as Pusat.
    void documents_othersOnlyRead_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("Superuser") << Roles::Superuser;
        QTest::newRow("Regional") << Roles::Regional;
        QTest::newRow("UPT") << Roles::Upt;
        QTest::newRow("User") << Roles::User;
    }

    void documents_othersOnlyRead()
    {
        QFETCH(QString, role);
        // Seeds one guideline so that every row finds a non-empty table. Each data row adds one
        // more.
        m_server->createRecordAsSuperuser(QStringLiteral("fit_rumusan"),
                                          {{QStringLiteral("tahun"), QStringLiteral("2026")},
                                           {QStringLiteral("link"), QStringLiteral("https://drive.torvela.test/r")}});
        DesktopEnv env(m_server->url(), m_accounts.value(role));
        auto *page = openPage<RumusanDesktopPage>(env);
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->loadState() == FitDocumentPageBase::LoadState::Done; }));
        QVERIFY(page->table()->visibleRowCount() > 0);
        // For these roles the add button is not created at all, whereas the master data pages keep
        // theirs but hide it.
        QVERIFY(!page->findChild<QPushButton *>(QStringLiteral("addDocumentButton")));
        QCOMPARE(actionKeys(page->table()), QStringList{QStringLiteral("detail")});
    }

    void documents_emptyAndFailedStates()
    {
        // Nothing in the collection: the page's icon and "Tidak ada data".
        for (const QJsonValue &doc : serverList(*m_server, QStringLiteral("fit_arahan")))
            m_server->request("DELETE",
                              QStringLiteral("/api/collections/fit_arahan/records/") + recordId(doc.toObject()), {},
                              m_server->superuserToken());
        // Starts after the deletions, so the page's first load finds no arahan documents.
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        auto *page = openPage<ArahanDesktopPage>(env);
        QVERIFY(QTest::qWaitFor([&] { return page->loadState() == FitDocumentPageBase::LoadState::Done; }));
        QWidget *empty = page->findChild<QWidget *>(QStringLiteral("documentsEmpty"));
        QVERIFY(empty->isVisible());
        // The empty view carries the page's own icon name, "arahan".
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("documentsEmptyIcon"))->property("icon").toString(),
                 QStringLiteral("arahan"));

        // Without its service the page shows the error view with "Retry".
        sl.reset();
        // This page's load is expected to end Failed. It must then show the error view, a text
        // starting "Error: " and a retry button.
        auto *failing = openPage<PedomanDesktopPage>(env);
        QVERIFY(QTest::qWaitFor([&] { return failing->loadState() == FitDocumentPageBase::LoadState::Failed; }));
        QVERIFY(failing->findChild<QWidget *>(QStringLiteral("documentsError"))->isVisible());
        QVERIFY(failing->findChild<QLabel *>(QStringLiteral("documentsErrorText"))->text().startsWith("Error: "));
        QVERIFY(failing->findChild<QPushButton *>(QStringLiteral("documentsRetry")));
    }

    // Builds the form dialogs directly from model objects, without any server request. submit()
    // runs the form's checks; when they pass, the dialog finishes and resultValue() holds the JSON
    // body it would send.
    void documents_formStartingValues()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        env.app->show();
        // A guideline of an unknown category is offered as "pedoman".
        FitMetodaModel guideline;
        guideline.id = QStringLiteral("m1");
        guideline.tahun = QStringLiteral("2026");
        // "lainnya" is not among the offered categories, so the form falls back to "pedoman".
        guideline.kategori = QStringLiteral("lainnya");
        guideline.link = QStringLiteral("https://drive.torvela.test/m1");
        auto *metoda = new FitMetodaFormDialog(env.app.get(), &guideline);
        metoda->open();
        QCOMPARE(metoda->title(), QStringLiteral("Edit Pedoman"));
        QCOMPARE(metoda->kategoriField()->currentValue().toString(), QStringLiteral("pedoman"));
        QCOMPARE(metoda->kategoriField()->currentText(), QStringLiteral("Pedoman"));
        QCOMPARE(metoda->tahunField()->currentText(), QStringLiteral("2026"));
        metoda->submit();
        QVERIFY(metoda->isFinished());
        // The body has exactly these three keys; the id is not part of it.
        QCOMPARE(metoda->resultValue().toJsonObject(),
                 (QJsonObject{{QStringLiteral("tahun"), QStringLiteral("2026")},
                              {QStringLiteral("kategori"), QStringLiteral("pedoman")},
                              {QStringLiteral("link"), QStringLiteral("https://drive.torvela.test/m1")}}));

        // A report whose unit is gone opens with no unit and is not saved
        // until one is chosen.
        FitLaporanPemantauanModel report;
        report.id = QStringLiteral("l1");
        // "gone" is not among the units offered to the dialog, where only u1 is, so the unit
        // starts empty.
        report.upt = QStringLiteral("gone");
        report.tahun = QStringLiteral("2025");
        report.link = QStringLiteral("https://drive.torvela.test/l1");
        auto *laporan =
            new FitLaporanPemantauanFormDialog(env.app.get(), &report, {{QStringLiteral("u1"), "UPT Satu"}});
        laporan->open();
        QCOMPARE(laporan->title(), QStringLiteral("Edit Laporan"));
        QCOMPARE(laporan->uptField()->currentValue(), QVariant());
        laporan->submit();
        // Submitting without a unit keeps the dialog open and shows the unit error.
        QVERIFY(!laporan->isFinished());
        QCOMPARE(laporan->uptField()->errorText(), QStringLiteral("UPT harus dipilih"));
        laporan->uptField()->setCurrentValue(QStringLiteral("u1"));
        laporan->submit();
        QVERIFY(laporan->isFinished());
        // Once u1 is chosen, the body carries it as "upt".
        QCOMPARE(laporan->resultValue().toJsonObject().value(QStringLiteral("upt")).toString(), QStringLiteral("u1"));
    }

    void documents_linksOpenOnlyOnTheWeb_data()
    {
        // Only http and https links count as opened; every other scheme, or no scheme at all, must
        // not reach the system opener.
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://drive.torvela.test/pedoman.pdf" << true;
        QTest::newRow("http") << "http://intranet.torvela.test/a" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no scheme") << "drive.torvela.test/x" << false;
    }

    void documents_linksOpenOnlyOnTheWeb()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QList<QUrl> calls;
        // Replaces the system opener with a recorder that returns true, so no real program is
        // launched. The recorder captures calls by reference.
        LinkOpener::setSystemOpener([&](const QUrl &url) {
            calls << url;
            return true;
        });
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        // The detail panel is built directly with the link under test and set as the only page.
        auto *panel =
            new FitDocumentDetailPanel(QStringLiteral("Pedoman"), QStringLiteral("2026"), link, QStringLiteral("abc"),
                                       QDateTime::currentDateTime(), QDateTime::currentDateTime(), {});
        env.app->navigator()->reset(panel);
        env.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(env.app.get()));
        click(panel, QStringLiteral("detailLinkButton"));
        if (opened) {
            // An allowed link reaches the opener exactly once, as the same URL.
            QVERIFY(QTest::qWaitFor([&] { return calls.size() == 1; }));
            QCOMPARE(calls.first(), QUrl(link));
        } else {
            QVERIFY(
                waitForSnack(env.app.get(), [](const QString &t) { return t.startsWith("Link tidak dapat dibuka"); }));
            // A refused link gets an error snack, and the opener is never called.
            QCOMPARE(SnackBar::existingHost(env.app.get())->currentKind(), SnackBar::Error);
            QVERIFY(calls.isEmpty());
        }
        // Clears the recorder, which refers to the local list and must not outlive this function.
        LinkOpener::setSystemOpener({});
    }
};

// Creates the application and runs the private slots in the order they are declared, each _data
// function feeding the test of the same name.
QTEST_MAIN(AdminPagesTest)
#include "test_admin_pages.moc"

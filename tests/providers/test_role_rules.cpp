// Every rule of the role table, one row per role.
#include "providers/role_rules.h"

#include <QtTest>

// Data-driven check of RoleRules. Each row of roleTable_data names a role text and the answer
// every RoleRules query in roleTable must give for it. The remaining slots cover a missing creator
// and the critical pest categories.
class RoleRulesTest : public QObject
{
    Q_OBJECT

private:
    // Builds the creator passed to unitForNewUser. Only the role varies; the fixed UPT and
    // regional ids are what roleTable expects a new user to inherit when the row's inheritsUnit is
    // true.
    static UserModel user(const QString &role)
    {
        UserModel u;
        u.id = QStringLiteral("u1");
        u.role = role;
        u.idUpt = QStringLiteral("upt1");
        u.idRegional = QStringLiteral("reg1");
        return u;
    }

private Q_SLOTS:
    // Columns are in the same order as the QFETCH calls in roleTable. Each newRow must stream
    // exactly one value per column, of that column's type and in this order.
    void roleTable_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("usersMenu");
        QTest::addColumn<bool>("addUser");
        QTest::addColumn<bool>("monitoringPusat");
        QTest::addColumn<bool>("masterData");
        QTest::addColumn<bool>("rekapUpt");
        QTest::addColumn<bool>("documents");
        QTest::addColumn<QStringList>("offeredRoles");
        QTest::addColumn<bool>("inheritsUnit");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("criticalAlert");

        // Superuser, Regional, User and every unmatched role text offer both roles for a new user.
        // Only the Pusat row and the UPT row get a one-entry list.
        const QStringList both{QStringLiteral("Pusat"), QStringLiteral("User")};
        // columns: users menu, add user, monitoring, master data, rekap UPT,
        // documents, roles offered, unit inherited, topic, critical alert
        QTest::newRow("Superuser") << "Superuser" << true << true << true << true << true << false << both << false
                                   << "role_Superuser" << false;
        QTest::newRow("Pusat") << "Pusat" << true << true << true << true << false << true << QStringList{"Pusat"}
                               << true << "role_Pusat" << true;
        QTest::newRow("Regional") << "Regional" << false << false << false << false << false << false << both << true
                                  << "role_Regional" << false;
        QTest::newRow("UPT") << "UPT" << true << true << false << false << true << false << QStringList{"User"} << true
                             << "role_UPT" << false;
        QTest::newRow("User") << "User" << false << false << false << false << false << false << both << false
                              << "role_User" << false;
        // Role texts are compared exactly: another spelling is another role.
        QTest::newRow("pusat lower case")
            << "pusat" << false << false << false << false << false << false << both << false << "role_pusat" << false;
        // A role text outside the five named ones gets false for every permission and both roles
        // offered. Its push topic is still role_ followed by the text, as the lower-case row shows
        // too.
        QTest::newRow("unknown role") << "Admin" << false << false << false << false << false << false << both << false
                                      << "role_Admin" << false;
        QTest::newRow("nobody signed in")
            << "" << false << false << false << false << false << false << both << false << "" << false;
    }

    // For one row, compares each RoleRules answer with its column. The unit check uses a user made
    // by user(role), so the role alone decides whether a unit is inherited.
    void roleTable()
    {
        QFETCH(QString, role);
        QFETCH(bool, usersMenu);
        QFETCH(bool, addUser);
        QFETCH(bool, monitoringPusat);
        QFETCH(bool, masterData);
        QFETCH(bool, rekapUpt);
        QFETCH(bool, documents);
        QFETCH(QStringList, offeredRoles);
        QFETCH(bool, inheritsUnit);
        QFETCH(QString, topic);
        QFETCH(bool, criticalAlert);

        QCOMPARE(RoleRules::canSeeUsersMenu(role), usersMenu);
        QCOMPARE(RoleRules::canAddUserFromDashboard(role), addUser);
        QCOMPARE(RoleRules::canSeeMonitoringPusat(role), monitoringPusat);
        QCOMPARE(RoleRules::canManageMasterData(role), masterData);
        QCOMPARE(RoleRules::canExportRekapUpt(role), rekapUpt);
        QCOMPARE(RoleRules::canManageDocuments(role), documents);
        QCOMPARE(RoleRules::rolesOfferedForNewUser(role), offeredRoles);
        QCOMPARE(RoleRules::pushTopicForRole(role), topic);
        QCOMPARE(RoleRules::receivesCriticalLabNotification(role), criticalAlert);

        const std::optional<RoleRules::Unit> unit = RoleRules::unitForNewUser(user(role));
        QCOMPARE(unit.has_value(), inheritsUnit);
        // When a unit comes back, it must be exactly the creator's UPT and regional ids that
        // user() set.
        if (unit)
            QCOMPARE(*unit, (RoleRules::Unit{QStringLiteral("upt1"), QStringLiteral("reg1")}));
    }

    // std::nullopt stands for no creator at all, and the result must then be empty.
    void newUserUnitWithoutCreator() { QVERIFY(!RoleRules::unitForNewUser(std::nullopt).has_value()); }

    // Of these texts, only A1 and the "A2 luar daerah sebar" text count as critical. The "a1" case
    // shows the match is case-sensitive.
    void criticalCategories()
    {
        QVERIFY(RoleRules::isCriticalCategory(QStringLiteral("A1")));
        QVERIFY(RoleRules::isCriticalCategory(QStringLiteral("A2 luar daerah sebar")));
        QVERIFY(!RoleRules::isCriticalCategory(QStringLiteral("A2 dalam daerah sebar")));
        QVERIFY(!RoleRules::isCriticalCategory(QStringLiteral("OPT")));
        QVERIFY(!RoleRules::isCriticalCategory(QStringLiteral("a1")));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, since nothing here needs widgets.
QTEST_GUILESS_MAIN(RoleRulesTest)
#include "test_role_rules.moc"

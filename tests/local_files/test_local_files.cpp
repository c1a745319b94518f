// The folders and files the client keeps for its user: created 0700 and 0600
// whatever the umask, and tightened at start when an older version or another
// tool left them readable by every local account. Modes are read with lstat,
// never through the code under test.
#include "support/await_task.h"

#include "app/local_copy_lock.h"
#include "app/private_storage.h"
#include "core/network/db_helper.h"
#include "core/network/sync_service.h"
#include "data/repositories/base/fit_data_lapangan_repository.h"
#include "data/repositories/local/fit_data_lapangan_local_store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace
{

// The permission bits of `path` itself (a link is not followed); -1 when
// it does not exist.
int modeOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString octal(int mode)
{
    return mode < 0 ? QStringLiteral("missing") : QString::number(mode, 8).rightJustified(4, QLatin1Char('0'));
}

bool writeFile(const QString &path, const QByteArray &bytes, int mode)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size() && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QByteArray smallJpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

class LocalFilesTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    mode_t m_oldMask = 0;

    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    QString configHome() const { return home() + QStringLiteral("/.config"); }
    QString cacheHome() const { return home() + QStringLiteral("/.cache"); }
    QString documents() const { return home() + QStringLiteral("/Documents"); }
    QString databases() const { return dataHome() + QStringLiteral("/TORVELA/TORVELA/databases"); }
    QString database() const { return databases() + QLatin1Char('/') + QLatin1String(DbHelper::FileName); }
    QString photos() const { return documents() + QStringLiteral("/photos"); }

    // Every path of `expected` has its mode; the message names each that
    // does not.
    static void expectModes(const QList<QPair<QString, int>> &expected)
    {
        QStringList wrong;
        for (const auto &[path, mode] : expected) {
            if (modeOf(path) != mode)
                wrong << QStringLiteral("%1 is %2, not %3").arg(path, octal(modeOf(path)), octal(mode));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("\n"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // A home of its own: the locations below follow these variables.
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
        QCoreApplication::setOrganizationName(QStringLiteral("TORVELA"));
        QCoreApplication::setApplicationName(QStringLiteral("TORVELA"));
        QCOMPARE(DbHelper::defaultDirectory(), databases());
        QCOMPARE(SyncService::defaultPhotosDirectory(), photos());
        // The usual umask, which leaves new files readable by everybody.
        m_oldMask = ::umask(022);
    }

    void cleanupTestCase() { ::umask(m_oldMask); }

    void init()
    {
        QVERIFY(QDir(home()).removeRecursively());
        // A home as a desktop account has it: the documents folder exists.
        QVERIFY(QDir().mkpath(documents()));
        QCOMPARE(modeOf(documents()), 0755);
    }

    // The window's start path, in this process: the sweep, the lock, the
    // local copy opened and seeded, then a photo kept for a waiting record.
    void freshStorageIsPrivate()
    {
        QCOMPARE(PrivateStorage::secure(), 0); // nothing there yet
        LocalCopyLock lock(DbHelper::defaultDirectory());
        QVERIFY(lock.tryLock());
        {
            DbHelper db(DbHelper::defaultDirectory());
            awaitTask(db.database());
            QVERIFY(db.isNewDatabase());
            // Open in write-ahead mode: the side files exist now.
            QVERIFY(QFile::exists(database() + QStringLiteral("-wal")));
            QVERIFY(QFile::exists(database() + QStringLiteral("-shm")));
            expectModes({
                {dataHome() + QStringLiteral("/TORVELA"), 0700},
                {dataHome() + QStringLiteral("/TORVELA/TORVELA"), 0700},
                {databases(), 0700},
                {database(), 0600},
                {database() + QStringLiteral("-wal"), 0600},
                {database() + QStringLiteral("-shm"), 0600},
                {lock.path(), 0600},
            });

            FitDataLapanganLocalStore store(db, SyncService::defaultPhotosDirectory());
            FitDataLapanganFields fields;
            fields.kodeSampelLapangan = QStringLiteral("01012026-TST-PRV-001");
            fields.latitude = -6.6;
            fields.longitude = 106.8;
            const FitDataLapanganModel record = awaitTask(store.savePending(fields, {}));
            const FitFotoModel photo = awaitTask(store.addPhoto(smallJpeg(), record.id, -6.6, 106.8));
            QCOMPARE(QFileInfo(photo.fileName).absolutePath(), photos());
            expectModes({
                {photos(), 0700},
                {photo.fileName, 0600},
                // The user's own documents folder keeps its mode.
                {documents(), 0755},
            });
        }
    }

    // An older version left everything at 0755/0644: the real window (with
    // umask 022, no server) makes it the user's alone before it opens the
    // local copy, and follows no link out of its folders.
    void theWindowTightensWhatItFinds()
    {
        {
            DbHelper db(databases());
            awaitTask(db.database());
        }
        const QString outside = m_root.filePath(QStringLiteral("outside.txt"));
        const QString link = databases() + QStringLiteral("/outside-link");
        const QString settings = configHome() + QStringLiteral("/TORVELA/TORVELA.conf");
        const QString tileCache = cacheHome() + QStringLiteral("/TORVELA/TORVELA");
        const QString oldPhoto = photos() + QStringLiteral("/abc123.jpg");
        QVERIFY(writeFile(outside, "not ours", 0644));
        QVERIFY(QFile::link(outside, link));
        QVERIFY(writeFile(settings, "[network]\nrequestTimeoutMs=30000\n", 0644));
        QVERIFY(writeFile(oldPhoto, smallJpeg(), 0644));
        QVERIFY(writeFile(tileCache + QStringLiteral("/data8/tile"), "png", 0644));
        QVERIFY(writeFile(databases() + QLatin1Char('/') + QLatin1String(DbHelper::SeedTempFileName), "x", 0644));
        for (const QString &folder :
             {dataHome() + QStringLiteral("/TORVELA"), dataHome() + QStringLiteral("/TORVELA/TORVELA"), databases(),
              configHome() + QStringLiteral("/TORVELA"), cacheHome() + QStringLiteral("/TORVELA"), tileCache, photos()})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(database()).constData(), 0644) == 0);

        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString noServer = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("POCKETBASE_URL"), noServer);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(TORVELA_BIN), QStringList{});
        QVERIFY(window.waitForStarted());
        // The lock is taken and the local copy opened (its write-ahead log
        // appears).
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(databases() + QStringLiteral("/local-copy.lock")) &&
                                     QFile::exists(database() + QStringLiteral("-wal")),
                                 60000);
        const QList<QPair<QString, int>> expected{
            {dataHome() + QStringLiteral("/TORVELA"), 0700},
            {dataHome() + QStringLiteral("/TORVELA/TORVELA"), 0700},
            {databases(), 0700},
            {database(), 0600},
            {database() + QStringLiteral("-wal"), 0600},
            {databases() + QStringLiteral("/local-copy.lock"), 0600},
            {databases() + QLatin1Char('/') + QLatin1String(DbHelper::SeedTempFileName), 0600},
            {configHome() + QStringLiteral("/TORVELA"), 0700},
            {settings, 0600},
            {cacheHome() + QStringLiteral("/TORVELA"), 0700},
            {tileCache, 0700},
            {photos(), 0700},
            {oldPhoto, 0600},
            {documents(), 0755},
            {outside, 0644},
        };
        expectModes(expected);
        window.kill();
        QVERIFY(window.waitForFinished());
    }
};

QTEST_MAIN(LocalFilesTest)
#include "test_local_files.moc"

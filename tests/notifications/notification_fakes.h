#pragma once

// A recorder for desktop pop-ups and a local store in a temporary folder;
// the push service stand-in comes from support/fake_push.h.

#include "core/network/db_helper.h"
#include "core/services/desktop_notifier.h"
#include "data/database_service.h"
#include "support/fake_push.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Records every pop-up instead of showing it.
class RecordingNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    struct Shown {
        int id;
        QString title;
        QString body;
        QString payload;
    };
    using DesktopNotifier::DesktopNotifier;

    void initialize() override { ++initializeCalls; }
    void show(int id, const QString &title, const QString &body, const QString &payload) override
    {
        shown.append({id, title, body, payload});
    }

    int initializeCalls = 0;
    QList<Shown> shown;
};

// An offline database of its own in a temporary folder. The file is
// created empty before the first open, so the helper builds the schema
// without seeding region data the notification tests do not need.
class TempStore
{
public:
    TempStore() { reopen(); }

    // A new helper and store on the same file, as after a restart.
    void reopen()
    {
        store.reset();
        helper.reset();
        const QString path = QDir(dir.path()).filePath(QLatin1String(DbHelper::FileName));
        if (!QFile::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        helper = std::make_unique<DbHelper>(dir.path());
        store = std::make_unique<DatabaseService>(*helper);
    }

    QTemporaryDir dir;
    std::unique_ptr<DbHelper> helper;
    std::unique_ptr<DatabaseService> store;
};

/*
 * Lists the folders that hold the user's local data, skipping empty paths and duplicates, and
 * passes each one to PrivateFiles::restrictTree at start-up. It logs how many entries changed. The
 * data, settings and cache folders are widened to their organisation folder when they sit directly
 * inside one.
 */
#include "app/private_storage.h"

#include "core/network/db_helper.h"
#include "core/network/sync_service.h"
#include "core/utils/app_log.h"
#include "core/utils/private_files.h"
#include "core/utils/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace PrivateStorage
{

namespace
{

// `folder`'s parent when that is the organisation's folder
// (".../TORVELA/TORVELA" below the data, cache and settings roots), else
// `folder` itself.
QString withOrganisation(const QString &folder)
{
    // Example with organisation name X: ".../X/X" gives ".../X", while ".../Y/X" gives itself; an
    // empty organisation name always gives the folder itself.
    const QString parent = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    const QString organisation = QCoreApplication::organizationName();
    if (!organisation.isEmpty() && QFileInfo(parent).fileName() == organisation)
        return parent;
    return folder;
}

} // namespace

QList<Folder> folders()
{
    QList<Folder> list;
    const auto add = [&list](const QString &folder, bool wholeTree) {
        const QString clean = QDir::cleanPath(folder);
        if (clean.isEmpty())
            return;
        for (const Folder &known : std::as_const(list))
            if (known.path == clean)
                return;
        list.append(Folder{clean, wholeTree});
    };
    add(withOrganisation(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)), true);
    add(DbHelper::defaultDirectory(), true);
    add(withOrganisation(QFileInfo(Settings::fileName()).absolutePath()), true);
    add(SyncService::defaultPhotosDirectory(), true);
    // The cache is added twice, for its organisation folder and for itself, both without their
    // contents. When no organisation folder wraps it, both calls name the same path and the
    // duplicate check drops the second one.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    add(withOrganisation(cache), false);
    add(cache, false);
    return list;
}

int secure()
{
    int changed = 0;
    for (const Folder &folder : folders())
        changed += PrivateFiles::restrictTree(folder.path, folder.wholeTree);
    if (changed > 0)
        TLOG << "Private storage: " << changed << " files and folders made readable by this user only";
    return changed;
}

} // namespace PrivateStorage

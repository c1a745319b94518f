#include "core/utils/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace PrivateFiles
{

namespace
{

enum class Change { Unchanged, Changed, Failed };

// Restricts one entry; symbolic links and missing entries are left alone.
Change tighten(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return Change::Unchanged;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return Change::Unchanged; // sockets, pipes: not ours to change
    const mode_t wanted = S_ISDIR(st.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR);
    if ((st.st_mode & 07777) == wanted)
        return Change::Unchanged;
    return ::chmod(native.constData(), wanted) == 0 ? Change::Changed : Change::Failed;
#else
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink())
        return Change::Unchanged;
    return QFile::setPermissions(path, info.isDir() ? FolderMode : FileMode) ? Change::Changed : Change::Failed;
#endif
}

} // namespace

bool restrict(const QString &path)
{
    return tighten(path) != Change::Failed;
}

bool makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    for (QString level = target; !QFileInfo::exists(level);) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).absolutePath();
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString &level : std::as_const(missing)) {
        // Created 0700 at once, so that no moment exists in which another
        // user could open the new folder; set again against an odd umask.
        if (!QDir().mkdir(level, FolderMode) && !QFileInfo(level).isDir())
            return false;
        restrict(level);
    }
    if (!QFileInfo(target).isDir())
        return false;
    return restrict(target);
}

int restrictTree(const QString &folder, bool withContents)
{
    if (!QFileInfo(folder).isDir())
        return 0;
    int changed = tighten(folder) == Change::Changed ? 1 : 0;
    if (!withContents)
        return changed;
    // Without FollowSymlinks the walk does not enter linked folders.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (tighten(it.next()) == Change::Changed)
            ++changed;
    }
    return changed;
}

bool openForWriting(QFile &file, QIODevice::OpenMode mode)
{
    // An existing file is restricted before anything new goes into it; a
    // new one is created with the mode (QFile applies it at creation).
    if (file.exists())
        restrict(file.fileName());
    return file.open(mode, FileMode);
}

} // namespace PrivateFiles

#pragma once

#include <QFile>
#include <QString>

// Files and folders that only the user who runs the program may read: the
// local copy of the server's data, the photos waiting for upload, the lock
// beside the local copy, the settings, the tile cache. Folders are 0700 and
// files 0600 whatever the umask; a folder of ours at 0700 also protects the
// files that libraries write into it with their own modes (SQLite's side
// files, QLockFile, QSettings, the network disk cache).
//
// Documents the user exports (workbooks, PDF files) are not written through
// these: they follow the user's umask like any document saved by hand.
//
// On systems without POSIX modes these calls do what they can and never fail
// for that reason alone.
namespace PrivateFiles
{

constexpr QFileDevice::Permissions FileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions FolderMode = FileMode | QFileDevice::ExeOwner | QFileDevice::ExeUser;

// Creates `path` with any missing parents. Every folder it creates, and
// `path` itself when it existed already, becomes 0700; existing parents
// keep their modes. False when the folder cannot be made.
bool makeFolder(const QString &path);

// 0600 for a file, 0700 for a folder; a symbolic link is left alone (its
// target may not be ours). True when `path` is absent or restricted.
bool restrict(const QString &path);

// `folder` and, with `withContents`, everything below it: folders 0700,
// files 0600. Symbolic links are not followed. A missing folder is skipped.
// Answers how many entries had their mode changed.
int restrictTree(const QString &folder, bool withContents = true);

// Opens `file` for writing (`mode` must include WriteOnly); a new file is
// created 0600, an existing one is set to 0600 before anything is written.
bool openForWriting(QFile &file, QIODevice::OpenMode mode);

} // namespace PrivateFiles

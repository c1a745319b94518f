#pragma once

#include <QList>
#include <QString>

// The folders in which the program keeps the user's data on this computer,
// made the user's alone at every start (the window, `torvela sync`): an
// older version, another tool or a restored backup may have left them
// readable by every local account with the usual umask 022.
namespace PrivateStorage
{

struct Folder {
    QString path;
    // Everything below it too; else the folder alone, which keeps what is
    // inside from every other account all the same (the tile cache: many
    // small files, no need to visit each at every start).
    bool wholeTree = true;
};

// The application's data folder (with the local copy), the database folder
// when it is set elsewhere, the settings folder, the local photos folder
// and the tile cache; the organisation's folder around the data, settings
// and cache folders when there is one.
QList<Folder> folders();

// Each of folders() that exists: folders 0700, files 0600. Symbolic links
// are not followed. Answers how many entries were changed.
int secure();

} // namespace PrivateStorage

#pragma once
// What the window remembers between runs (QSettings): the folder each kind of file was last
// opened from or saved to, and the pictures opened last, for "Open Recent".
#include <QString>
#include <QStringList>

enum class FileKind { Picture, Codebook, Screen, Png, Report, Project, Export };

constexpr int kRecentPictures = 8;

// The folder a dialog for this kind starts in: the one last used while it still exists,
// else the user's Pictures folder, else the home folder.
QString StartFolder(FileKind kind);
// Remembers the folder of a file just opened or saved.
void RememberFolder(FileKind kind, const QString& file);
// Absolute paths, newest first, at most kRecentPictures.
QStringList RecentPictures();
// Puts a picture first in the list (moving it up when already there).
void AddRecentPicture(const QString& file);
// Takes a picture off the list.
void RemoveRecentPicture(const QString& file);

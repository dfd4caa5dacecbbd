/*
 * Reads and writes the remembered folders and the recent list straight through QSettings, keeping
 * no copy between calls. Both list changes read the cleaned list, edit it and write it back whole,
 * after making the path absolute so that equal files compare equal.
 */
#include "RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// These keys name stored values: changing one loses the folder remembered under it.
QString FolderKey(FileKind kind) {
  switch (kind) {
    case FileKind::Picture: return QStringLiteral("folders/picture");
    case FileKind::Codebook: return QStringLiteral("folders/codebook");
    case FileKind::Screen: return QStringLiteral("folders/screen");
    case FileKind::Png: return QStringLiteral("folders/png");
    case FileKind::Report: return QStringLiteral("folders/report");
    case FileKind::Project: return QStringLiteral("folders/project");
    case FileKind::Export: return QStringLiteral("folders/export");
  }
  return {};
}

const QString kRecentKey = QStringLiteral("recent/pictures");

}  // namespace

QString StartFolder(FileKind kind) {
  const QString remembered = QSettings().value(FolderKey(kind)).toString();
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

void RememberFolder(FileKind kind, const QString& file) {
  QSettings().setValue(FolderKey(kind), QFileInfo(file).absolutePath());
}

QStringList RecentPictures() {
  QStringList recent = QSettings().value(kRecentKey).toStringList();
  // Done before the cut, so that empty entries take no places.
  recent.removeAll(QString());
  return recent.mid(0, kRecentPictures);
}

void RemoveRecentPicture(const QString& file) {
  QStringList recent = RecentPictures();
  // Making a path absolute does not need the file to exist, so a deleted picture can still be
  // taken off.
  recent.removeAll(QFileInfo(file).absoluteFilePath());
  QSettings().setValue(kRecentKey, recent);
}

void AddRecentPicture(const QString& file) {
  const QString path = QFileInfo(file).absoluteFilePath();
  QStringList recent = RecentPictures();
  // Adding c to a, b, c gives c, a, b. A new path on a full list makes nine for a moment, and the
  // cut below drops the oldest.
  recent.removeAll(path);
  recent.prepend(path);
  QSettings().setValue(kRecentKey, recent.mid(0, kRecentPictures));
}

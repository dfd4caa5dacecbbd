#pragma once
// Pictures the window tests write for themselves, and a script for the window's modal boxes.
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Picture.h"
#include "Unit1.h"

// A picture from a colour function 0xRRGGBB of (x, y).
inline Picture MakePicture(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.Row(y)[x] = colour(x, y);
  return picture;
}

// A 24-bit bottom-up BMP with a 40-byte info header, rows padded to 4 bytes.
inline bool WriteBmp(const QString& path, const Picture& picture) {
  const int stride = (3 * picture.width + 3) / 4 * 4;
  const std::uint32_t dataSize = static_cast<std::uint32_t>(stride * picture.height);
  std::vector<std::uint8_t> bytes(54 + dataSize, 0);
  auto put32 = [&](int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(picture.width));
  put32(22, static_cast<std::uint32_t>(picture.height));
  bytes[26] = 1;   // planes
  bytes[28] = 24;  // bits per pixel
  put32(34, dataSize);
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t* row = &bytes[54 + static_cast<std::size_t>(picture.height - 1 - y) * stride];
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t c = picture.Row(y)[x];
      row[3 * x] = c & 0xFF;
      row[3 * x + 1] = (c >> 8) & 0xFF;
      row[3 * x + 2] = (c >> 16) & 0xFF;
    }
  }
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
             static_cast<qint64>(bytes.size());
}

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each menu of the window's menu bar and its submenus about to open, as before a user
// chooses one of their items: a menu makes its items when it first opens.
inline void OpenMenu(QMenu* menu) {
  emit menu->aboutToShow();
  for (QAction* action : menu->actions())
    if (action->menu()) OpenMenu(action->menu());
}
inline void OpenMenus(QMainWindow& window) {
  for (QAction* action : window.menuBar()->actions())
    if (action->menu()) OpenMenu(action->menu());
}

// Answers the window's file dialogs from a queue (a null string or nothing queued: cancel) and records
// every dialog and error box it was shown.
struct BoxScript {
  struct DialogSeen {
    QFileDialog::AcceptMode mode;
    QStringList nameFilters;
    QString defaultSuffix;
    QStringList proposed;
    QFileDialog::FileMode fileMode;
    QFileDialog::Options options;
    QString directory;
    QString title;
  };
  struct ErrorSeen {
    QString title, text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
  };
  std::deque<QString> answers;
  std::deque<QString> filters;  // a name filter to choose before answering; none queued: as the dialog has it
  std::deque<QMessageBox::StandardButton> questionAnswers;  // nothing queued: Cancel
  std::vector<DialogSeen> dialogs;
  std::vector<ErrorSeen> errors;
  std::vector<ErrorSeen> questions;

  FormSeams Seams() {
    FormSeams seams;
    seams.runFileDialog = [this](QFileDialog& dialog) -> std::optional<QString> {
      dialogs.push_back({dialog.acceptMode(), dialog.nameFilters(), dialog.defaultSuffix(), dialog.selectedFiles(),
                         dialog.fileMode(), dialog.options(), dialog.directory().absolutePath(),
                         dialog.windowTitle()});
      if (!filters.empty()) {
        dialog.selectNameFilter(filters.front());
        filters.pop_front();
      }
      if (answers.empty()) return std::nullopt;
      const QString answer = answers.front();
      answers.pop_front();
      if (answer.isNull()) return std::nullopt;
      return answer;
    };
    seams.runErrorBox = [this](QMessageBox& box) {
      errors.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
    };
    seams.runQuestionBox = [this](QMessageBox& box) {
      questions.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
      if (questionAnswers.empty()) return QMessageBox::Cancel;
      const QMessageBox::StandardButton answer = questionAnswers.front();
      questionAnswers.pop_front();
      return answer;
    };
    return seams;
  }
};

// Points QSettings and the home folder of a test program at a scratch folder, so what the
// window remembers (folders, recent pictures) never reaches the user's own.
struct ScratchHome {
  QTemporaryDir dir;
  ScratchHome() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config")).toLocal8Bit());
  }
  ~ScratchHome() { QSettings().clear(); }
};

// What the main window's test programs share: a window, its scripted boxes and a scratch folder,
// all made afresh for each test function (a program with other seams makes its own init()).
class FormTest : public QObject {
  Q_OBJECT

 protected:
  BoxScript script;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<QTemporaryDir> dir;

  // The window's control or item of that object name (an item once its menus have opened);
  // the test stops where there is none.
  template <typename W = QWidget>
  W* Control(const char* name) {
    W* control = form->findChild<W*>(QLatin1String(name));
    if (!control) {
      OpenMenus(*form);
      control = form->findChild<W*>(QLatin1String(name));
    }
    if (!control) qFatal("no control %s", name);
    return control;
  }
  // A file of that name in the scratch folder.
  QString Path(const char* name) { return dir->filePath(QLatin1String(name)); }
  // A new window with these seams, in a new scratch folder.
  void MakeForm(const FormSeams& seams) {
    dir = std::make_unique<QTemporaryDir>();
    form = std::make_unique<TForm1>(seams);
  }

 private slots:
  void init() {
    script = BoxScript{};
    MakeForm(script.Seams());
  }
  void cleanup() {
    form.reset();
    dir.reset();
  }
};

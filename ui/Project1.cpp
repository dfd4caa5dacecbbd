// The program's entry: the application under its title, the command line (--help,
// --version, a picture to open), the main window, the About box hidden, the event loop.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QScreen>
#include <exception>

#include "DesktopStyle.h"
#include "ProgramIcon.h"
#include "SafeSave.h"
#include "ThreadPool.h"
#include "Unit1.h"

namespace {

int ShowFatal(const std::string& message) {
  QMessageBox::critical(nullptr, QLatin1String(kApplicationTitle), ErrorBoxText(message));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  ReserveCallerStack();
  CatchFileSizeSignal();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vorn-quantizer"));
  QApplication::setOrganizationName(QStringLiteral("vorn"));  // where QSettings keeps the folders
  QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
  // The desktop entry's name lets a Wayland desktop match the windows to the entry and its icon.
  QApplication::setDesktopFileName(QStringLiteral("vorn-quantizer"));
  QApplication::setWindowIcon(ProgramIcon());
  UseDesktopStyle();

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Turns a JPEG, BMP, PNG or GIF picture into a 40 x 25 character screen and its character set."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("PICTURE"),
                               QStringLiteral("A picture to open at start, or a .vorn project."),
                               QStringLiteral("[PICTURE]"));
  parser.process(application);  // --help, --version and mistakes print and end here
  const QStringList pictures = parser.positionalArguments();
  if (pictures.size() > 1) {
    fputs(qPrintable(QStringLiteral("vorn-quantizer: one picture at most\n")), stderr);
    return 2;
  }

  try {
    const std::unique_ptr<TForm1> form1 = NewProgramWindow();
    form1->show();
    if (!pictures.isEmpty()) form1->OpenAtStart(pictures.front());
    return application.exec();
  } catch (const std::exception& error) {
    return ShowFatal(error.what());
  } catch (...) {
    return ShowFatal({});
  }
}

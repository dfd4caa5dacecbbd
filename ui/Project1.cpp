// The program's entry: the application under its title, the main window, the About box
// hidden, the event loop. It takes no command-line options.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>
#include <exception>

#include "Unit1.h"
#include "Unit2.h"

namespace {

int ShowFatal(const std::string& message) {
  QMessageBox::critical(nullptr, QLatin1String(kApplicationTitle), ErrorBoxText(message));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Qt sees only the program's name, so no argument can change anything.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication application(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("vorn-quantizer"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  try {
    TForm1 form1;
    TForm2 form2(&form1);
    form1.SetAboutBox(&form2);
    form1.adjustSize();
    if (const QScreen* screen = form1.screen())
      form1.move(screen->availableGeometry().center() - form1.rect().center());
    form1.show();
    return application.exec();
  } catch (const std::exception& error) {
    return ShowFatal(error.what());
  } catch (...) {
    return ShowFatal({});
  }
}

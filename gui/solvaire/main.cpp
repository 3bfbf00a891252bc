// solvaire [-size width height] [-state code] [-DataDir folder] [-WndTitle title] [-OutFile file]
// [-EnInterpolation]: the climate-station picker. Exit status 0 after the window closes, 1 when
// the map data cannot be loaded.
#include <QApplication>
#include <string>
#include <vector>

#include "solvaire/qt/qt_services.h"
#include "solvaire/qt/solvaire_app.h"

int main(int argc, char** argv) {
  // The switches as given, before Qt takes the options it knows from the command line.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  QApplication application(argc, argv);
  kestrand::solvaire::qt::QtMessageBox boxes;
  kestrand::solvaire::qt::DesktopHelp help;
  kestrand::solvaire::qt::CSolvaireApp picker(boxes, help,
                                              QCoreApplication::applicationFilePath().toStdString());
  if (!picker.InitInstance(args)) return 1;
  return application.exec();
}

// SorivaHelper: pick the home location on a map and hand it to Soriva through the clipboard.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include "helper_settings.h"
#include "helper_window.h"

// Address settings are settled in layers: the INI file first, then one host for every service if
// the option or, without it, the environment variable names one. The window stands after the
// application object, so it is destroyed before it, as Qt requires of widgets.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("SorivaHelper"));
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption iniOpt(QStringLiteral("ini"), QStringLiteral("Settings file (default: SorivaHelper.ini beside the program)."),
                                  QStringLiteral("file"));
  const QCommandLineOption hostOpt(QStringLiteral("host"),
                                   QStringLiteral("One base address for every service (soriva-sim); also taken from "
                                                  "SORIVA_HELPER_HOST."),
                                   QStringLiteral("url"));
  parser.addOptions({iniOpt, hostOpt});
  // Ends the program here after printing for --help or an unknown option, so nothing below runs
  // then.
  parser.process(app);
  const QString ini = parser.isSet(iniOpt)
                          ? parser.value(iniOpt)
                          : QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("SorivaHelper.ini"));
  THelperSettings settings = THelperSettings::Load(ini);
  const QString host = parser.isSet(hostOpt) ? parser.value(hostOpt) : qEnvironmentVariable("SORIVA_HELPER_HOST");
  // Comes after Load, whose result it changes, and before the window receives the settings. A host
  // option with an empty value still hides the environment variable and leaves the loaded
  // addresses.
  if (!host.isEmpty()) settings.UseOneHost(host);
  THelperWindow window(settings, TAreaCode::FromFolder(QStringLiteral(":/tables")));
  window.show();
  return app.exec();
}

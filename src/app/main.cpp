#include <QApplication>

#include "app/desktop_entry.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/unix_signals.h"
#include "common/app_dir.h"
#include "common/globals.h"
#include "common/platform.h"
#include "options/options.h"

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  {
    // The windows' scale must be set before the application exists.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    ApplyMainWinScale(MainWinScaleOf(ResolveAppDir(arguments) + QStringLiteral("/Soriva.ini")));
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Soriva"));
  // The main window may be hidden (mini window, tray): only its closing ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  AppDir = ResolveAppDir(QApplication::arguments());
  // The StartUp folder beside the program (sounds, first settings) fills the data folder.
  CopyStartUpFiles();

  auto program = std::make_unique<TProgram>(started);
  SyncAutostartEntry(Options().Basic().StartAtLogin(), QApplication::applicationFilePath());
  TUnixSignals unixSignals;
  QObject::connect(&unixSignals, &TUnixSignals::TerminationRequested, &program->MainForm(), &QWidget::close);
  program->MainForm().show();
  const int rc = QApplication::exec();
  program.reset();
  return rc;
}

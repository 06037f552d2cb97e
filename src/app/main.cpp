#include <QApplication>

#include "app/main_form.h"
#include "app/unix_signals.h"
#include "common/app_dir.h"
#include "common/globals.h"
#include "common/platform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Soriva"));
  AppDir = ResolveAppDir(QApplication::arguments());
  // The StartUp folder beside the program (sounds, first settings) fills the data folder.
  CopyStartUpFiles();

  // Forms are created in start-up order and destroyed in the reverse order.
  auto mainForm = std::make_unique<TMainForm>();
  TUnixSignals unixSignals;
  QObject::connect(&unixSignals, &TUnixSignals::TerminationRequested, mainForm.get(), &QWidget::close);
  mainForm->show();
  const int rc = QApplication::exec();
  mainForm.reset();
  return rc;
}

#include <QApplication>

#include "app/main_form.h"
#include "app/unix_signals.h"
#include "common/app_dir.h"
#include "common/globals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Soriva"));
  AppDir = ResolveAppDir(QApplication::arguments());

  auto* mainForm = new TMainForm;
  mainForm->setAttribute(Qt::WA_DeleteOnClose);
  TUnixSignals unixSignals;
  QObject::connect(&unixSignals, &TUnixSignals::TerminationRequested, mainForm, &QWidget::close);
  mainForm->show();
  return QApplication::exec();
}

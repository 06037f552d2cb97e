#include "app/main_form.h"

#include <QCloseEvent>

#include "common/globals.h"
#include "common/log.h"

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  log_ = std::make_unique<TLog>(AppDir);
  WriteLog(ltInfo, QStringLiteral("---------- Soriva: Start"));
  setWindowTitle(QStringLiteral("Soriva"));
  resize(300 + 60, 350);
}

TMainForm::~TMainForm() {
  // The log thread goes last: it writes every line queued before closing.
  log_.reset();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  WriteLog(ltInfo, QStringLiteral("---------- Soriva: End"));
  AppClosing = true;
  event->accept();
}

#pragma once

#include <QMainWindow>
#include <memory>

class TLog;

// The main window. It owns the log thread for the life of the program.
class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<TLog> log_;
};

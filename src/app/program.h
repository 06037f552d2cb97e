#pragma once
// The running program: its forms in start-up order, destroyed in the reverse order, and the
// wiring between the main window's controls and the main page.

#include <memory>

class TMainForm;
class TMainPageForm;

class TProgram {
 public:
  TProgram();
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  TMainForm& MainForm() { return *mainForm_; }
  TMainPageForm& MainPage() { return *mainPage_; }

 private:
  void Wire();
  std::unique_ptr<TMainForm> mainForm_;
  std::unique_ptr<TMainPageForm> mainPage_;
};

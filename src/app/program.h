#pragma once
// The running program: its forms in start-up order, destroyed in the reverse order, and the
// wiring between the main window's controls and the main page.

#include <chrono>
#include <memory>

class TMainForm;
class TMainPageForm;
struct TMainPageServices;

class TProgram {
 public:
  // started: when the process started, for the log line of the first composed frame.
  explicit TProgram(std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  TMainForm& MainForm() { return *mainForm_; }
  TMainPageForm& MainPage() { return *mainPage_; }

 private:
  void Wire();
  static void ApplyLocation();
  TMainPageServices Services();
  void ReportFirstFrame(std::chrono::steady_clock::time_point started);
  std::unique_ptr<TMainForm> mainForm_;
  std::unique_ptr<TMainPageForm> mainPage_;
};

#pragma once
// The running program: the runtime first, then the windows, which are destroyed before it; and the
// wiring between the main window's controls, the main page and the runtime.

#include <chrono>
#include <memory>

#include "app/runtime.h"

class TEqHistoryForm;
class TMainForm;
class TMainPageForm;
class TScreenCapture;
class TTrainingForm;
class TBBSForm;
class TSupportBBSForm;
class TTimeSliderForm;
class TVolCamPage;
class TTwitterForm;
class TTwitterPoster;

class TProgram {
 public:
  // started: when the process started, for the log line of the first composed frame.
  explicit TProgram(std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now(),
                    TRuntimePlatform platform = {});
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  TRuntime& Runtime() { return FRuntime; }
  TMainForm& MainForm() { return *FMainForm; }
  TMainPageForm& MainPage() { return *FMainPage; }
  TEqHistoryForm& History() { return *FHistory; }
  TScreenCapture& Capture() { return *FCapture; }
  TTrainingForm& Training() { return *FTraining; }
  TTimeSliderForm& TimeSlider() { return *FTimeSlider; }
  TVolCamPage& VolCam() { return *FVolCam; }

 private:
  void Wire();
  // The window and map actions of the early-warning mode.
  TEEWModeHooks EEWModeHooks();
  void CreateHistory();
  void CreateCapture();
  void CreateTraining();
  void CreateBoards();
  void CreateTimeSlider();
  void CreateVolCam();
  void CreateTwitter();
  void ReportFirstFrame(std::chrono::steady_clock::time_point started);

  TRuntime FRuntime;
  std::unique_ptr<TMainForm> FMainForm;
  std::unique_ptr<TMainPageForm> FMainPage;
  std::unique_ptr<TTrainingForm> FTraining;
  std::unique_ptr<TBBSForm> FBBS;
  std::unique_ptr<TSupportBBSForm> FSupportBBS;
  std::unique_ptr<TTimeSliderForm> FTimeSlider;
  std::unique_ptr<TEqHistoryForm> FHistory;
  std::unique_ptr<TScreenCapture> FCapture;
  std::unique_ptr<TVolCamPage> FVolCam;
  std::unique_ptr<TTwitterPoster> FTwitterPoster;
  std::unique_ptr<TTwitterForm> FTwitter;
  int FFirstFrameEvent = -1;
};

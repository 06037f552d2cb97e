#pragma once
// TTrainingForm: the training page of the main window. It reads the data file of past warnings,
// lists the earthquakes a search admits in one of four orders, and runs an exercise of the one
// whose start button is pressed: its reports go into the live early-warning path marked as
// training, so the panel, the fronts, the voice and the capture behave as in a real warning.

#include <QWidget>
#include <functional>

#include "training/training_drill.h"
#include "training/training_list.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QToolButton;

struct TTrainingHooks {
  TTrainingDrill::TQueueSource Queue;  // the early-warning queue, null while it is off
  std::function<void()> ShowMainPage;  // after the first report of an exercise was sent
};

class TTrainingForm : public QWidget {
  Q_OBJECT
 public:
  // dataPath: the data file (empty: "EEWData.txt" in the data folder).
  explicit TTrainingForm(TTrainingHooks hooks, QString dataPath = {}, QWidget* parent = nullptr);
  // An exercise in progress ends here: nothing more is sent.
  ~TTrainingForm() override;

  // The handlers of the page's buttons, for the page and for tests.
  void SpeedButton2Click();  // load
  void SpeedButton5Click();  // empty the lists
  void SpeedButton1Click();  // search
  void SpeedButton4Click();  // take the chosen epicentre
  // Starts an exercise of the listed earthquake at row.
  void StartListed(int row);
  // Sends what is due and shows the progress; Timer1 calls it while an exercise runs.
  void Timer1Timer();

  const TTrainingList& List() const { return FList; }
  const TTrainingDrill& Drill() const { return FDrill; }
  QString StatusText() const;

 private:
  QWidget* BuildSearchPage();
  QWidget* BuildChooserPage();
  void FillChooser();
  void RefreshList();
  TTrainingSort SortOrder() const;
  void ShowDrillState();

  TTrainingHooks FHooks;
  QString FDataPath;
  std::vector<TEpicenterRec> FEpicenters;
  TTrainingList FList;
  TTrainingDrill FDrill;
  int FEpicenterTag = 0;

  QStackedWidget* FTabControl = nullptr;
  QWidget* FExpanderContent = nullptr;
  QToolButton* FExpanderButton = nullptr;
  QDateEdit* FDateEdit1 = nullptr;
  QDateEdit* FDateEdit2 = nullptr;
  QComboBox* FComboBox1 = nullptr;
  QComboBox* FComboBox2 = nullptr;
  QLineEdit* FEdit1 = nullptr;
  QRadioButton* FRadioButtons[4] = {};
  QListWidget* FListView1 = nullptr;
  QListWidget* FListBox1 = nullptr;
  QLabel* FLabel1 = nullptr;
  QTimer* FTimer1 = nullptr;
};

#pragma once
// TInfoPage: the information page (side-menu "サポート"): the program's image, name, version and
// licence, the version check's verdict, the add-on buttons and the acknowledgements. A double click
// on the image saves the embedded station table as SpotData.csv.

#include <QWidget>

class QColor;
class QLabel;
class QPushButton;
class TOptions;

class TInfoPage : public QWidget {
  Q_OBJECT
 public:
  explicit TInfoPage(TOptions& options, QWidget* parent = nullptr);

  void SetVersionText(const QString& text, const QColor& color);
  // The add-on buttons follow the add-on switches (Basic.MailEnabled, TwitterBotEnabled,
  // LiveCameraEnabled).
  void EnableAddOns();

 signals:
  void BBSRequested();
  void SupportBBSRequested();
  void TwitterSettingsRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SaveSpotData();

  TOptions& FOptions;
  QLabel* FImage = nullptr;
  QLabel* FVersionLabel = nullptr;
  QPushButton* FButtons[6] = {};
};

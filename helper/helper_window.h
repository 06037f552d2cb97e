#pragma once
// THelperWindow: SorivaHelper's single window. A Leaflet map with one draggable marker and an
// address search box on the left; on the right "詳細取得", "コピー" and the seven values of the
// hand-off. Searches, the reverse geocoding and the amplification are asynchronous requests with
// a time-out; the window never waits inside a handler.

#include <QWidget>
#include <optional>

#include "helper_settings.h"
#include "locate/area_code.h"

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTableWidget;
class QWebEngineView;
class TMapBridge;

class THelperWindow : public QWidget {
  Q_OBJECT
 public:
  enum TRow { rLatitude, rLongitude, rAreaName, rAreaCode, rPrefecture, rCity, rAmpFactor };

  THelperWindow(const THelperSettings& settings, TAreaCode areaCode, QWidget* parent = nullptr);
  ~THelperWindow() override;

  QString Value(TRow row) const;
  QString Status() const;
  QLineEdit* AddressBox() const { return FAddressBox; }
  QPushButton* DetailsButton() const { return FDetailsButton; }
  QPushButton* CopyButton() const { return FCopyButton; }
  QWebEngineView* MapView() const { return FMapView; }
  TMapBridge* Bridge() const { return FBridge; }

  // The hand-off text of the values shown; nothing without a position.
  std::optional<QString> HandoffLine() const;

 signals:
  // The details of a position are complete (found or not); for tests and the status line.
  void DetailsDone();
  // An address search ended.
  void SearchDone();

 public slots:
  void SetPosition(double lat, double lon);
  void Search();
  void GetDetails();
  void Copy();

 private:
  QNetworkReply* Get(const QUrl& url);
  void ReverseGeocoded(QNetworkReply* reply, const QString& placeName);
  void AmplificationAnswered(QNetworkReply* reply);
  void SetValue(TRow row, const QString& text);
  void SetStatus(const QString& text);

  THelperSettings FSettings;
  TAreaCode FAreaCode;
  QNetworkAccessManager* FNetwork = nullptr;
  TMapBridge* FBridge = nullptr;
  QWebEngineView* FMapView = nullptr;
  QLineEdit* FAddressBox = nullptr;
  QPushButton* FDetailsButton = nullptr;
  QPushButton* FCopyButton = nullptr;
  QTableWidget* FValues = nullptr;
  QLabel* FStatus = nullptr;
  std::optional<double> FLatitude, FLongitude;
  QString FPlaceName;  // the address the search found at the position; empty for a point picked on the map
  int FDetailsGeneration = 0;  // answers of an older request or position are dropped
};

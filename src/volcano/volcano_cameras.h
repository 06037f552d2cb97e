#pragma once
// The cameras of the volcano camera page and their recent pictures. Everything here lives on the
// GUI thread; the downloads run in TVolCamDownloader. Answers find their camera by its number and
// their picture by its time, and are dropped when either is gone or the answer belongs to an
// earlier generation of requests, so no answer ever reaches a discarded camera.

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "common/date_time.h"
#include "volcano/volcano_downloader.h"

class TOptionsVolCam;

struct TVolCamConfig {
  QString MainURL;    // the camera list page
  QString CameraURL;  // one camera's page: this + the camera's number (GET); empty: POST "OP=<no>" to MainURL
  QString ImageURL;   // the pictures' folder
  QByteArray UserAgent;
  QByteArray Accept;
  int ReadTimeoutMs = 20000;
  int ConnectTimeoutMs = 20000;
  int MaxImages = 20;
  int AutoLevelMinRange = 32;

  static TVolCamConfig From(const TOptionsVolCam& options);
};

enum class TPictureState { New, Queued, Done, Failed };

struct TVolCamPicture {
  QString FileName;  // relative to ImageURL, a safe name
  TDateTime Time;
  TPictureState State = TPictureState::New;
  QByteArray Data;  // the file as downloaded, only when Done
};

class TVolCam {
 public:
  static constexpr int IconWidth = 96, IconHeight = 72;

  TVolCam(QString name, int region, int volNo);

  const QString& Name() const { return FName; }
  int Region() const { return FRegion; }
  int VolNo() const { return FVolNo; }
  int Count() const { return int(FPictures.size()); }
  // Newest first.
  const std::vector<TVolCamPicture>& Pictures() const { return FPictures; }
  const QImage& Icon() const { return FIcon; }
  TDateTime IconTime() const { return FIconTime; }

  // The decoded picture at index, level-corrected when autoLevel; null when the index is beyond
  // the list or the picture is not downloaded. time gets the picture's time (zero beyond the list).
  QImage GetBitmap(int index, bool autoLevel, int minRange, TDateTime* time = nullptr) const;
  // The downloaded file at index; null when it is not downloaded (a failed download never is).
  const QByteArray* GetData(int index, TDateTime* time = nullptr) const;
  QString GetURL(int index, const QString& imageURL) const;

 private:
  friend class TVolCamStore;
  QString FName;
  int FRegion = 0;
  int FVolNo = 0;
  std::vector<TVolCamPicture> FPictures;
  QImage FIcon;
  TDateTime FIconTime;
  bool FSelfInit = true;  // the next picture list downloads only the newest picture
};

// A grey "NoImage" picture of the icon's size.
QImage VolCamNoImage();

class TVolCamStore : public QObject {
  Q_OBJECT
 public:
  using TConfigFn = std::function<TVolCamConfig()>;
  // Cameras taken from one list at most.
  static constexpr int MaxCameras = 400;
  // Largest page accepted.
  static constexpr int64_t MaxPageBytes = 4 * 1024 * 1024;

  TVolCamStore(TVolCamDownloader& downloader, TConfigFn config, QObject* parent = nullptr);

  // Drops every queued request and asks for the camera list; the cameras stay until it arrives.
  void RequestList();
  // Every camera: its picture list again, downloading only the newest picture.
  void ReInitAll();
  // One camera: its picture list again, downloading every picture not yet downloaded (failed ones
  // included). Nothing for an unknown camera or one without listed pictures.
  void UpdateImages(int volNo);

  const std::vector<std::unique_ptr<TVolCam>>& Cameras() const { return FCameras; }
  TVolCam* Find(int volNo) const;
  const TVolCamConfig& Config() const { return FConfig; }

  // Takes and applies every waiting result (connected to the downloader's ResultReady).
  void DeliverResults();
  void Deliver(const TVolCamResult& result);

 signals:
  void ListChanged();
  void CameraChanged(int volNo);
  void ResultTaken();

 private:
  void RequestPictureList(TVolCam& camera, bool selfInit);
  void QueueGet(int cameraId, const QString& url, TDateTime pictureTime, int64_t maxBytes);
  THttpRequest BaseRequest(const QString& url, int64_t maxBytes) const;
  void SetMainList(const TVolCamResult& result);
  void SetPictureList(TVolCam& camera, const TVolCamResult& result);
  void AddImage(TVolCam& camera, const TVolCamResult& result);

  TVolCamDownloader& FDownloader;
  TConfigFn FConfigFn;
  TVolCamConfig FConfig;
  std::vector<std::unique_ptr<TVolCam>> FCameras;
};

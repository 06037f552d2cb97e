/*
 * Keeps the cameras with their newest pictures and fetches them through the downloader.
 * RequestList asks for the list page; SetMainList rebuilds the cameras and requests each one's
 * picture list; SetPictureList merges the names and queues downloads; AddImage stores the bytes
 * and refreshes the icon. A result's camera id and picture time tell which of these it belongs to:
 * id 0 is the main list, a zero time a picture list.
 */
#include "volcano/volcano_cameras.h"

#include <QPainter>
#include <QSet>
#include <algorithm>

#include "common/log.h"
#include "options/options_categories.h"
#include "volcano/volcano_parse.h"
#include "volcano/volcano_picture.h"

TVolCamConfig TVolCamConfig::From(const TOptionsVolCam& options) {
  TVolCamConfig c;
  c.MainURL = options.MainURL();
  c.CameraURL = options.CameraURL();
  c.ImageURL = options.ImageURL();
  c.UserAgent = options.UserAgent().toUtf8();
  c.Accept = options.RequestAccept().toUtf8();
  c.ReadTimeoutMs = options.ReadTimeout();
  c.ConnectTimeoutMs = options.ConnectTimeout();
  // At least one, since this value is the size picture lists are cut to.
  c.MaxImages = std::max(1, options.MaxImages());
  c.AutoLevelMinRange = options.AutoLevelMinRange();
  return c;
}

// Drawn once, on the first call, which needs the GUI application for its text. Callers get
// implicitly shared copies, so painting on one leaves the original unchanged.
QImage VolCamNoImage() {
  static const QImage image = [] {
    QImage i(TVolCam::IconWidth, TVolCam::IconHeight, QImage::Format_ARGB32);
    i.fill(QColor(96, 96, 96));
    QPainter p(&i);
    p.setPen(QColor(200, 200, 200));
    // A one-pixel outline reaches one column and row past the rectangle's size, so it is shrunk by
    // one to keep the right and bottom edges inside.
    p.drawRect(i.rect().adjusted(0, 0, -1, -1));
    p.drawText(i.rect(), Qt::AlignCenter, QStringLiteral("NoImage"));
    return i;
  }();
  return image;
}

TVolCam::TVolCam(QString name, int region, int volNo)
    : FName(std::move(name)), FRegion(region), FVolNo(volNo), FIcon(VolCamNoImage()) {}

// Decodes afresh on each call and levels only that copy; the stored bytes stay as received. The
// image is null for a bad index, a picture not yet loaded or unreadable data.
QImage TVolCam::GetBitmap(int index, bool autoLevel, int minRange, TDateTime* time) const {
  const QByteArray* data = GetData(index, time);
  if (!data) return {};
  QImage image = DecodeVolCamPicture(*data);
  if (!image.isNull() && autoLevel) DoAutoLevels(image, minRange);
  return image;
}

// Index 0 is the newest picture. The time is given even when the data is not there yet. The
// pointer leads into FPictures, so it must not be kept across a change of the list.
const QByteArray* TVolCam::GetData(int index, TDateTime* time) const {
  if (time) *time = {};
  if (index < 0 || index >= Count()) return nullptr;
  const TVolCamPicture& p = FPictures[size_t(index)];
  if (time) *time = p.Time;
  return p.State == TPictureState::Done ? &p.Data : nullptr;
}

QString TVolCam::GetURL(int index, const QString& imageURL) const {
  if (index < 0 || index >= Count()) return {};
  // Plain joining: imageURL must bring its own final separator.
  return imageURL + FPictures[size_t(index)].FileName;
}

TVolCamStore::TVolCamStore(TVolCamDownloader& downloader, TConfigFn config, QObject* parent)
    : QObject(parent), FDownloader(downloader), FConfigFn(std::move(config)) {
  FConfig = FConfigFn();
  // Queued, so results are handled from the event loop of the store's thread, whichever thread
  // emits the signal.
  connect(&FDownloader, &TVolCamDownloader::ResultReady, this, &TVolCamStore::DeliverResults, Qt::QueuedConnection);
}

// The pointer belongs to FCameras and dies when SetMainList rebuilds the list.
TVolCam* TVolCamStore::Find(int volNo) const {
  for (const auto& c : FCameras)
    if (c->VolNo() == volNo) return c.get();
  return nullptr;
}

THttpRequest TVolCamStore::BaseRequest(const QString& url, int64_t maxBytes) const {
  THttpRequest r;
  r.Url = url;
  // An empty setting leaves the request's own default user agent in place.
  if (!FConfig.UserAgent.isEmpty()) r.UserAgent = FConfig.UserAgent;
  if (!FConfig.Accept.isEmpty()) r.Headers.emplace_back("Accept", FConfig.Accept);
  r.ConnectTimeoutMs = FConfig.ConnectTimeoutMs;
  r.ReadTimeoutMs = FConfig.ReadTimeoutMs;
  r.MaxBytes = maxBytes;
  return r;
}

void TVolCamStore::QueueGet(int cameraId, const QString& url, TDateTime pictureTime, int64_t maxBytes) {
  auto request = std::make_unique<TVolCamRequest>();
  request->CameraId = cameraId;
  request->PictureTime = pictureTime;
  request->Http = BaseRequest(url, maxBytes);
  FDownloader.Queue(std::move(request));
}

void TVolCamStore::RequestList() {
  FConfig = FConfigFn();
  // Purging comes before the list request is queued, or that request would be thrown away with the
  // rest.
  FDownloader.Purge();
  // What was queued is gone: those pictures are asked for again on the next update.
  for (const auto& c : FCameras)
    for (TVolCamPicture& p : c->FPictures)
      if (p.State == TPictureState::Queued) p.State = TPictureState::New;
  QueueGet(0, FConfig.MainURL, {}, MaxPageBytes);
}

void TVolCamStore::RequestPictureList(TVolCam& camera, bool selfInit) {
  // The flag lives on the camera, not on the request, and is read when the list arrives; the
  // latest call decides.
  camera.FSelfInit = selfInit;
  if (!FConfig.CameraURL.isEmpty()) {
    QueueGet(camera.VolNo(), FConfig.CameraURL + QString::number(camera.VolNo()), {}, MaxPageBytes);
    return;
  }
  // Without a camera address the main page is asked by a form post, with the camera number in OP.
  // PictureTime stays unset, which marks the answer as a picture list.
  auto request = std::make_unique<TVolCamRequest>();
  request->CameraId = camera.VolNo();
  request->Http = BaseRequest(FConfig.MainURL, MaxPageBytes);
  request->Http.Method = THttpMethod::PostForm;
  request->Http.FormFields.emplace_back("OP", QByteArray::number(camera.VolNo()));
  FDownloader.Queue(std::move(request));
}

void TVolCamStore::ReInitAll() {
  FConfig = FConfigFn();
  for (const auto& c : FCameras) RequestPictureList(*c, true);
}

void TVolCamStore::UpdateImages(int volNo) {
  TVolCam* camera = Find(volNo);
  // A camera with no pictures yet is left alone; its first list comes through SetMainList or
  // ReInitAll.
  if (!camera || camera->Count() == 0) return;
  FConfig = FConfigFn();
  RequestPictureList(*camera, false);
}

void TVolCamStore::DeliverResults() {
  // Takes whatever is waiting, so one call can handle several results and a later queued call may
  // find none.
  while (auto result = FDownloader.TakeResult()) {
    Guarded("TVolCamForm.Timer1Timer", [&] { Deliver(*result); });
    emit ResultTaken();
  }
}

void TVolCamStore::Deliver(const TVolCamResult& result) {
  // Results from before a change of generation are dropped.
  if (result.Generation != FDownloader.Generation()) return;
  if (result.CameraId == 0) {
    SetMainList(result);
    return;
  }
  TVolCam* camera = Find(result.CameraId);
  // The camera may have left the list while its request was under way.
  if (!camera) return;
  if (result.PictureTime.IsZero())
    SetPictureList(*camera, result);
  else
    AddImage(*camera, result);
}

void TVolCamStore::SetMainList(const TVolCamResult& result) {
  if (!result.Ok) return;  // a failed list changes nothing
  auto entries = ParseVolCamList(QString::fromUtf8(result.Body));
  if (entries.empty()) {
    WriteLog(ltError, QStringLiteral("TVolCamForm.SetMainListResult"), QStringLiteral("no camera in the list page"));
    return;
  }
  if (int(entries.size()) > MaxCameras) entries.resize(MaxCameras);
  // Clearing destroys the old cameras with their pictures and icons, so it comes only after the
  // page has proved to hold entries.
  FCameras.clear();
  for (const TVolCamListEntry& e : entries) FCameras.push_back(std::make_unique<TVolCam>(e.Name, e.Region, e.VolNo));
  // A second loop, after the list is filled. True limits each camera's first round to its newest
  // picture.
  for (const auto& c : FCameras) RequestPictureList(*c, true);
  emit ListChanged();
}

void TVolCamStore::SetPictureList(TVolCam& camera, const TVolCamResult& result) {
  if (!result.Ok) return;
  const auto names = ParseVolCamPictures(QString::fromUtf8(result.Body), FConfig.MaxImages);
  auto& pictures = camera.FPictures;
  for (const TVolCamPictureName& n : names) {
    // Pictures are matched by time, so known ones keep their bytes and state and are not
    // downloaded twice.
    const bool known = std::any_of(pictures.begin(), pictures.end(), [&](const auto& p) { return p.Time == n.Time; });
    if (!known) pictures.push_back({n.FileName, n.Time, TPictureState::New, {}});
  }
  // Newest first, then the oldest are cut. With a limit of 2, holding 10:02 and 10:00 and
  // receiving 10:04 leaves 10:04 and 10:02.
  std::stable_sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.Time > b.Time; });
  if (int(pictures.size()) > FConfig.MaxImages) pictures.resize(size_t(FConfig.MaxImages));

  for (size_t i = 0; i < pictures.size(); ++i) {
    if (camera.FSelfInit && i > 0) break;
    TVolCamPicture& p = pictures[i];
    // Failed pictures are asked for again on each new list; queued and finished ones are skipped.
    if (p.State != TPictureState::New && p.State != TPictureState::Failed) continue;
    p.State = TPictureState::Queued;
    QueueGet(camera.VolNo(), FConfig.ImageURL + p.FileName, p.Time, VolCamMaxPictureBytes);
  }
  emit CameraChanged(camera.VolNo());
}

void TVolCamStore::AddImage(TVolCam& camera, const TVolCamResult& result) {
  auto& pictures = camera.FPictures;
  // Searched by time because a newer list may have moved the picture while it was loading. If it
  // was cut meanwhile, the result is ignored.
  const auto it = std::find_if(pictures.begin(), pictures.end(), [&](const auto& p) { return p.Time == result.PictureTime; });
  if (it == pictures.end()) return;
  // Decoded here to prove that it is readable and to draw the icon; what is kept is the compressed
  // body.
  QImage image = result.Ok ? DecodeVolCamPicture(result.Body) : QImage();
  if (image.isNull()) {
    it->State = TPictureState::Failed;
    it->Data.clear();
    // Only a completed download that cannot be decoded is logged here; a failed download just
    // changes the state.
    if (result.Ok)
      WriteLog(ltError, QStringLiteral("TVolCam.AddImage"),
               QStringLiteral("%1: not a readable picture").arg(camera.GetURL(int(it - pictures.begin()), FConfig.ImageURL)));
    emit CameraChanged(camera.VolNo());
    return;
  }
  it->State = TPictureState::Done;
  it->Data = result.Body;
  // Only the newest picture may change the icon, and only if it is later than the one shown, so
  // repeated or late downloads do not redraw it.
  if (it == pictures.begin() && it->Time > camera.FIconTime) {
    camera.FIconTime = it->Time;
    // Levels the local image after the body has been stored, so the stored picture is not altered.
    DoAutoLevels(image, FConfig.AutoLevelMinRange);
    QImage icon = VolCamNoImage();
    QPainter p(&icon);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the icon's full size without keeping proportions; transparent parts would show
    // the placeholder beneath.
    p.drawImage(icon.rect(), image);
    // Painting ends before the icon is copied to the camera.
    p.end();
    camera.FIcon = icon;
  }
  emit CameraChanged(camera.VolNo());
}

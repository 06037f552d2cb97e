// The downloads against a loopback server: answers tied to camera numbers and generations, a
// refresh while pictures are still downloading, failed pictures retried and never saved, and the
// favourites kept across a restart of the page.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "volcano/volcano_cameras.h"
#include "volcano/volcano_favorites.h"
#include "volcano/volcano_page.h"

namespace {

// Runs the GUI thread's events until the condition holds (the limit only ends a hung test).
template <class F>
bool Pump(F condition) {
  // Events run before each check, so the condition sees the answers that have just been handed to
  // this thread.
  return Eventually([&] {
    QCoreApplication::processEvents();
    return condition();
  });
}

// One grey level gives the same bytes on each call, which is what lets a test compare a saved file
// with Jpeg(100).
QByteArray Jpeg(int level) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(level, level, level));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

// Newest first, in steps of two minutes, so index 0 is the newest picture and index 2 the oldest,
// the same order as in a camera's picture list.
const char* const Stamps[] = {"20260101000400", "20260101000200", "20260101000000"};

// A site of cameras: /list, /cam?VC=<no> and /img/c<no>/<stamp>.jpg.
class TFakeSite {
 public:
  TFakeSite() {
    FServer.SetHandler([this](const TLoopbackRequest& r) { return Answer(r); });
  }
  void SetCameras(std::vector<int> numbers) {
    // Answer reads the numbers under the same lock, so a list page shows either the old cameras or
    // the new ones, never a mix.
    std::lock_guard lock(FMutex);
    FCameras = std::move(numbers);
  }
  // The next answers for that picture path are server errors.
  void FailPicture(const QByteArray& path, int times) {
    std::lock_guard lock(FMutex);
    // Replaces the count instead of adding to it. Answer takes one off per error, so after a count
    // of 1 the first request gets a 500 and the second gets the picture.
    FFailures[path] = times;
  }
  // The delay is read when an answer is built, so a change does not hurry the pictures already
  // being answered.
  void SetPictureDelayMs(int ms) { FDelayMs = ms; }
  int RequestsFor(const QByteArray& path) const {
    int n = 0;
    for (const auto& r : FServer.Requests()) n += r.Path == path;
    return n;
  }
  int PictureRequests() const {
    int n = 0;
    for (const auto& r : FServer.Requests()) n += r.Path.startsWith("/img/");
    return n;
  }
  TVolCamConfig Config() const {
    TVolCamConfig c;
    c.MainURL = FServer.Url("/list");
    c.CameraURL = FServer.Url("/cam?VC=");
    c.ImageURL = FServer.Url("/img/");
    c.MaxImages = 20;
    c.ReadTimeoutMs = 10000;
    c.ConnectTimeoutMs = 10000;
    return c;
  }
  // PicturePath(7, 0) is /img/c7/20260101000400.jpg. The camera page names that picture
  // ../camera/c7/20260101000400.jpg, so the tests rely on the part from c7 onwards being requested
  // below ImageURL.
  static QByteArray PicturePath(int volNo, int index) {
    return "/img/c" + QByteArray::number(volNo) + "/" + Stamps[index] + ".jpg";
  }

 private:
  TLoopbackResponse Answer(const TLoopbackRequest& r) {
    std::lock_guard lock(FMutex);
    if (r.Path == "/list") {
      QByteArray page = "<label for='REGION1'>a</label>\n";
      for (int no : FCameras)
        page += "<li><a href='./volcam.php?VC=" + QByteArray::number(no) + "'>camera " + QByteArray::number(no) + "</a></li>\n";
      return TLoopbackResponse::Ok(page, "text/html");
    }
    if (r.Path.startsWith("/cam?VC=")) {
      const QByteArray no = r.Path.mid(8);
      QByteArray page;
      for (int i = 0; i < 3; ++i)
        page += "file_array[" + QByteArray::number(i) + "] = \"../camera/c" + no + "/" + Stamps[i] + ".jpg\";\n";
      return TLoopbackResponse::Ok(page, "text/html");
    }
    if (r.Path.startsWith("/img/")) {
      // The lookup creates a zero entry for a path without planned failures, and zero means the
      // picture is served.
      if (int& left = FFailures[r.Path]; left > 0) {
        --left;
        return TLoopbackResponse::WithStatus(500, "<html>error</html>");
      }
      TLoopbackResponse ok = TLoopbackResponse::Ok(Jpeg(100), "image/jpeg");
      ok.DelayMs = FDelayMs.load();
      return ok;
    }
    return TLoopbackResponse::WithStatus(404);
  }

  TLoopbackServer FServer;
  mutable std::mutex FMutex;
  std::vector<int> FCameras;
  std::map<QByteArray, int> FFailures;
  std::atomic<int> FDelayMs{0};
};

// Declaration order matters: members are destroyed in reverse, so the store goes before the
// downloader it was built on and before the site that its settings callback reads.
struct TStoreRig {
  TFakeSite Site;
  std::unique_ptr<TVolCamDownloader> Downloader = std::make_unique<TVolCamDownloader>();
  std::unique_ptr<TVolCamStore> Store;
  int Lists = 0;
  std::vector<int> Changed;
  TStoreRig() {
    Store = std::make_unique<TVolCamStore>(*Downloader, [this] { return Site.Config(); });
    QObject::connect(Store.get(), &TVolCamStore::ListChanged, [this] { ++Lists; });
    QObject::connect(Store.get(), &TVolCamStore::CameraChanged, [this](int no) { Changed.push_back(no); });
  }
  // An empty list counts as not ready; otherwise a wait could end before the first list has
  // arrived.
  bool AllIcons() const {
    for (const auto& c : Store->Cameras())
      if (c->IconTime().IsZero()) return false;
    return !Store->Cameras().empty();
  }
};

TEST(VolCamStore, RefreshWhileDownloadingDropsTheOldAnswers) {
  TLogCapture log;
  TStoreRig rig;
  rig.Site.SetCameras({1, 2, 3, 4, 5, 6, 7, 8});
  rig.Site.SetPictureDelayMs(300);
  rig.Store->RequestList();
  // At least two picture requests have reached the site, and with 300 ms before each answer the
  // refresh below falls into running downloads.
  ASSERT_TRUE(Pump([&] { return rig.Lists == 1 && rig.Site.PictureRequests() >= 2; }));

  // New cameras while the old ones' pictures are still on their way (one number is kept).
  rig.Site.SetCameras({8, 21, 22});
  // Answers for the new cameras come without delay, so they can overtake those still pending from
  // the first list.
  rig.Site.SetPictureDelayMs(0);
  rig.Store->RequestList();
  ASSERT_TRUE(Pump([&] { return rig.Lists == 2 && rig.AllIcons(); }));
  // Changes up to this point may name cameras of the first list; only the later entries must
  // belong to the new one.
  const size_t changedAtSecondList = rig.Changed.size();
  // Every download asked for before the refresh ends, answered or dropped.
  ASSERT_TRUE(Pump([&] { return rig.Downloader->QueuedRequests() == 0; }));
  ASSERT_TRUE(Eventually([&] { return rig.Site.PictureRequests() >= 3; }));
  // An answer can be posted after Pump last ran the events but before it saw the empty queue, so
  // one more round delivers it.
  QCoreApplication::processEvents();
  ASSERT_EQ(rig.Store->Cameras().size(), 3u);
  for (size_t i = 0; i < rig.Changed.size(); ++i) {
    if (i < changedAtSecondList) continue;
    EXPECT_TRUE(rig.Changed[i] == 8 || rig.Changed[i] == 21 || rig.Changed[i] == 22) << rig.Changed[i];
  }
  // The kept camera is a new object with only its newest picture downloaded.
  const TVolCam* kept = rig.Store->Find(8);
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept->GetData(0), nullptr);
  EXPECT_EQ(kept->GetData(1), nullptr);
  rig.Store.reset();
  rig.Downloader.reset();  // stops the workers with answers possibly in flight
}

TEST(VolCamStore, AnswersOfAnEarlierGenerationOrUnknownCamerasAreDropped) {
  TLogCapture log;
  TStoreRig rig;
  rig.Site.SetCameras({5});
  rig.Store->RequestList();
  ASSERT_TRUE(Pump([&] { return rig.AllIcons(); }));
  const TVolCam* camera = rig.Store->Find(5);
  ASSERT_EQ(camera->Count(), 3);
  // The list brings only the newest picture of a camera, so picture 1 is still empty and can show
  // whether a hand-made answer was taken.
  ASSERT_EQ(camera->GetData(1), nullptr);
  rig.Changed.clear();

  // The answer is valid apart from one field at a time: first the generation is one too low, then
  // the camera is unknown, and last both are right. The final delivery shows that the first two
  // were refused for those fields alone.
  TVolCamResult late;
  late.CameraId = 5;
  late.PictureTime = camera->Pictures()[1].Time;
  late.Ok = true;
  late.Body = Jpeg(50);
  late.Generation = rig.Downloader->Generation() - 1;
  rig.Store->Deliver(late);
  EXPECT_EQ(camera->GetData(1), nullptr) << "an answer of an earlier generation";
  late.Generation = rig.Downloader->Generation();
  late.CameraId = 6;
  rig.Store->Deliver(late);
  EXPECT_TRUE(rig.Changed.empty()) << "an answer for an unknown camera";
  late.CameraId = 5;
  rig.Store->Deliver(late);
  EXPECT_NE(camera->GetData(1), nullptr) << "the same answer, current and for a known camera";
}

TEST(VolCamStore, FailedPictureIsRetriedOnTheNextUpdateAndNeverSaved) {
  TLogCapture log;
  TStoreRig rig;
  QTemporaryDir dir;
  rig.Site.SetCameras({7});
  // Only picture 0 is requested with the list, so its failure is spent there, while the one for
  // picture 1 waits until UpdateImages asks for it.
  rig.Site.FailPicture(TFakeSite::PicturePath(7, 0), 1);
  rig.Site.FailPicture(TFakeSite::PicturePath(7, 1), 1);
  rig.Store->RequestList();
  ASSERT_TRUE(Pump([&] {
    const TVolCam* c = rig.Store->Find(7);
    return c && c->Count() == 3 && c->Pictures()[0].State == TPictureState::Failed;
  }));
  const TVolCam* camera = rig.Store->Find(7);
  EXPECT_EQ(camera->GetData(0), nullptr);
  EXPECT_TRUE(camera->GetBitmap(0, false, 32).isNull());
  const QString path = dir.filePath(QStringLiteral("saved.jpg"));
  EXPECT_FALSE(SaveOriginalPicture(*camera, 0, path));
  EXPECT_FALSE(QFile::exists(path));

  // The next update asks for every picture not downloaded: the failed one again, once more.
  rig.Store->UpdateImages(7);
  // Failed counts as finished, because picture 1 is expected to fail in this round.
  ASSERT_TRUE(Pump([&] {
    for (const auto& p : camera->Pictures())
      if (p.State != TPictureState::Done && p.State != TPictureState::Failed) return false;
    return true;
  }));
  EXPECT_EQ(camera->Pictures()[0].State, TPictureState::Done);
  EXPECT_EQ(camera->Pictures()[1].State, TPictureState::Failed);  // its one failure came now
  EXPECT_EQ(camera->Pictures()[2].State, TPictureState::Done);
  EXPECT_EQ(rig.Site.RequestsFor(TFakeSite::PicturePath(7, 0)), 2);
  ASSERT_TRUE(SaveOriginalPicture(*camera, 0, path));
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The comparison is by byte, so the picture must be written as it was received.
  EXPECT_EQ(saved.readAll(), Jpeg(100));
  rig.Store->UpdateImages(7);
  ASSERT_TRUE(Pump([&] { return camera->Pictures()[1].State == TPictureState::Done; }));
  EXPECT_EQ(rig.Site.RequestsFor(TFakeSite::PicturePath(7, 0)), 2) << "a downloaded picture is not asked for again";
}

// An idle download worker waits in its worker's wait, so the heartbeat does not take it for stuck.
TEST(VolCamStore, IdleWorkersAreNotBusy) {
  TLogCapture log;
  TStoreRig rig;
  rig.Site.SetCameras({3});
  rig.Store->RequestList();
  ASSERT_TRUE(Pump([&] { return rig.AllIcons(); }));
  auto idle = [] {
    int n = 0;
    // A negative BusyMs marks a worker that is in its wait; the name check leaves out the beats of
    // other workers.
    for (const TWorkerBeat& b : WorkerBeats())
      if (b.Name == QLatin1String("(VolCam)THTTPThread") && b.Running && b.BusyMs < 0) ++n;
    return n;
  };
  EXPECT_TRUE(Eventually([&] { return idle() == TVolCamDownloader::WorkerCount; }));
}

TEST(VolCamFavorites, RoundTripAndBinding) {
  QTemporaryDir dir;
  {
    TVolCamFavorites f(dir.path());
    EXPECT_TRUE(f.Load());  // no file yet
    EXPECT_TRUE(f.Add(QStringLiteral("浅間山 鬼押"), 30601));
    EXPECT_TRUE(f.Add(QStringLiteral("阿蘇山 草千里"), 50301));
    EXPECT_FALSE(f.Add(QStringLiteral("浅間山 鬼押"), 30601));
    EXPECT_TRUE(f.Add(QStringLiteral("桜島 牛根"), 50601));
    EXPECT_TRUE(f.Remove(QStringLiteral("桜島 牛根")));
    ASSERT_TRUE(f.Save());
  }
  TVolCamFavorites g(dir.path());
  ASSERT_TRUE(g.Load());
  ASSERT_EQ(g.Items().size(), 2u);
  EXPECT_EQ(g.Items()[0].Name, QStringLiteral("浅間山 鬼押"));
  EXPECT_EQ(g.Items()[1].Name, QStringLiteral("阿蘇山 草千里"));
  // Only the name comes back from the file; the number stays 0 until Bind finds the camera.
  EXPECT_EQ(g.Items()[0].VolNo, 0);
  EXPECT_FALSE(g.ContainsCamera(30601));
  // The callback returns 0 for a name it does not know, and Bind then drops that favourite.
  g.Bind([](const QString& name) { return name == QStringLiteral("浅間山 鬼押") ? 30601 : 0; });
  ASSERT_EQ(g.Items().size(), 1u) << "a name without a camera goes";
  EXPECT_TRUE(g.ContainsCamera(30601));
}

TEST(VolCamPage, FavoriteKeptAcrossARestartAndPlaybackEndsOnTheNewest) {
  TLogCapture log;
  TFakeSite site;
  site.SetCameras({11, 12});
  QTemporaryDir dir;
  auto config = [&] {
    TVolCamPageConfig c;
    c.Settings = [&] { return site.Config(); };
    c.Enabled = [] { return true; };
    c.ProgressHideMs = [] { return 2000; };
    c.Folder = dir.path();
    return c;
  };
  {
    TVolCamPage page(config());
    page.RequestList();
    // A camera is opened once its newest picture is there (before, it has no picture list to update).
    ASSERT_TRUE(Pump([&] { return page.CameraList()->count() == 2 && page.Store().Find(12)->GetData(0); }));
    page.OpenCamera(12);
    EXPECT_EQ(page.CurrentTab(), TVolCamPage::tbDetails);
    ASSERT_TRUE(Pump([&] {
      const TVolCam* c = page.Store().Find(12);
      return c && c->Count() == 3 && c->GetData(2) && c->GetData(1) && c->GetData(0);
    }));
    page.ShowOldest();
    EXPECT_EQ(page.CurrentImageIndex(), 2);
    page.PlayStop();
    EXPECT_TRUE(page.Playing());
    // The ticks are called by hand: from index 2 the first shows 1 and the second shows 0, where
    // playback ends by itself.
    page.PlayTick();
    page.PlayTick();
    EXPECT_EQ(page.CurrentImageIndex(), 0);
    EXPECT_FALSE(page.Playing()) << "playback stops on the newest picture";
    EXPECT_FALSE(page.ShownPicture().isNull());
    page.AddFavorite();
    EXPECT_EQ(page.CurrentTab(), TVolCamPage::tbFavorites);
    ASSERT_EQ(page.FavoriteList()->count(), 1);
  }
  TVolCamPage again(config());
  ASSERT_EQ(again.Favorites().Items().size(), 1u);
  EXPECT_EQ(again.Favorites().Items()[0].Name, QStringLiteral("camera 12"));
  again.RequestList();
  // The favourite is known by name from the start, but its number is bound only when this page's
  // own list has arrived.
  ASSERT_TRUE(Pump([&] { return again.Favorites().ContainsCamera(12); }));
  EXPECT_EQ(again.FavoriteList()->item(0)->data(Qt::UserRole).toInt(), 12);
}

}  // namespace

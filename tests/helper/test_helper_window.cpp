#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "helper_window.h"
#include "map_bridge.h"
#include "support/loopback_server.h"
#include "support/test_paths.h"

namespace {
// Before the application object: Qt WebEngine shares GL contexts, and runs without its sandbox
// (tests run as root in containers, where the sandbox cannot start).
const bool WebEngineReady = [] {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
  return true;
}();

// The page's answer to a script, waited for on the event loop.
QVariant RunScript(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  if (!QTest::qWaitFor([&] { return done; }, 10'000)) return QStringLiteral("<no answer>");
  return result;
}
}  // namespace

// The whole path of a user: the map page comes up with the sim's tiles and attribution and
// reports the start point; an address search moves the page's marker; the details give the
// forecast area of a town with a district (by municipality code) and the sim's amplification;
// the hand-off line carries them with "." numbers.
TEST(HelperWindow, MapPageAgainstTheSimulator) {
  ASSERT_TRUE(WebEngineReady);
  QTemporaryDir dir;
  QProcess sim;
  sim.start(QStringLiteral(SORIVA_SIM_EXE), {"--scenario", "quiet", "--ports-file", dir.filePath("ports")});
  ASSERT_TRUE(sim.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadText(dir.filePath("ports")).isEmpty(); }, 10'000));
  const QString http = ReadText(dir.filePath("ports")).section('\n', 0, 0).mid(5);

  THelperSettings settings;
  settings.UseOneHost(QStringLiteral("http://127.0.0.1:%1/").arg(http));
  settings.TimeoutMs = 5000;
  THelperWindow window(settings, TAreaCode::FromFolder(QStringLiteral(SORIVA_SOURCE_DIR "/helper/resources")));
  window.show();
  QWebEnginePage* page = window.MapView()->page();

  ASSERT_TRUE(QTest::qWaitFor([&] { return RunScript(page, "(document.body && document.body.dataset.ready) || ''").toString() == "1"; }, 30'000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Value(THelperWindow::rLatitude) == "35.689400"; }, 10'000));
  EXPECT_EQ(window.Value(THelperWindow::rLongitude), "139.691700");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return RunScript(page, "document.querySelectorAll('img.leaflet-tile-loaded').length").toInt() > 0; }, 15'000));
  EXPECT_TRUE(RunScript(page, "document.querySelector('.leaflet-control-attribution').textContent").toString().contains("地理院タイル"));

  QSignalSpy searched(&window, &THelperWindow::SearchDone);
  window.AddressBox()->setText(QStringLiteral("木城町"));
  window.Search();
  ASSERT_TRUE(searched.wait(10'000));
  EXPECT_EQ(window.Value(THelperWindow::rLatitude), "32.164300") << window.Status().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return RunScript(page, "document.body.dataset.marker || ''").toString() == "32.1643,131.4700"; },
                              10'000));

  QSignalSpy details(&window, &THelperWindow::DetailsDone);
  window.GetDetails();
  ASSERT_TRUE(details.wait(10'000));
  EXPECT_EQ(window.Value(THelperWindow::rAreaCode), "760") << window.Status().toStdString();
  EXPECT_EQ(window.Value(THelperWindow::rAreaName), "宮崎県北部平野部");
  EXPECT_EQ(window.Value(THelperWindow::rCity), "児湯郡木城町");
  const double arv = window.Value(THelperWindow::rAmpFactor).toDouble();
  EXPECT_GE(arv, 1.0);
  EXPECT_LT(arv, 3.0);
  const std::optional<QString> line = window.HandoffLine();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->startsWith("緯度=32.164300,経度=131.470000,エリア名=宮崎県北部平野部,エリアコード=760,")) << line->toStdString();

  sim.terminate();
  sim.waitForFinished(5000);
}

// A J-SHIS server that never answers: the details end after the time-out with the area found and
// no amplification, and the window's event loop ran all along (no wait inside a handler).
TEST(HelperWindow, SilentAmplificationServerTimesOut) {
  ASSERT_TRUE(WebEngineReady);
  TLoopbackServer server;
  server.Serve("/reverse-geocoder/LonLatToAddress",
               QByteArray(R"({"results":{"muniCd":"13104","lv01Nm":"西新宿二丁目"}})"), "application/json");
  server.SetHandler([](const TLoopbackRequest&) { return TLoopbackResponse::Stall(); });
  THelperSettings settings;
  settings.UseOneHost(server.Url());
  settings.TimeoutMs = 1000;
  THelperWindow window(settings, TAreaCode::FromFolder(QStringLiteral(SORIVA_SOURCE_DIR "/helper/resources")));
  window.show();
  // The page reports its start point once it is up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Value(THelperWindow::rLatitude).isEmpty(); }, 30'000));
  window.SetPosition(35.6894, 139.6917);
  QSignalSpy details(&window, &THelperWindow::DetailsDone);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  window.GetDetails();
  EXPECT_EQ(details.count(), 0);
  ASSERT_TRUE(details.wait(10'000));
  EXPECT_GE(ticks, 5);  // the loop kept running while the request waited
  EXPECT_EQ(window.Value(THelperWindow::rAreaCode), QStringLiteral("350")) << window.Status().toStdString();
  EXPECT_EQ(window.Value(THelperWindow::rCity), QStringLiteral("新宿区"));
  EXPECT_TRUE(window.Value(THelperWindow::rAmpFactor).isEmpty());
  EXPECT_TRUE(window.Status().contains(QStringLiteral("時間切れ"))) << window.Status().toStdString();
  EXPECT_TRUE(window.HandoffLine()->endsWith(QStringLiteral(",地盤増幅率=")));
}

// A point picked while the details of the previous one are on their way: the late answers
// belong to the old point and must not fill the rows of the new one.
TEST(HelperWindow, LateAnswersOfAnOldPointAreDropped) {
  ASSERT_TRUE(WebEngineReady);
  TLoopbackServer server;
  TLoopbackResponse slow = TLoopbackResponse::Ok(R"({"results":{"muniCd":"13104","lv01Nm":"西新宿二丁目"}})", "application/json");
  slow.DelayMs = 300;
  server.Serve("/reverse-geocoder/LonLatToAddress", slow);
  TLoopbackResponse mesh = TLoopbackResponse::Ok("<jshis:ARV>1.44</jshis:ARV>", "application/xml");
  mesh.DelayMs = 300;
  server.SetHandler([mesh](const TLoopbackRequest& r) {
    return r.Path.startsWith("/map/api/") ? mesh : TLoopbackResponse::WithStatus(404);
  });
  THelperSettings settings;
  settings.UseOneHost(server.Url());
  THelperWindow window(settings, TAreaCode::FromFolder(QStringLiteral(SORIVA_SOURCE_DIR "/helper/resources")));
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Value(THelperWindow::rLatitude).isEmpty(); }, 30'000));
  window.SetPosition(35.6894, 139.6917);
  auto* network = window.findChild<QNetworkAccessManager*>();
  ASSERT_TRUE(network);
  QSignalSpy answered(network, &QNetworkAccessManager::finished);
  window.GetDetails();
  window.SetPosition(32.1643, 131.47);  // the user clicks elsewhere
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered.count() >= 2; }, 10'000));
  QCoreApplication::processEvents();
  EXPECT_EQ(window.Value(THelperWindow::rLatitude), QStringLiteral("32.164300"));
  for (THelperWindow::TRow row : {THelperWindow::rAreaName, THelperWindow::rAreaCode, THelperWindow::rPrefecture,
                                  THelperWindow::rCity, THelperWindow::rAmpFactor})
    EXPECT_TRUE(window.Value(row).isEmpty()) << row << " " << window.Value(row).toStdString();
}

// Where the reverse geocoder knows no municipality, the address the search found still names the
// area; a point picked on the map afterwards is not that address and stays without an area.
TEST(HelperWindow, SearchedAddressNamesTheAreaOnlyForItsOwnPoint) {
  ASSERT_TRUE(WebEngineReady);
  TLoopbackServer server;
  server.Serve("/reverse-geocoder/LonLatToAddress", QByteArray("{}"), "application/json");
  server.SetHandler([](const TLoopbackRequest& r) {
    if (r.Path.startsWith("/address-search/"))
      return TLoopbackResponse::Ok(
          R"([{"geometry":{"coordinates":[139.7528,35.6852]},"properties":{"title":"東京都千代田区千代田"}}])",
          "application/json");
    return TLoopbackResponse::WithStatus(404);
  });
  THelperSettings settings;
  settings.UseOneHost(server.Url());
  THelperWindow window(settings, TAreaCode::FromFolder(QStringLiteral(SORIVA_SOURCE_DIR "/helper/resources")));
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Value(THelperWindow::rLatitude).isEmpty(); }, 30'000));

  QSignalSpy searched(&window, &THelperWindow::SearchDone);
  window.AddressBox()->setText(QStringLiteral("千代田"));
  window.Search();
  ASSERT_TRUE(searched.wait(10'000));
  QSignalSpy details(&window, &THelperWindow::DetailsDone);
  window.GetDetails();
  ASSERT_TRUE(details.wait(10'000));
  EXPECT_EQ(window.Value(THelperWindow::rAreaCode), QStringLiteral("350")) << window.Status().toStdString();

  emit window.Bridge()->PositionPicked(24.5, 131.0);  // a click at sea, the search text still typed
  window.GetDetails();
  ASSERT_TRUE(details.wait(10'000));
  EXPECT_TRUE(window.Value(THelperWindow::rAreaCode).isEmpty()) << window.Value(THelperWindow::rAreaCode).toStdString();
  EXPECT_FALSE(window.Status().isEmpty());
}

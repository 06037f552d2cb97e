// The main page on its own, fed by a loopback stand-in of the monitor site that answers every
// real-time image request with a recorded monitor image. For looking at the page: run it (under
// Xvfb for a screenshot); with --save FILE it writes the composed frame after a few seconds and ends.

#include <QApplication>
#include <QFile>
#include <QTimer>

#include "common/globals.h"
#include "geo/map_coords.h"
#include "map/main_page_form.h"
#include "map/monitor_options.h"
#include "monitor/monitor_state.h"
#include "options/options.h"
#include "support/loopback_server.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString saveTo;
  const QStringList args = app.arguments();
  if (const int i = args.indexOf(QStringLiteral("--save")); i >= 0 && i + 1 < args.size()) saveTo = args[i + 1];

  QFile file(QStringLiteral(SORIVA_SOURCE_DIR "/tests/fixtures/monitor_20220322155007.jma_s.gif"));
  if (!file.open(QIODevice::ReadOnly)) return 1;
  const QByteArray gif = file.readAll();
  TLoopbackServer site;
  site.SetHandler([&](const TLoopbackRequest& r) {
    if (r.Path.endsWith(".gif")) return TLoopbackResponse::Ok(gif, "image/gif");
    return TLoopbackResponse::WithStatus(404);
  });

  auto settings = std::const_pointer_cast<TMonitorSettings>(MonitorSettingsFrom(*Options().Snapshot()));
  settings->BaseURL = site.Url("/");
  settings->LastIndex = jma_s;
  settings->LPEnabled = false;
  SetMonitorSettingsSource([settings] { return settings; });
  SetHomeMapPos(LonLatToMapPos(QPointF(139.6928, 35.6896)));

  TMonitorPipeline pipeline;

  TMainPageForm page(pipeline);
  page.setWindowTitle(QStringLiteral("Soriva main page"));
  QObject::connect(&page, &TMainPageForm::KMMainSwitchOn, &page, [&] { page.SetKyoshinEnabled(true); });
  page.show();

  auto info = std::make_unique<TInfoRec>();
  info->Text = QStringLiteral("loopback monitor");
  info->DateTime = CorrectedNow();
  pipeline.Queues().InfoQueue.Push(std::move(info));

  if (!saveTo.isEmpty())
    QTimer::singleShot(6000, &page, [&] {
      page.SaveBitmap(saveTo);
      app.quit();
    });
  const int rc = app.exec();
  AppClosing = true;
  return rc;
}

#pragma once
// The simulator on loopback, with its X provider, for the client's and the poster's tests.

#include <QRegularExpression>
#include <QString>
#include <memory>

#include "common/http_client.h"
#include "sim/sim_http_server.h"
#include "sim/sim_levels.h"
#include "sim/sim_oauth.h"
#include "sim/sim_site.h"
#include "twitter/twitter_bot.h"

class TSimProvider {
 public:
  explicit TSimProvider(TDateTime start) : FSite(LoadSimLevels(QStringLiteral("miyagi"), start), 1500), FServer(FSite) {
    FServer.Listen(0);
  }
  ~TSimProvider() { FServer.Stop(); }

  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.Port()); }
  TTwitterEndpoints Endpoints() const {
    const QString b = Base();
    return {b + "/oauth/request_token", b + "/oauth/authorize",  b + "/oauth/access_token", b + "/2/tweets",
            b + "/1.1/media/upload.json", b + "/1.1/statuses/home_timeline.json", b + "/1.1/help/configuration.json"};
  }
  TSimOAuth& OAuth() { return FSite.OAuth(); }
  TSimSite& Site() { return FSite; }
  // GET on the simulator (the control paths, the authorisation page).
  QByteArray Get(const QString& pathOrUrl) {
    THttpClient http;
    return http.Get(pathOrUrl.startsWith(QLatin1String("http")) ? pathOrUrl : Base() + pathOrUrl).Body;
  }
  // The PIN as the user reads it on the authorisation page.
  QString PinOnPage(const QString& url) {
    const auto m = QRegularExpression(QStringLiteral("id=\"pin\"[^>]*>(\\d+)<")).match(QString::fromUtf8(Get(url)));
    return m.hasMatch() ? m.captured(1) : QString();
  }

 private:
  TSimSite FSite;
  TSimHttpServer FServer;
};

// soriva-sim: plays the monitor site, its warning document and an NTP server on loopback from a
// scenario, for the tests and `make demo`. Runs until SIGINT or SIGTERM.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <csignal>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "common/clock.h"
#include "geo/sojihyo.h"
#include "sim/sim_http_server.h"
#include "sim/sim_board.h"
#include "sim/sim_ini.h"
#include "sim/sim_ntp.h"
#include "sim/sim_oauth.h"
#include "sim/sim_relay.h"
#include "sim/sim_scenario.h"
#include "sim/sim_site.h"

namespace {

// Prints the reason and gives back the exit code, so that a failing step in main can end with
// "return Fail(...)".
int Fail(const QString& text) {
  std::fprintf(stderr, "soriva-sim: %s\n", qPrintable(text));
  return 1;
}

}  // namespace

// Setup runs in a fixed order: signals, options, scenario, site, relays, then the HTTP and NTP
// servers. The settings file and the ports file come last because they need the real port numbers.
// A step that reports a failure ends the program with 1 through Fail; otherwise main sleeps until
// a stop signal and returns 0.
int main(int argc, char** argv) {
  // Signals are taken by sigwait below; every thread started later inherits the mask.
  sigset_t stopSignals;
  // A blocked signal stays pending, so one that arrives during setup is not lost and does not kill
  // the process halfway: sigwait at the end takes it at once. SIGHUP is in the set too, so closing
  // the terminal leads to the same orderly stop.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("soriva-sim"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Plays the strong-motion monitor site, its warning document and an NTP server on 127.0.0.1.\n"
      "Control while running: GET /_sim/status, /_sim/log?from=N, /_sim/fault?set=SWITCH, /_sim/clear, "
      "/_sim/delay?ms=N[&jitter=J]."));
  parser.addHelpOption();
  const QCommandLineOption scenarioOpt(QStringLiteral("scenario"), QStringLiteral("Scenario file or bundled name (tools/sim/scenarios: quiet, miyagi, tohoku2011, noto2024, ...)."),
                                       QStringLiteral("name"), QStringLiteral("miyagi"));
  const QCommandLineOption httpOpt(QStringLiteral("http-port"), QStringLiteral("HTTP port (0 = any free port)."),
                                   QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption ntpOpt(QStringLiteral("ntp-port"), QStringLiteral("NTP port (0 = any free port)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption delayOpt(QStringLiteral("delay"), QStringLiteral("Publication delay of each second in ms."),
                                    QStringLiteral("ms"), QString::number(TSimSite::DefaultPublishDelayMs));
  const QCommandLineOption skipOpt(QStringLiteral("skip"), QStringLiteral("Start the scenario this many seconds in."),
                                   QStringLiteral("seconds"), QStringLiteral("0"));
  const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Append the request log to this file."),
                                  QStringLiteral("file"));
  const QCommandLineOption faultOpt(QStringLiteral("fault"),
                                    QStringLiteral("A fault switch, e.g. reset,count=3,target=image (repeatable)."),
                                    QStringLiteral("switch"));
  const QCommandLineOption portsOpt(QStringLiteral("ports-file"),
                                    QStringLiteral("Write \"http=P\" and \"ntp=P\" here once listening."),
                                    QStringLiteral("file"));
  // This option and the next three have no default value. That way an option left out can be told
  // from one given as 0, and the scenario's own figure stays.
  const QCommandLineOption jitterOpt(QStringLiteral("jitter"),
                                     QStringLiteral("Each second is published up to this much after the delay (ms; default: the scenario's)."),
                                     QStringLiteral("ms"));
  const QCommandLineOption missingOpt(QStringLiteral("missing"),
                                      QStringLiteral("Share of seconds whose images never appear (percent; default: the scenario's)."),
                                      QStringLiteral("percent"));
  const QCommandLineOption clockOffsetOpt(QStringLiteral("clock-offset"),
                                          QStringLiteral("The simulated world's clock (site and NTP) minus this machine's, in ms."),
                                          QStringLiteral("ms"));
  const QCommandLineOption clockDriftOpt(QStringLiteral("clock-drift"),
                                         QStringLiteral("How fast that difference grows, in ms per minute."),
                                         QStringLiteral("ms"));
  const QCommandLineOption iniOpt(QStringLiteral("ini"), QStringLiteral("Point the host settings of this Soriva.ini at the simulator (and keep an animated GIF of each warning)."),
                                  QStringLiteral("file"));
  const QCommandLineOption relayOpt(QStringLiteral("relay"),
                                    QStringLiteral("Serve a relay of the warnings over WebSocket: p2p or wolfx, "
                                                   "with ,delay=MS after each report and ,port=P (repeatable)."),
                                    QStringLiteral("relay"));
  const QCommandLineOption relayFaultOpt(QStringLiteral("relay-fault"),
                                         QStringLiteral("A relay fault: drop, silence, garbage or oversized, with "
                                                        ",relay=p2p|wolfx ,count=N ,ms=N (repeatable)."),
                                         QStringLiteral("switch"));
  const QCommandLineOption xKeyOpt(QStringLiteral("x-consumer-key"),
                                   QStringLiteral("Consumer key the X provider accepts (default sim-consumer-key)."),
                                   QStringLiteral("key"));
  const QCommandLineOption xSecretOpt(QStringLiteral("x-consumer-secret"),
                                      QStringLiteral("Consumer secret it signs with (default sim-consumer-secret)."),
                                      QStringLiteral("secret"));
  const QCommandLineOption xDemoOpt(QStringLiteral("x-post-demo"),
                                    QStringLiteral("With --ini: switch on posting to X and the warning posts."));
  parser.addOptions({scenarioOpt, httpOpt, ntpOpt, delayOpt, jitterOpt, missingOpt, clockOffsetOpt, clockDriftOpt,
                     skipOpt, logOpt, faultOpt, portsOpt, iniOpt, relayOpt, relayFaultOpt, xKeyOpt, xSecretOpt, xDemoOpt});
  // On --help or an unknown option this call prints its text and exits the process itself, so
  // nothing below runs.
  parser.process(app);

  QString error;
  auto scenario = LoadSimScenario(SimScenarioPath(parser.value(scenarioOpt)), &error);
  if (!scenario) return Fail(error);
  // A reference into the scenario, not a copy: the overrides below change the scenario itself, so
  // they must be made before LoadSimLevels receives it.
  TSimRoughness& rough = scenario->Roughness;
  // Gives true when the option is absent, leaving the target as it was, and false when the text is
  // not a number or lies outside lo to hi, both ends included. The value is cast to the target's
  // own type, so an integer target drops the fraction: 2.9 becomes 2. The target is deduced as a
  // reference, which has to be stripped before the cast.
  auto number = [&](const QCommandLineOption& option, double lo, double hi, auto& into) {
    if (!parser.isSet(option)) return true;
    bool ok = false;
    const double v = parser.value(option).toDouble(&ok);
    if (!ok || v < lo || v > hi) return false;
    into = std::remove_reference_t<decltype(into)>(v);
    return true;
  };
  // The offset may be a day either way, 864e5 ms being 24 * 3600 * 1000. A drift of -60000 ms per
  // minute takes away a minute for each minute that passes, so at that limit the world's clock
  // stands still.
  if (!number(jitterOpt, 0, 60000, rough.JitterMs) || !number(missingOpt, 0, 100, rough.MissingPercent) ||
      !number(clockOffsetOpt, -864e5, 864e5, rough.ClockOffsetMs) ||
      !number(clockDriftOpt, -60000, 60000, rough.ClockDriftMsPerMin))
    return Fail(QStringLiteral("--jitter, --missing, --clock-offset and --clock-drift take numbers in range"));
  // The start is a whole second of this machine's clock, moved back by --skip: with 30, the
  // scenario is already 30 seconds in when the program starts. Text that is no number counts as 0.
  const TDateTime start = Clock().NowJst().TruncSecond() - std::chrono::seconds(parser.value(skipOpt).toInt());
  const auto levels = LoadSimLevels(*scenario, start, &error);
  if (!levels) return Fail(error);
  // Declared before the relays and the two servers, which are built from its parts, so it is
  // destroyed after them. Keep this order.
  TSimSite site(levels, parser.value(delayOpt).toInt());
  // Either half may be given alone, and the other then takes its default. With neither option the
  // consumer is left as the site set it up.
  if (parser.isSet(xKeyOpt) || parser.isSet(xSecretOpt))
    site.OAuth().SetConsumer(parser.value(xKeyOpt).isEmpty() ? QByteArray(TSimOAuth::DefaultConsumerKey) : parser.value(xKeyOpt).toUtf8(),
                             parser.value(xSecretOpt).isEmpty() ? QByteArray(TSimOAuth::DefaultConsumerSecret) : parser.value(xSecretOpt).toUtf8());
  if (parser.isSet(logOpt) && !site.Log().SetFile(parser.value(logOpt)))
    return Fail(QStringLiteral("cannot write the log %1").arg(parser.value(logOpt)));
  // Switches are added in command-line order, before a server listens, so the first request
  // already meets them.
  for (const QString& faultText : parser.values(faultOpt)) {
    const auto fault = ParseSimFault(faultText, &error);
    if (!fault) return Fail(error);
    site.Faults().Add(*fault);
  }

  // One plan per relay kind, indexed by the enum's value. A repeated --relay for the same kind
  // changes the same plan: "p2p,delay=500" followed by "p2p,port=9000" leaves p2p with both
  // settings.
  TSimRelayPlan relayPlans[SimRelayCount];
  for (const QString& text : parser.values(relayOpt)) {
    const QStringList parts = text.split(QLatin1Char(','));
    const auto kind = SimRelayFromName(parts[0].trimmed());
    if (!kind) return Fail(QStringLiteral("--relay takes p2p or wolfx: ") + text);
    TSimRelayPlan& plan = relayPlans[int(*kind)];
    plan.On = true;
    for (const QString& part : parts.mid(1)) {
      bool ok = false;
      // "delay=250" gives "250" here. A part without "=" gives an empty text, which is no number
      // and ends in the error below. The relay's name was trimmed but the parts are not, so a
      // space after the comma is refused as well.
      const int value = part.section(QLatin1Char('='), 1).toInt(&ok);
      // A port must stay below 65536 so that the cast to 16 bits keeps its value.
      if (ok && value >= 0 && part.startsWith(QStringLiteral("delay="))) plan.DelayMs = value;
      else if (ok && value >= 0 && value < 65536 && part.startsWith(QStringLiteral("port="))) plan.Port = uint16_t(value);
      else return Fail(QStringLiteral("--relay: bad \"%1\"").arg(part));
    }
  }
  TSimRelays relays(levels, site.WorldClock());
  // Relay faults are handed over before Start, so they are in place when the first client
  // connects.
  for (const QString& text : parser.values(relayFaultOpt)) {
    const auto fault = ParseSimRelayFault(text, &error);
    if (!fault) return Fail(error);
    relays.AddFault(*fault);
  }
  if (!relays.Start(relayPlans, &error)) return Fail(QStringLiteral("relay: ") + error);

  TSimHttpServer http(site);
  // Port 0 lets the system choose, so from here on the number comes from http.Port(), not from the
  // option. Text that is no number also reads as 0.
  if (!http.Listen(uint16_t(parser.value(httpOpt).toUInt()), &error)) return Fail(QStringLiteral("HTTP: ") + error);
  // Takes the site's faults, log and world clock, so that NTP time and the site's published
  // seconds follow the same clock and the requests share one log.
  TSimNtpServer ntp(site.Faults(), site.Log(), site.WorldClock());
  if (!ntp.Listen(uint16_t(parser.value(ntpOpt).toUInt()), &error)) return Fail(QStringLiteral("NTP: ") + error);

  // Can be built only once both servers listen, since the chosen ports go into it. The list is put
  // together in any case but used only with --ini, so --x-post-demo has no effect without that
  // option.
  std::vector<TIniSetting> iniSettings = SimHostSettings(http.Port(), ntp.Port());
  iniSettings.push_back({QStringLiteral("ScreenShot"), QStringLiteral("MakeAnimatedGif"), QStringLiteral("1")});
  iniSettings.push_back({QStringLiteral("VolCam"), QStringLiteral("Enabled"), QStringLiteral("1")});
  for (const TIniSetting& s : SimRelaySettings(relays, relayPlans)) iniSettings.push_back(s);
  if (parser.isSet(xDemoOpt)) {
    iniSettings.push_back({QStringLiteral("Basic"), QStringLiteral("TwitterBotEnabled"), QStringLiteral("1")});
    iniSettings.push_back({QStringLiteral("Twitter"), QStringLiteral("EEWEnabled"), QStringLiteral("1")});
  }
  for (const TIniSetting& s : SimBoardSettings()) iniSettings.push_back(s);
  // Comes after the listening steps, so a port that cannot be opened ends the program with the
  // user's settings file untouched.
  if (parser.isSet(iniOpt) && !UpdateIniFile(parser.value(iniOpt), iniSettings, &error))
    return Fail(QStringLiteral("cannot write %1: %2").arg(parser.value(iniOpt), error));
  if (parser.isSet(portsOpt)) {
    // QSaveFile writes to a temporary file and puts it in place at commit, so a script that waits
    // for this file does not see it half written. As the servers already listen, its appearance
    // also means that they can be reached. It holds four lines: the relay ports follow http and
    // ntp, whether or not those relays were switched on.
    QSaveFile f(parser.value(portsOpt));
    if (!f.open(QIODevice::WriteOnly) ||
        f.write((QStringLiteral("http=%1\nntp=%2\n").arg(http.Port()).arg(ntp.Port()) +
                 QStringLiteral("p2p=%1\nwolfx=%2\n").arg(relays.Port(TSimRelayKind::P2P)).arg(relays.Port(TSimRelayKind::Wolfx)))
                    .toLatin1()) < 0 ||
        !f.commit())
      return Fail(QStringLiteral("cannot write %1").arg(parser.value(portsOpt)));
  }
  std::printf("soriva-sim: scenario \"%s\", start %s, http 127.0.0.1:%u, ntp 127.0.0.1:%u, delay %d ms + up to %d ms, "
              "clock %+lld ms (%+g ms/min)\n",
              qPrintable(levels->Scenario().Name), qPrintable(levels->Start().ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))),
              unsigned(http.Port()), unsigned(ntp.Port()), site.PublishDelayMs(), site.JitterMs(),
              (long long)rough.ClockOffsetMs, rough.ClockDriftMsPerMin);
  for (int i = 0; i < SimRelayCount; ++i)
    if (relayPlans[i].On)
      std::printf("soriva-sim: relay %s at %s, %d ms after each report\n", qPrintable(SimRelayName(TSimRelayKind(i))),
                  qPrintable(relays.Url(TSimRelayKind(i))), relayPlans[i].DelayMs);
  // Standard output to a pipe or file is buffered in blocks, and the process sleeps next. Without
  // the flush, a reader would not see these lines until the end.
  std::fflush(stdout);

  int sig = 0;
  // The main thread waits here instead of running app.exec(), so events queued to this thread are
  // not handled while the simulator runs. Code added to the simulator must not depend on timers or
  // queued slots of the main thread.
  sigwait(&stopSignals, &sig);
  // The servers are stopped by hand while the site, its log and its faults still exist, rather
  // than being left to the destructors.
  http.Stop();
  ntp.Stop();
  relays.Stop();
  return 0;
}

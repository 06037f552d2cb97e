#include "sim/sim_ini.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

std::vector<TIniSetting> SimHostSettings(uint16_t httpPort, uint16_t ntpPort) {
  const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(httpPort);
  return {
      {"KyoshinAccess", "BaseURL", base},
      {"LPKyoshinAccess", "BaseURL", base + "lmoni/monitor2018/"},
      {"LPKyoshinAccess", "LoginURL", base + "lmoni/monitor2018/login/form/"},
      {"NetAccess", "NTPServerURL", "127.0.0.1"},
      {"NetAccess", "NTPPort", QString::number(ntpPort)},
      {"EqHist", "HinetURL", base + "hinet/?LANG=ja"},
      {"EqHist", "HinetImageURL", base + "hinet/recentmap/"},
      {"EqHist", "AquaURL", base + "hinet/AQUA/aqua_eq.php?LANG=ja"},
      {"EqHist", "JMAIndexURL", base + "jma/quake/quake_singendo_index.html"},
      {"EqHist", "JMADetailsURL", base + "jma/quake/"},
      {"EqHist", "JMAListURL", base + "jma/bosai/quake/data/list.json"},
      {"EqHist", "JMADataURL", base + "jma/bosai/quake/data/"},
      {"VolCam", "MainURL", base + "volcam/volcam.php"},
      {"VolCam", "CameraURL", base + "volcam/volcam.php?VC="},
      {"VolCam", "ImageURL", base + "volcam/camera/"},
      {"5chBrowser", "BoardListURL", base + "bbsmenu.html"},
      {"5chBrowser", "JumpURL", base + "jump/?"},
      // The support board stays off: the user enables it on its page, with this address filled in.
      {"SupportBBS", "BaseURL", base + "bbs/rawmode.cgi/soriva/1234/1700000000/"},
      {"Basic", "VersionCheckURL", base + "version/"},
      {"Twitter", "RequestTokenURL", base + "oauth/request_token"},
      {"Twitter", "AuthorizeURL", base + "oauth/authorize"},
      {"Twitter", "AccessTokenURL", base + "oauth/access_token"},
      {"Twitter", "PostURL", base + "2/tweets"},
      {"Twitter", "MediaUploadURL", base + "1.1/media/upload.json"},
      {"Twitter", "TimelineURL", base + "1.1/statuses/home_timeline.json"},
      {"Twitter", "ConfigurationURL", base + "1.1/help/configuration.json"},
  };
}

namespace {

QString SectionOf(const QString& line) {
  const QString t = line.trimmed();
  if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) return t.mid(1, t.size() - 2).trimmed();
  return {};
}

QString KeyOf(const QString& line) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) return {};
  const int eq = t.indexOf(QLatin1Char('='));
  return eq > 0 ? t.left(eq).trimmed() : QString();
}

}  // namespace

QString UpdateIniText(const QString& text, const std::vector<TIniSetting>& settings) {
  QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();

  for (const TIniSetting& s : settings) {
    int sectionLine = -1;
    int end = int(lines.size());
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
      const QString sec = SectionOf(lines[i]);
      if (!sec.isEmpty()) {
        if (sectionLine >= 0) {
          end = i;
          break;
        }
        if (sec.compare(s.Section, Qt::CaseInsensitive) == 0) sectionLine = i;
        continue;
      }
      if (sectionLine >= 0 && KeyOf(lines[i]).compare(s.Key, Qt::CaseInsensitive) == 0) {
        lines[i] = KeyOf(lines[i]) + QLatin1Char('=') + s.Value;
        done = true;
      }
    }
    if (done) continue;
    if (sectionLine < 0) {
      if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
      lines << QLatin1Char('[') + s.Section + QLatin1Char(']') << s.Key + QLatin1Char('=') + s.Value;
      continue;
    }
    // After the section's last non-blank line.
    int at = end;
    while (at > sectionLine + 1 && lines[at - 1].trimmed().isEmpty()) --at;
    lines.insert(at, s.Key + QLatin1Char('=') + s.Value);
  }
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool UpdateIniFile(const QString& path, const std::vector<TIniSetting>& settings, QString* error) {
  QString text;
  QFile in(path);
  if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) {
      if (error) *error = in.errorString();
      return false;
    }
    QByteArray raw = in.readAll();
    if (raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
    text = QString::fromUtf8(raw);
  }
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(UpdateIniText(text, settings).toUtf8()) < 0 || !out.commit()) {
    if (error) *error = out.errorString();
    return false;
  }
  return true;
}

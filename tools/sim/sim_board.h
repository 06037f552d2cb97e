#pragma once
// TSimBoard: a stand-in bulletin-board service. It serves a board menu ("/bbsmenu.html"), boards
// with threads in the Shift-JIS shape ("/<board>/subject.txt", "/<board>/dat/<key>.dat"), posting
// to them ("POST /test/bbs.cgi": the first answer is a confirmation page with hidden fields and a
// cookie, the second one writes), and a support thread in raw mode in EUC-JP
// ("/bbs/rawmode.cgi/<dir>/<bbs>/<key>/", posts with "POST /bbs/write.cgi/<dir>/<bbs>/<key>/").
// Failed posts answer with an "ERROR: ..." page, as the services do.

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/sim_ini.h"
#include "sim/sim_site.h"

// The board browser on, and the title mark of the simulated service (its addresses are host settings).
std::vector<TIniSetting> SimBoardSettings();

class TSimBoard {
 public:
  static constexpr const char* SupportDir = "soriva";
  static constexpr const char* SupportBbs = "1234";
  static constexpr const char* SupportKey = "1700000000";

  TSimBoard();
  // The answer for a board path; nothing for any other path.
  std::optional<TSimAnswer> Answer(const TSimRequest& request, const QString& path);
  // Posts of a thread so far (tests); 0 when there is no such thread.
  int PostCount(const QString& board, const QString& key) const;
  int SupportPostCount() const;

 private:
  struct TThread {
    QString Key;
    QString Title;
    std::vector<QString> Lines;  // .dat lines without the title field
  };
  struct TBoard {
    QString Name;
    std::vector<TThread> Threads;
  };
  TSimAnswer Menu(const TSimRequest& request) const;
  TSimAnswer Subject(const TBoard& board) const;
  TSimAnswer Dat(const TThread& thread) const;
  TSimAnswer Post(const TSimRequest& request);
  TSimAnswer SupportRaw() const;
  TSimAnswer SupportWrite(const TSimRequest& request, const QStringList& parts);
  TThread* Thread(const QString& board, const QString& key);

  mutable std::mutex FMutex;
  std::map<QString, TBoard> FBoards;  // by short name
  std::vector<QString> FSupport;      // raw-mode lines
  int FConfirmations = 0;
};

#pragma once
// THistStore: the history kept across restarts, in one SQLite file in AppDir ("EqHistory.db").
// Each record is written in a transaction of its own as it is filed; at start the records within
// the retention time are read back. A file that cannot be used gives one log line and a fresh file
// beside it: a broken file is renamed aside (".broken-<time>") and replaced; a file that another
// program holds locked stays as it is and a fresh file with the time in its name is used. Used on
// the GUI thread only.

#include <QString>
#include <vector>

#include "common/date_time.h"
#include "common/records.h"

class THistStore {
 public:
  static constexpr const char* FileName = "EqHistory.db";

  explicit THistStore(const QString& path);
  ~THistStore();
  THistStore(const THistStore&) = delete;
  THistStore& operator=(const THistStore&) = delete;

  bool IsOpen() const { return FOpen; }
  // The file in use (another one than asked for after a fault).
  const QString& FilePath() const { return FPath; }

  // Records whose origin is at since or later, in the order they were filed.
  std::vector<TEqHistRec> Load(TDateTime since);
  // Writes rec and drops the records whose origin is before expiry; false on failure (logged).
  bool Save(const TEqHistRec& rec, TDateTime expiry);

 private:
  bool OpenFile(const QString& path, QString& error, bool& locked);
  void Close();

  QString FConnection;
  QString FPath;
  bool FOpen = false;
};

#pragma once
// The log: WriteLog queues one line, the TLog thread appends it to the file of its type in AppDir.
// Line: "yyyy/mm/dd hh:nn:ss-" + Message1 [+ ":" + Message2] + CR LF, UTF-8.

#include <QString>
#include <atomic>
#include <exception>

#include "common/handover.h"
#include "common/records.h"
#include "common/worker.h"

THandOverList<TLogRec>& LogQueue();
// Debug lines for the debug log window; open only while that window exists.
THandOverList<TDebugRec>& DebugQueue();

void WriteLog(TLogType logType, const QString& message1, const QString& message2 = QString());
// Appends text to the file of logType as it is, through the log thread like every line (a
// block of several lines that must stay together, such as a report in EEW.log).
void WriteLogText(TLogType logType, const QString& text);
void WriteDebug(const QString& text);

// The message of an exception caught with catch (...), for Message2.
QString ExceptionText(const std::exception_ptr& e);

// Runs f; a failure is written to the error log under label and goes no further.
template <class F>
void Guarded(const char* label, F&& f) {
  try {
    f();
  } catch (...) {
    WriteLog(ltError, QString::fromLatin1(label), ExceptionText(std::current_exception()));
  }
}

QString LogFileName(TLogType logType);
// The line of a record, or its text as it is when Verbatim.
QString FormatLogLine(const TLogRec& rec);
// Appends one record to its file in folder; false when the file cannot be written.
bool AppendLogRecord(const QString& folder, const TLogRec& rec);

// The log-writer thread. It opens LogQueue on creation; its destruction writes every record still
// queued and closes LogQueue, so that later WriteLog calls do nothing.
class TLog {
 public:
  explicit TLog(QString folder = AppDirForLog());
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // Records the thread has handled so far, written or lost.
  int Handled() const { return FHandled.load(); }

 private:
  static QString AppDirForLog();
  void Execute();
  void Write(const TLogRec& rec);
  QString FFolder;
  std::atomic<int> FHandled{0};
  TWorker FWorker{QStringLiteral("TLog")};
};

#include "common/log.h"

#include <QDir>
#include <QFile>
#include <cstdio>

#include "common/globals.h"

THandOverList<TLogRec>& LogQueue() {
  static THandOverList<TLogRec>* queue = [] {
    auto* q = new THandOverList<TLogRec>;  // lives for the whole process: WriteLog may run at exit
    q->Close();
    return q;
  }();
  return *queue;
}

THandOverList<TDebugRec>& DebugQueue() {
  static THandOverList<TDebugRec>* queue = [] {
    auto* q = new THandOverList<TDebugRec>;
    q->Close();
    return q;
  }();
  return *queue;
}

// Lines are taken until the log thread has ended (LogQueue closed), not only until the program
// starts closing: what the shut-down reports (workers ending, the settings save) must reach the file.
void WriteLog(TLogType logType, const QString& message1, const QString& message2) {
  try {
    auto rec = std::make_unique<TLogRec>();
    rec->DateTime = CorrectedNow();
    rec->LogType = logType;
    rec->Message1 = message1;
    rec->Message2 = message2;
    LogQueue().Push(std::move(rec));
  } catch (...) {
  }
}

void WriteLogText(TLogType logType, const QString& text) {
  try {
    auto rec = std::make_unique<TLogRec>();
    rec->DateTime = CorrectedNow();
    rec->LogType = logType;
    rec->Message1 = text;
    rec->Verbatim = true;
    LogQueue().Push(std::move(rec));
  } catch (...) {
  }
}

// Taken while the debug log window keeps DebugQueue open.
void WriteDebug(const QString& text) {
  if (!DebugMode) return;
  DebugQueue().Push(std::make_unique<TDebugRec>(TDebugRec{CorrectedNow(), text}));
}

QString ExceptionText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return QString::fromUtf8(ex.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

QString LogFileName(TLogType logType) {
  switch (logType) {
    case ltError: return QStringLiteral("SorivaError.log");
    case ltInfo: return QStringLiteral("SorivaInfo.log");
    case ltEEW: return QStringLiteral("EEW.log");
    case ltKMAnalyze: return QStringLiteral("KMMonitor.log");
    case ltNetError: return QStringLiteral("NetError.log");
  }
  return QStringLiteral("SorivaError.log");
}

QString FormatLogLine(const TLogRec& rec) {
  if (rec.Verbatim) return rec.Message1;
  const TDateTime when = rec.DateTime.IsZero() ? CorrectedNow() : rec.DateTime;
  QString line = when.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss-")) + rec.Message1;
  if (!rec.Message2.isEmpty()) line += QLatin1Char(':') + rec.Message2;
  return line + QStringLiteral("\r\n");
}

bool AppendLogRecord(const QString& folder, const TLogRec& rec) {
  QFile file(QDir(folder).filePath(LogFileName(rec.LogType)));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const QByteArray bytes = FormatLogLine(rec).toUtf8();
  return file.write(bytes) == bytes.size();
}

QString TLog::AppDirForLog() { return AppDir; }

TLog::TLog(QString folder) : FFolder(std::move(folder)) {
  LogQueue().Reopen();
  FWorker.Watch(LogQueue());
  FWorker.Start([this] { Execute(); });
}

TLog::~TLog() {
  FWorker.Stop();
  LogQueue().Close();
  while (auto rec = LogQueue().Pop()) Write(*rec);
}

void TLog::Execute() {
  // A failed line is written straight to the error log: WriteLog would queue it behind itself.
  while (FWorker.Cycle([&] {
    try {
      while (auto rec = LogQueue().Pop()) Write(*rec);
    } catch (const std::exception& e) {
      AppendLogRecord(FFolder, TLogRec{CorrectedNow(), ltError, QStringLiteral("TLog.Execute"),
                                       QString::fromLocal8Bit(e.what())});
    }
    FWorker.Wait(TDeadline::Never(), woWork);
  })) {
  }
}

void TLog::Write(const TLogRec& rec) {
  // A file that cannot be opened loses this line only; the next line tries again.
  if (!AppendLogRecord(FFolder, rec))
    std::fprintf(stderr, "%s", qPrintable(FormatLogLine(rec)));
  ++FHandled;
}

/*
 * Keeps earthquake records in an SQLite file and reads them back by origin time. The constructor
 * tries the requested path and, if OpenFile refuses it, goes over to a fresh file; when that fails
 * too, the store stays closed, and then Load returns nothing and Save returns false. The methods
 * reach the database through the connection name, since Qt holds the connection in its own
 * registry until Close removes it.
 */
#include "history/hist_store.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "common/globals.h"
#include "common/log.h"

namespace {

const QString Label = QStringLiteral("THistStore.Open");

bool Exec(QSqlQuery& q, const QString& sql, QString& error) {
  if (q.exec(sql)) return true;
  error = q.lastError().text();
  return false;
}

// Tells a lock from damage by SQLite's message text: "database is locked" counts as a lock, "file
// is not a database" does not.
bool IsLocked(const QString& error) {
  return error.contains(QLatin1String("locked"), Qt::CaseInsensitive) || error.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

}  // namespace

// The object's own address makes the connection name unique among live stores.
THistStore::THistStore(const QString& path) : FConnection(QStringLiteral("EqHistory-%1").arg(quintptr(this))) {
  QString error;
  bool locked = false;
  if (OpenFile(path, error, locked)) return;
  const QString stamp = CorrectedNow().ToString(QStringLiteral("yyyyMMddhhmmss"));
  QString fresh = path;
  // After a rename the original path is free, and fresh still names it. A file that is locked or
  // cannot be renamed stays in place, and a neighbour with the stamp before its suffix is used.
  if (!locked && QFile::rename(path, path + QStringLiteral(".broken-") + stamp)) {
    WriteLog(ltError, Label, QStringLiteral("%1 cannot be used (%2); it was renamed to %1.broken-%3 and a new file started")
                                 .arg(path, error, stamp));
  } else {
    const QFileInfo info(path);
    fresh = info.dir().filePath(info.completeBaseName() + QLatin1Char('-') + stamp + QLatin1Char('.') + info.suffix());
    WriteLog(ltError, Label, QStringLiteral("%1 cannot be used (%2); %3 is used instead").arg(path, error, fresh));
  }
  QString again;
  if (!OpenFile(fresh, again, locked)) WriteLog(ltError, Label, QStringLiteral("%1: %2; the history is not kept").arg(fresh, again));
}

THistStore::~THistStore() { Close(); }

void THistStore::Close() {
  if (!QSqlDatabase::contains(FConnection)) return;
  // The temporary QSqlDatabase is gone at the end of this statement, as removeDatabase needs; the
  // false keeps database() from reopening a closed connection.
  QSqlDatabase::database(FConnection, false).close();
  QSqlDatabase::removeDatabase(FConnection);
  FOpen = false;
}

bool THistStore::OpenFile(const QString& path, QString& error, bool& locked) {
  Close();
  {
    // db and q live in this inner block so that they are destroyed before the Close below removes
    // the connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    bool ok = db.open();
    if (!ok) error = db.lastError().text();
    if (ok) {
      QSqlQuery q(db);
      // SQLite opens files lazily, so this is the first real read. Damage found by quick_check
      // comes as a result row rather than a failed statement, hence the comparison with "ok"
      // afterwards.
      ok = Exec(q, QStringLiteral("PRAGMA quick_check"), error);
      if (ok && q.next() && q.value(0).toString() != QLatin1String("ok")) {
        error = q.value(0).toString();
        ok = false;
      }
      q.finish();
      ok = ok && Exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS records ("
                                        "id INTEGER PRIMARY KEY AUTOINCREMENT, site INTEGER NOT NULL, acquired INTEGER NOT NULL, "
                                        "occur INTEGER NOT NULL, name TEXT, lon REAL, lat REAL, depth TEXT, magnitude TEXT, "
                                        "mapurl TEXT, map BLOB, details TEXT)"),
                      error);
      // A write proves that the file is not held by another program.
      ok = ok && Exec(q, QStringLiteral("BEGIN IMMEDIATE"), error) && Exec(q, QStringLiteral("COMMIT"), error);
    }
    locked = !ok && IsLocked(error);
    FOpen = ok;
  }
  if (!FOpen) Close();
  else FPath = path;
  return FOpen;
}

std::vector<TEqHistRec> THistStore::Load(TDateTime since) {
  std::vector<TEqHistRec> out;
  if (!FOpen) return out;
  QSqlQuery q(QSqlDatabase::database(FConnection, false));
  q.prepare(QStringLiteral("SELECT site, acquired, occur, name, lon, lat, depth, magnitude, mapurl, map, details FROM records "
                           "WHERE occur >= ? ORDER BY id"));
  q.addBindValue(qlonglong(since.Ms()));
  if (!q.exec()) {
    WriteLog(ltError, QStringLiteral("THistStore.Load"), q.lastError().text());
    return out;
  }
  while (q.next()) {
    TEqHistRec r;
    const int site = q.value(0).toInt();
    // A site number outside the known range is skipped, so that no invalid value is cast to
    // TEqHistSite.
    if (site <= asNone || site > asAquaCmt) continue;
    r.EqHistSite = TEqHistSite(site);
    r.AcquisitionTime = TDateTime::FromMs(q.value(1).toLongLong());
    r.OccurDateTime = TDateTime::FromMs(q.value(2).toLongLong());
    r.EpiCenterName = q.value(3).toString();
    r.EpiCenterPos = QPointF(q.value(4).toDouble(), q.value(5).toDouble());
    r.Depth = q.value(6).toString();
    r.Magnitude = q.value(7).toString();
    r.MapUrl = q.value(8).toString();
    r.MapStream = q.value(9).toByteArray();
    r.DetailsText = q.value(10).toString();
    out.push_back(std::move(r));
  }
  return out;
}

// The insert and the removal of expired rows share one transaction, so either both take effect or
// neither does. A record whose own origin is before expiry is removed again by the same call,
// which still returns true.
bool THistStore::Save(const TEqHistRec& rec, TDateTime expiry) {
  if (!FOpen) return false;
  QSqlDatabase db = QSqlDatabase::database(FConnection, false);
  QString error;
  if (!db.transaction()) {
    WriteLog(ltError, QStringLiteral("THistStore.Save"), db.lastError().text());
    return false;
  }
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO records (site, acquired, occur, name, lon, lat, depth, magnitude, mapurl, map, details) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  // Bound by position: the order must match the column list above, with x as lon and y as lat, the
  // way Load reads them.
  for (const QVariant& v : {QVariant(int(rec.EqHistSite)), QVariant(qlonglong(rec.AcquisitionTime.Ms())),
                            QVariant(qlonglong(rec.OccurDateTime.Ms())), QVariant(rec.EpiCenterName),
                            QVariant(rec.EpiCenterPos.x()), QVariant(rec.EpiCenterPos.y()), QVariant(rec.Depth),
                            QVariant(rec.Magnitude), QVariant(rec.MapUrl), QVariant(rec.MapStream), QVariant(rec.DetailsText)})
    q.addBindValue(v);
  bool ok = q.exec();
  if (ok) {
    QSqlQuery drop(db);
    drop.prepare(QStringLiteral("DELETE FROM records WHERE occur < ?"));
    drop.addBindValue(qlonglong(expiry.Ms()));
    ok = drop.exec();
    if (!ok) error = drop.lastError().text();
  } else {
    error = q.lastError().text();
  }
  if (ok && db.commit()) return true;
  // No text yet means that the commit failed; its message is read before rollback can replace it.
  if (error.isEmpty()) error = db.lastError().text();
  db.rollback();
  WriteLog(ltError, QStringLiteral("THistStore.Save"), error);
  return false;
}

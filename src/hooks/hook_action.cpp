/*
 * Turns the user's hook actions into JSON and back, and keeps them in one file. LoadHookActions
 * and SaveHookActions handle the file and leave the format to HookActionsFromJson and
 * HookActionsToJson, so a member added to one of these two must be added to the other. Loading
 * does not call Problem, so a loaded action may still be unfit to run.
 */
#include "hook_action.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>

#include "common/globals.h"
#include "common/log.h"

namespace {
const QString Place = QStringLiteral("Hooks");
}

// Returns the first problem found. A program path is only tested for being filled in, not for an
// existing file. StrictMode refuses an address with invalid characters instead of repairing it.
QString THookAction::Problem() const {
  if (Type == Program && Path.trimmed().isEmpty()) return QStringLiteral("プログラムが指定されていません");
  if (Type == Post) {
    const QUrl url(Url.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
      return QStringLiteral("アドレスは http:// または https:// で始めてください");
  }
  if (Kinds == 0) return QStringLiteral("イベントが選ばれていません");
  return {};
}

QString HookFilePath() { return QDir(AppDir).filePath(QStringLiteral("Hooks.json")); }

QByteArray HookActionsToJson(const THookActions& actions) {
  QJsonArray list;
  for (const THookAction& a : actions) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), a.Name);
    o.insert(QStringLiteral("type"), a.Type == THookAction::Post ? QStringLiteral("post") : QStringLiteral("program"));
    // Only the members of the current type are written, so a path left in a post action, or an
    // address in a program action, is gone after saving and loading.
    if (a.Type == THookAction::Post) {
      o.insert(QStringLiteral("url"), a.Url);
    } else {
      o.insert(QStringLiteral("program"), a.Path);
      o.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(a.Arguments));
    }
    QJsonArray kinds;
    // Kinds are stored by name, so the file does not depend on the bit numbers of THookKind.
    for (int k = 0; k < HookKindCount; ++k)
      if (a.Wants(THookKind(k))) kinds.append(HookKindName(THookKind(k)));
    o.insert(QStringLiteral("events"), kinds);
    o.insert(QStringLiteral("timeout_sec"), a.TimeoutSec);
    list.append(o);
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("actions"), list}}).toJson(QJsonDocument::Indented);
}

THookActions HookActionsFromJson(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (!doc.isObject()) {
    WriteLog(ltError, Place, QStringLiteral("settings do not parse: ") + error.errorString());
    return {};
  }
  THookActions actions;
  for (const QJsonValue& v : doc.object().value(QStringLiteral("actions")).toArray()) {
    const QJsonObject o = v.toObject();
    THookAction a;
    a.Name = o.value(QStringLiteral("name")).toString();
    // Any text but "post", or none, gives Program.
    a.Type = o.value(QStringLiteral("type")).toString() == QLatin1String("post") ? THookAction::Post : THookAction::Program;
    a.Path = o.value(QStringLiteral("program")).toString();
    for (const QJsonValue& arg : o.value(QStringLiteral("arguments")).toArray()) a.Arguments << arg.toString();
    a.Url = o.value(QStringLiteral("url")).toString();
    for (const QJsonValue& k : o.value(QStringLiteral("events")).toArray()) {
      if (const auto kind = HookKindFromName(k.toString()))
        a.SetWants(*kind, true);
      else
        WriteLog(ltError, Place, QStringLiteral("unknown event \"%1\" in action \"%2\"").arg(k.toString(), a.Name));
    }
    // A missing, non-numeric or fractional value becomes 10; numbers are then held to 1..600, so 0
    // gives 1 and 5000 gives 600.
    a.TimeoutSec = std::clamp(o.value(QStringLiteral("timeout_sec")).toInt(THookAction::DefaultTimeoutSec), 1,
                              THookAction::MaxTimeoutSec);
    actions.push_back(std::move(a));
  }
  return actions;
}

THookActions LoadHookActions(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    WriteLog(ltError, Place, QStringLiteral("cannot read ") + path);
    return {};
  }
  return HookActionsFromJson(file.read(1024 * 1024));
}

bool SaveHookActions(const QString& path, const THookActions& actions) {
  // QSaveFile writes to a temporary file and commit puts it in place of the old one, so after a
  // failed write the previous list is still there.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(HookActionsToJson(actions)) >= 0 && file.commit()) return true;
  WriteLog(ltError, Place, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  return false;
}

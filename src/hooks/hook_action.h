#pragma once
// THookAction: what the user asked to happen on some kinds of event — run a program (path and
// arguments, never through a shell) or POST the event's JSON to a web address. The list is kept
// in its own file in AppDir ("Hooks.json"), since it is a list of records of any length; an
// empty or missing list means hooks are off.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "hooks/hook_event.h"

struct THookAction {
  enum TType : uint8_t { Program, Post };
  static constexpr int DefaultTimeoutSec = 10;
  static constexpr int MaxTimeoutSec = 600;

  QString Name;
  TType Type = Program;
  QString Path;            // the program
  QStringList Arguments;   // passed as they are
  QString Url;             // http or https
  uint32_t Kinds = 0;      // bit (1 << THookKind) for every kind it acts on
  int TimeoutSec = DefaultTimeoutSec;

  bool Wants(THookKind kind) const { return Kinds & (1u << kind); }
  void SetWants(THookKind kind, bool on) { Kinds = on ? Kinds | (1u << kind) : Kinds & ~(1u << kind); }
  // Empty when the action can run, otherwise what is missing or wrong (shown on the page).
  QString Problem() const;
  bool operator==(const THookAction&) const = default;
};
using THookActions = std::vector<THookAction>;
using THookActionsPtr = std::shared_ptr<const THookActions>;

// AppDir + "/Hooks.json".
QString HookFilePath();
QByteArray HookActionsToJson(const THookActions& actions);
// Unknown kinds and broken entries are left out with one log line each; a document that does
// not parse gives an empty list and one log line.
THookActions HookActionsFromJson(const QByteArray& json);
// A missing file is an empty list.
THookActions LoadHookActions(const QString& path);
// Written atomically; false (with one log line) when the file cannot be written.
bool SaveHookActions(const QString& path, const THookActions& actions);

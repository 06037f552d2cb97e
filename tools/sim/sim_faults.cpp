/*
 * Reads fault switches from text, writes them out as text, and hands them to requests one at a
 * time. ParseSimFault checks a switch and fills a TSimFault, Add queues it, and Take picks the
 * first queued fault that fits a request and uses up its count. The kind tests near the top decide
 * which requests a kind can fit. The queue and the state of the random draw are shared, so each
 * TSimFaults method works under FMutex.
 */
#include "sim/sim_faults.h"

#include <QStringList>

namespace {

struct TKindName {
  TSimFaultKind Kind;
  const char* Name;
};
// Used both to parse and to name a switch: a kind without a row here could not be written as a
// switch and would get an empty name.
constexpr TKindName KindNames[] = {
    {TSimFaultKind::NotFound, "404"},        {TSimFaultKind::ServerError, "500"},
    {TSimFaultKind::Reset, "reset"},         {TSimFaultKind::Stall, "stall"},
    {TSimFaultKind::Truncate, "truncate"},   {TSimFaultKind::GarbageJson, "garbage-json"},
    {TSimFaultKind::GarbagePage, "garbage-page"},
    {TSimFaultKind::BadGif, "bad-gif"},      {TSimFaultKind::HugeGif, "huge-gif"},
    {TSimFaultKind::WrongSizeGif, "wrong-size-gif"},
    {TSimFaultKind::NtpLie, "ntp-lie"},      {TSimFaultKind::NtpDrop, "ntp-drop"},
    {TSimFaultKind::NtpUnsync, "ntp-unsync"}, {TSimFaultKind::NtpKod, "ntp-kod"},
};

bool IsNtp(TSimFaultKind k) {
  return k == TSimFaultKind::NtpLie || k == TSimFaultKind::NtpDrop || k == TSimFaultKind::NtpUnsync ||
         k == TSimFaultKind::NtpKod;
}

}  // namespace

bool IsBadImageFault(TSimFaultKind k) {
  return k == TSimFaultKind::BadGif || k == TSimFaultKind::HugeGif || k == TSimFaultKind::WrongSizeGif;
}

bool IsBadContentFault(TSimFaultKind k) {
  return IsBadImageFault(k) || k == TSimFaultKind::GarbageJson || k == TSimFaultKind::GarbagePage;
}

QString SimFaultKindName(TSimFaultKind kind) {
  for (const TKindName& k : KindNames)
    if (k.Kind == kind) return QString::fromLatin1(k.Name);
  return {};
}

QString SimTargetName(TSimTarget target) {
  switch (target) {
    case TSimTarget::Image: return QStringLiteral("image");
    case TSimTarget::Eew: return QStringLiteral("eew");
    case TSimTarget::Ntp: return QStringLiteral("ntp");
    case TSimTarget::Probe: return QStringLiteral("probe");
    default: return QStringLiteral("other");
  }
}

// The order of the tests matters: the NTP kinds are settled first, then NTP requests are refused
// to all other kinds. What reaches the last line (404, 500, reset, stall, truncate) fits every
// target but Ntp.
bool SimFaultApplies(TSimFaultKind kind, TSimTarget target) {
  if (IsNtp(kind)) return target == TSimTarget::Ntp;
  if (target == TSimTarget::Ntp) return false;
  if (kind == TSimFaultKind::GarbageJson) return target == TSimTarget::Eew;
  if (kind == TSimFaultKind::GarbagePage) return target == TSimTarget::Other;
  if (IsBadImageFault(kind)) return target == TSimTarget::Image || target == TSimTarget::Probe;
  return true;
}

// Options are read left to right, so a later one overrides an earlier one, and the first bad one
// rejects the whole switch. The error pointer may be null.
std::optional<TSimFault> ParseSimFault(const QString& text, QString* error) {
  auto fail = [&](const QString& why) -> std::optional<TSimFault> {
    if (error) *error = why;
    return std::nullopt;
  };
  const QStringList parts = text.trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return fail(QStringLiteral("empty fault switch"));
  TSimFault f;
  bool known = false;
  for (const TKindName& k : KindNames)
    if (parts[0].trimmed().compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0) {
      f.Kind = k.Kind;
      known = true;
    }
  if (!known) return fail(QStringLiteral("unknown fault \"%1\"").arg(parts[0]));
  // Defaults that depend on the kind go in before the options are read, so "stall" gets 15000 and
  // "stall,ms=8000" gets 8000.
  if (f.Kind == TSimFaultKind::Stall) f.Ms = 15000;
  if (IsNtp(f.Kind)) f.Target = TSimTarget::Ntp;
  // Tells an explicit count from the default of 1: "reset,rate=30" ends with Count -1, while
  // "reset,rate=30,count=1" keeps 1.
  bool countGiven = false;
  for (int i = 1; i < parts.size(); ++i) {
    const QString p = parts[i].trimmed();
    const int eq = p.indexOf(QLatin1Char('='));
    const QString key = (eq < 0 ? p : p.left(eq)).toLower();
    const QString value = eq < 0 ? QString() : p.mid(eq + 1);
    bool ok = true;
    if (key == QLatin1String("always")) {
      f.Count = -1;
      countGiven = true;
    } else if (key == QLatin1String("count")) {
      countGiven = true;
      if (value == QLatin1String("always")) f.Count = -1;
      else f.Count = value.toInt(&ok);
      // Zero is refused because Take counts down positive values only: a switch with count 0 would
      // never be removed.
      if (!ok || f.Count == 0 || f.Count < -1) return fail(QStringLiteral("bad count \"%1\"").arg(value));
    } else if (key == QLatin1String("rate")) {
      f.RatePercent = value.toInt(&ok);
      if (!ok || f.RatePercent < 1 || f.RatePercent > 100) return fail(QStringLiteral("bad rate \"%1\"").arg(value));
    } else if (key == QLatin1String("ms")) {
      f.Ms = value.toInt(&ok);
      if (!ok) return fail(QStringLiteral("bad ms \"%1\"").arg(value));
    } else if (key == QLatin1String("target")) {
      const QString v = value.toLower();
      if (v == QLatin1String("all")) f.Target.reset();
      else if (v == QLatin1String("image")) f.Target = TSimTarget::Image;
      else if (v == QLatin1String("eew")) f.Target = TSimTarget::Eew;
      else if (v == QLatin1String("probe")) f.Target = TSimTarget::Probe;
      else if (v == QLatin1String("other")) f.Target = TSimTarget::Other;
      else return fail(QStringLiteral("bad target \"%1\"").arg(value));
      // An NTP kind keeps its target whatever the option says: "ntp-drop,target=image" still acts
      // on NTP requests.
      if (IsNtp(f.Kind)) f.Target = TSimTarget::Ntp;
    } else {
      return fail(QStringLiteral("unknown option \"%1\"").arg(p));
    }
  }
  // A share of the requests without a count goes on until cleared.
  if (f.RatePercent < 100 && !countGiven) f.Count = -1;
  return f;
}

QString SimFaultText(const TSimFault& f) {
  QString s = SimFaultKindName(f.Kind) + (f.Count < 0 ? QStringLiteral(",always") : QStringLiteral(",count=%1").arg(f.Count));
  if (f.RatePercent != 100) s += QStringLiteral(",rate=%1").arg(f.RatePercent);
  s += QStringLiteral(",target=%1").arg(f.Target ? SimTargetName(*f.Target) : QStringLiteral("all"));
  if (f.Ms != 0) s += QStringLiteral(",ms=%1").arg(f.Ms);
  return s;
}

void TSimFaults::Add(const TSimFault& fault) {
  std::lock_guard lock(FMutex);
  FFaults.push_back(fault);
}

void TSimFaults::Clear() {
  std::lock_guard lock(FMutex);
  FFaults.clear();
}

void TSimFaults::Clear(TSimFaultKind kind) {
  std::lock_guard lock(FMutex);
  std::erase_if(FFaults, [kind](const TSimFault& f) { return f.Kind == kind; });
}

std::optional<TSimFault> TSimFaults::Take(TSimTarget target, bool imageServed) {
  std::lock_guard lock(FMutex);
  for (auto it = FFaults.begin(); it != FFaults.end(); ++it) {
    // A skipped switch keeps its count, so a bad-gif waits for a request that really gets an
    // image.
    if (!SimFaultApplies(it->Kind, target) || (IsBadImageFault(it->Kind) && !imageServed)) continue;
    if (it->Target && *it->Target != target) continue;
    if (it->RatePercent < 100) {
      FDraw ^= FDraw << 13;  // xorshift64
      FDraw ^= FDraw >> 7;
      FDraw ^= FDraw << 17;
      // The draw is 0 to 99, so rate=30 hits on 0 to 29. A miss leaves the count alone and lets
      // the next switch in the queue try. Only switches that passed the tests above advance the
      // sequence.
      if (int(FDraw % 100) >= it->RatePercent) continue;
    }
    // Copied first, because erase destroys the element. The copy holds the count from before this
    // hit: the last hit of a switch returns 1. Negative counts are not decremented.
    TSimFault hit = *it;
    if (it->Count > 0 && --it->Count == 0) FFaults.erase(it);
    return hit;
  }
  return std::nullopt;
}

// Returns a copy, so the caller can go through it without holding the lock.
std::vector<TSimFault> TSimFaults::Active() const {
  std::lock_guard lock(FMutex);
  return FFaults;
}

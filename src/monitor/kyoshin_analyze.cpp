/*
 * Decides from each station list whether the ground is shaking and carries a reaction episode from
 * start to end. A list passes through the station test, then the area rates or, if these find
 * nothing, the cluster search, and last the neighbour check; the area records in FPrefList carry
 * the results from stage to stage. Per-image fields are cleared for each list, while the long
 * fields gather over the episode until EndReact. The first reacting list begins the episode, later
 * ones prolong it, and it ends once none has reacted for a while or the object is destroyed.
 */
#include "monitor/kyoshin_analyze.h"

#include <QFileInfo>
#include <algorithm>
#include <numeric>

#include "common/desktop_notifier.h"
#include "hooks/hook_runner.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/slider_records.h"
#include "geo/geodesy.h"
#include "geo/shindo.h"
#include "geo/tables.h"
#include "monitor/monitor_state.h"

using std::chrono::milliseconds;

namespace {
bool ValidArea(int index) { return index >= 0 && index < PrefAreaCount; }
}  // namespace

// Matches the whole name; others pass unchanged. The result is what the summary shows.
QString AnalyzeAreaName(const QString& prefDataName) {
  static const std::pair<const char*, const char*> renamed[] = {
      {"北海道北部", "道北"}, {"北海道東部", "道東"}, {"北海道中部", "道央"},
      {"北海道南部", "道南"}, {"東京都島部", "相模湾"},
  };
  for (const auto& [from, to] : renamed)
    if (prefDataName == QString::fromUtf8(from)) return QString::fromUtf8(to);
  return prefDataName;
}

// Keeps a record's Index equal to its position, on which both the lookup by a station's PrefIndex
// and the rules in FinalCheck rely. Rows beyond PrefAreaCount are dropped.
std::vector<TKyoshinPrefRec> PrepareAnalyzePrefList(const std::vector<TPrefRec>& prefData) {
  std::vector<TKyoshinPrefRec> list;
  for (const TPrefRec& p : prefData) {
    if (int(list.size()) == PrefAreaCount) break;
    TKyoshinPrefRec rec;
    rec.Index = int(list.size());
    rec.Name = AnalyzeAreaName(p.Name);
    rec.Code = p.Code;
    rec.GeoPoint = p.GeoPoint;
    rec.DispPoint = p.DispPoint;
    list.push_back(rec);
  }
  // Every area index a station can name has a record, even when the table is short.
  while (int(list.size()) < PrefAreaCount) {
    TKyoshinPrefRec rec;
    rec.Index = int(list.size());
    list.push_back(rec);
  }
  return list;
}

// A label belongs to an area by its order in the file. A line with fewer than six fields takes no
// number, so the labels after it move up by one. For example "X,10,20,60,20,1" gives Point0 (10,
// 20), Point1 (60, 20) and leading alignment. Unreadable numbers become 0, which for the alignment
// means centred.
std::unique_ptr<TPrefRecForMask> LoadPrefLabels(const QString& path) {
  auto rec = std::make_unique<TPrefRecForMask>(pmtNormal);
  int i = 0;
  for (const QString& line : ReadTextLines(path)) {
    if (i >= PrefAreaCount) break;
    const QStringList f = line.split(QLatin1Char(','));
    if (f.size() < 6) continue;
    TPrefRecSub& sub = rec->PrefRecSub[size_t(i++)];
    sub.Name = f[0].trimmed();
    sub.Point0 = QPoint(f[1].trimmed().toInt(), f[2].trimmed().toInt());
    sub.Point1 = QPoint(f[3].trimmed().toInt(), f[4].trimmed().toInt());
    const int align = f[5].trimmed().toInt();
    sub.Align = align == 1 ? TTextAlign::Leading : align == 2 ? TTextAlign::Trailing : TTextAlign::Center;
  }
  if (i < PrefAreaCount)
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.Create"),
             QStringLiteral("the label table holds %1 of %2 areas").arg(i).arg(PrefAreaCount));
  return rec;
}

bool AnalyzeSpot(TKMList& list, const TMonitorSettings& s) {
  const bool byInc = s.SpotReactedBy == 0;
  bool any = false;
  for (TKyoshinRec& rec : list.Items) {
    if (rec.Scale >= 100) {
      // No reading: whatever an earlier use of the list left, it does not react.
      rec.Reacted = false;
      continue;
    }
    rec.Reacted = byInc ? rec.Scale >= rec.Average + float(s.SpotIncThreshold) : rec.Scale >= s.SpotAbsThreshold;
    any = any || rec.Reacted;
  }
  return any;
}

// Adds to the counts in prefs, so the caller must have cleared them. The tally is made even with
// the area test switched off, because the cluster search, FinalCheck and the mask use its maxima
// and marks.
bool AnalyzePref(const TKMList& list, std::vector<TKyoshinPrefRec>& prefs, const TMonitorSettings& s) {
  for (const TKyoshinRec& rec : list.Items) {
    if (rec.Scale == NoScale || !ValidArea(rec.PrefIndex) || rec.PrefIndex >= int(prefs.size())) continue;
    TKyoshinPrefRec& p = prefs[size_t(rec.PrefIndex)];
    ++p.SpotNo;
    if (rec.Reacted) ++p.ReactedSpotNo;
    // A scale of 100 or more other than NoScale still counts as a station but must not become the
    // maximum.
    if (rec.Scale < 100) p.MaxScale = std::max(p.MaxScale, rec.Scale);
    p.DateTime = rec.DateTime;
    p.Reacted = prNone;
  }
  if (!s.IsPrefReacted) return false;
  bool any = false;
  for (TKyoshinPrefRec& p : prefs) {
    p.Rate = p.SpotNo < 1 ? 0.f : float(p.ReactedSpotNo) / float(p.SpotNo);
    const float sensitivity = ValidArea(p.Index) ? s.PrefSensitivity[size_t(p.Index)] : 1.f;
    // The rate has to exceed the sensitivity: one of four stations gives 0.25, which reacts at 0.2
    // but not at 0.25. A sensitivity of 1, also the fallback, can never be exceeded.
    p.Reacted = p.Rate > sensitivity ? prPref : prNone;
    any = any || p.Reacted == prPref;
  }
  return any;
}

TBlockSearch::TBlockSearch() : FCells(size_t(GridWidth * GridHeight), int16_t(-1)) {
  // Only the offsets after a cell in scan order: each pair of stations is looked at once.
  for (int dy = 0; dy * dy <= RadiusSquared; ++dy)
    for (int dx = -5; dx <= 5; ++dx)
      if (dx * dx + dy * dy <= RadiusSquared && (dy > 0 || dx > 0)) FOffsets.emplace_back(dx, dy);
}

int TBlockSearch::Find(int i) {
  while (FParent[size_t(i)] != i) {
    // Points each visited station at its grandparent, which shortens later searches. In the chain
    // 3, 2, 1, 0, Find(3) links 3 to 1, goes on from 1 and returns 0.
    FParent[size_t(i)] = FParent[size_t(FParent[size_t(i)])];
    i = FParent[size_t(i)];
  }
  return i;
}

void TBlockSearch::Union(int a, int b) {
  a = Find(a);
  b = Find(b);
  if (a == b) return;
  // The smaller cluster goes under the larger, which keeps the chains short. FSize holds true for
  // roots only, so it has to be read through Find.
  if (FSize[size_t(a)] < FSize[size_t(b)]) std::swap(a, b);
  FParent[size_t(b)] = a;
  FSize[size_t(a)] += FSize[size_t(b)];
}

// Looks for reacting stations close together and marks the areas holding enough of them as prSpot.
// Needs records tallied by AnalyzePref, with TempCount cleared, and a grid of cells all at -1, as
// the constructor and the end of each search leave it.
bool TBlockSearch::Detect(const TKMList& list, std::vector<TKyoshinPrefRec>& prefs, const TMonitorSettings& s) {
  if (!s.IsBlockReacted) return false;
  const int n = int(list.Items.size());
  FParent.resize(size_t(n));
  FSize.assign(size_t(n), 1);
  std::iota(FParent.begin(), FParent.end(), 0);
  FPlaced.clear();
  FUsed.clear();
  // Cells hold station numbers as int16_t, hence the upper bound.
  for (int i = 0; i < n && i <= INT16_MAX; ++i) {
    const TKyoshinRec& rec = list.Items[size_t(i)];
    if (!rec.Reacted || !ValidArea(rec.PrefIndex) || rec.PrefIndex >= int(prefs.size())) continue;
    if (prefs[size_t(rec.PrefIndex)].Reacted != prNone) continue;
    const QPoint p = rec.ScanPoint;
    if (p.x() < 0 || p.y() < 0 || p.x() >= GridWidth || p.y() >= GridHeight) continue;
    const int cell = p.y() * GridWidth + p.x();
    if (FCells[size_t(cell)] >= 0) {
      // Two stations read on one pixel are one place.
      Union(FCells[size_t(cell)], i);
    } else {
      // The first station on a pixel stands for it in the neighbour search; later ones join its
      // cluster through Union and still add to its size.
      FCells[size_t(cell)] = int16_t(i);
      FUsed.push_back(cell);
    }
    FPlaced.push_back(i);
  }
  for (const int cell : FUsed) {
    const int x = cell % GridWidth, y = cell / GridWidth;
    const int here = FCells[size_t(cell)];
    for (const QPoint& o : FOffsets) {
      const int nx = x + o.x(), ny = y + o.y();
      // ny needs no lower check, since the offsets do not go upwards.
      if (nx < 0 || nx >= GridWidth || ny >= GridHeight) continue;
      const int other = FCells[size_t(ny * GridWidth + nx)];
      if (other >= 0) Union(here, other);
    }
  }
  for (const int i : FPlaced) {
    // Each station counts for its own area, though the cluster may cross borders. With minimums of
    // 3 per block and 2 per area, a cluster of four split three to one gives counts of 3 and 1,
    // and just the first area reacts.
    if (FSize[size_t(Find(i))] >= s.MinSpotsInBlock) ++prefs[size_t(list.Items[size_t(i)].PrefIndex)].TempCount;
  }
  // Clears the used cells instead of the whole grid. Without this the next search would link to
  // stations of this list.
  for (const int cell : FUsed) FCells[size_t(cell)] = -1;
  bool any = false;
  for (TKyoshinPrefRec& p : prefs) {
    // The test for more than 0 matters when the minimum is set to 0: otherwise areas without a
    // single clustered station would react.
    if (p.Reacted == prNone && p.TempCount >= s.MinSpotsInReactedPref && p.TempCount > 0) {
      p.Reacted = prSpot;
      any = true;
    }
  }
  return any;
}

// Sizes of the clusters the last search left, largest first, including those below the minimum. A
// station that is its own parent is a root and stands for one cluster.
std::vector<int> TBlockSearch::ClusterSizes() const {
  std::vector<int> sizes;
  for (const int i : FPlaced)
    if (FParent[size_t(i)] == i) sizes.push_back(FSize[size_t(i)]);
  std::sort(sizes.rbegin(), sizes.rend());
  return sizes;
}

// Drops areas whose reaction is not backed by one of the listed neighbours, and paOkinawa in any
// case. The neighbours asked about have no rule of their own, so they are not dropped here and the
// order of the loop does not affect the result. What remains is carried into the episode's long
// fields.
bool FinalCheck(std::vector<TKyoshinPrefRec>& prefs) {
  // The rules reach for fixed area numbers, so a shorter list cannot be checked.
  if (int(prefs.size()) < PrefAreaCount) return false;
  auto reacts = [&prefs](int i) { return prefs[size_t(i)].Reacted != prNone; };
  bool any = false;
  for (TKyoshinPrefRec& p : prefs) {
    if (p.Reacted == prNone) continue;
    bool keep = true;
    switch (p.Index) {
      case paIbaraki: keep = reacts(paTochigi) || reacts(paFukushima); break;
      case paSaitama: keep = reacts(paTochigi) || reacts(paGunma) || reacts(paSagamiBay); break;
      case paChiba:
      case paTokyo: keep = reacts(paSagamiBay); break;
      case paKanagawa: keep = reacts(paShizuoka) || reacts(paSagamiBay); break;
      case paOkinawa: keep = false; break;
      default: break;
    }
    if (!keep) {
      p.Reacted = prNone;
      continue;
    }
    // Keeps the first kind of reaction in the episode, while the scale below keeps the highest.
    if (p.ReactedLong == prNone) p.ReactedLong = p.Reacted;
    p.MaxScaleLong = std::max(p.MaxScaleLong, p.MaxScale);
    any = true;
  }
  return any;
}

// Takes the records by value because it sorts them; the caller's list must stay in index order.
// Areas of equal scale keep their table order, and the text draws on the eight strongest records.
QString MakeSummary(TDateTime start, TDateTime end, std::vector<TKyoshinPrefRec> prefs, QString* areas) {
  const QString head = start.ToString(QStringLiteral("hh:mm:ss")) + QStringLiteral(">>") +
                       end.ToString(QStringLiteral("hh:mm:ss")) + QLatin1Char('-');
  std::stable_sort(prefs.begin(), prefs.end(),
                   [](const TKyoshinPrefRec& a, const TKyoshinPrefRec& b) { return a.MaxScaleLong > b.MaxScaleLong; });
  QString list;
  for (size_t i = 0; i < prefs.size() && i < 8; ++i) {
    // Sorted downwards, so nothing but zeros follows.
    if (prefs[i].MaxScaleLong == 0) break;
    if (prefs[i].ReactedLong != prNone) list += prefs[i].Name + QLatin1Char(':') + GalText(prefs[i].MaxScaleLong) + QLatin1Char(' ');
  }
  // "X:10 Y:8 " becomes "X:10,Y:8". A space inside a name or value would turn into a comma too.
  list = list.trimmed().replace(QLatin1Char(' '), QLatin1Char(','));
  if (areas) *areas = list;
  return head + list;
}

TKyoshinAnalyze::TKyoshinAnalyze(TMonitorQueues& queues, TSoundQueue* soundQueue,
                                 std::shared_ptr<TReactionActions> actions, const std::vector<TPrefRec>& prefData,
                                 const QString& labelPath)
    : FQueues(queues), FSoundQueue(soundQueue), FActions(std::move(actions)) {
  FSettings = MonitorSettings();
  FPrefList = PrepareAnalyzePrefList(prefData);
  WriteDebug(QStringLiteral("FPrefList.Count: %1").arg(FPrefList.size()));
  FRec = LoadPrefLabels(labelPath);
  WriteDebug(QStringLiteral("Start Kyoshin Analyze"));
}

TKyoshinAnalyze::~TKyoshinAnalyze() {
  // The thread must have ended before EndReact runs here, as both change the episode's state. An
  // open episode thus still gets its log line, hook and closing masks.
  FWorker.Stop();
  try {
    if (EventStateHas(esMonitorReaction) && InEpisode()) EndReact();
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.Destroy"), QString::fromUtf8(e.what()));
  }
  EventStateExclude(esMonitorReaction);
  WriteDebug(QStringLiteral("End Kyoshin Analyze"));
}

void TKyoshinAnalyze::Start() {
  if (FWorker.Running()) return;
  // Watched before the thread starts, so that a list pushed early wakes it.
  FWorker.Watch(FQueues.AnalyzeQueue);
  FWorker.Start([this] { Execute(); });
}

void TKyoshinAnalyze::Execute() {
  while (FWorker.Cycle([this] {
    RunPass();
    // Lists already waiting are worked off one per cycle before the thread sleeps.
    if (FQueues.AnalyzeQueue.Count() > 0) return;
    // Wait for the next list, or until the episode's time runs out.
    const TDeadline until = InEpisode() ? TDeadline::Corrected(FMonitorEndTimer + milliseconds(EndAfterMs + 1))
                                        : TDeadline::Never();
    FWorker.Wait(until, woWork);
  })) {
  }
}

void TKyoshinAnalyze::RunPass() {
  try {
    if (auto list = FQueues.AnalyzeQueue.Pop()) {
      // One snapshot serves the whole pass, so a change of settings does not split the treatment
      // of a list.
      FSettings = MonitorSettings();
      FMapIndex = MapView.Get().CurrentMapIndex;
      if (DoMainJob(std::move(list))) {
        // Two times are kept: the clock's for the time-out, the image's for the log and the hook.
        FMonitorEndTimer = CorrectedNow();
        FEndTime = FKyoshinTime;
        SetMask();
        // Before the branches below, which both aim the map by FCenterOfPrefs.
        SetReactedPref();
        if (!EventStateHas(esMonitorReaction))
          BeginReact();
        else if (FMapIndex > 1)
          AdjustMapPos();
      }
    }
    // 20 s after the last reacting image, whether images kept coming or not.
    if (InEpisode() && EventStateHas(esMonitorReaction) && FMonitorEndTimer + milliseconds(EndAfterMs) < CorrectedNow())
      EndReact();
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.Execute"), QString::fromUtf8(e.what()));
  }
}

// Takes the list over and recycles it on each path, also after an exception. Returns whether at
// least one area still reacts after FinalCheck.
bool TKyoshinAnalyze::DoMainJob(std::unique_ptr<TKMList> list) {
  FKMonitor_On = false;
  try {
    ++FAccessCount;
    if (list->Items.empty()) {
      FQueues.Recycle(std::move(list));
      return false;
    }
    FKyoshinTime = list->Items.front().DateTime;
    // MaxScaleLong and ReactedLong are left alone: they belong to the episode, not to this image.
    for (TKyoshinPrefRec& p : FPrefList) {
      p.SpotNo = p.ReactedSpotNo = p.TempCount = 0;
      p.Rate = 0;
      p.Reacted = prNone;
      p.MaxScale = 0;
    }
    const TMonitorSettings& s = *FSettings;
    const bool spots = AnalyzeSpot(*list, s);
    // Ahead of the reaction test, so quiet seconds reach the slider as well.
    if (s.SliderEnabled) PushTrace(*list);
    if (spots && !FWorker.Stopping()) {
      // The cluster search runs only if no area reacted by its rate.
      const bool areas = AnalyzePref(*list, FPrefList, s) || FBlocks.Detect(*list, FPrefList, s);
      if (areas && !FWorker.Stopping()) FKMonitor_On = FinalCheck(FPrefList);
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.DoMainJob"), QString::fromUtf8(e.what()));
  }
  FQueues.Recycle(std::move(list));
  return FKMonitor_On;
}

void TKyoshinAnalyze::PushTrace(const TKMList& list) {
  auto trace = std::make_unique<TraceRec>();
  trace->DateTime = FKyoshinTime;
  for (const TKyoshinRec& rec : list.Items) {
    // Stations without a place in the trace are skipped; the index also guards the arrays.
    if (rec.Trace64Index < 0 || rec.Trace64Index >= TraceRec::Stations) continue;
    trace->Scale[size_t(rec.Trace64Index)] = rec.Scale;
    trace->NRScale[size_t(rec.Trace64Index)] = rec.NRScale;
  }
  TraceQueue().Push(std::move(trace));
}

void TKyoshinAnalyze::SetMask() {
  try {
    FRec->MaskType = pmtNormal;
    for (int i = 0; i < PrefAreaCount; ++i) {
      TPrefRecSub& sub = FRec->PrefRecSub[size_t(i)];
      sub.MaxScale = FPrefList[size_t(i)].MaxScale;
      sub.Enabled = FPrefList[size_t(i)].Reacted != prNone;
    }
    // FRec keeps the label places from the table, and only scale and mark change per image. The
    // two queues get a copy each, since each push gives its record away.
    FQueues.PushPrefMask(std::make_unique<TPrefRecForMask>(*FRec));
    FQueues.PushInfoPref(std::make_unique<TPrefRecForMask>(*FRec));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.SetMask"), QString::fromUtf8(e.what()));
  }
}

void TKyoshinAnalyze::EndMask() {
  FQueues.PushPrefMask(std::make_unique<TPrefRecForMask>(pmtEnd));
  FQueues.PushInfoPref(std::make_unique<TPrefRecForMask>(pmtEnd));
}

void TKyoshinAnalyze::SetReactedPref() {
  double x = 0, y = 0;
  int n = 0;
  for (const TKyoshinPrefRec& p : FPrefList)
    if (p.Reacted != prNone) {
      x += p.GeoPoint.x();
      y += p.GeoPoint.y();
      ++n;
    }
  // The plain mean, not weighted by scale: (140, 36) and (141, 38) give (140.5, 37). Without a
  // reacting area it avoids dividing by zero.
  FCenterOfPrefs = n ? QPointF(x / n, y / n) : QPointF(0, 0);
}

void TKyoshinAnalyze::BeginReact() {
  try {
    // Set first, so that a failure in a later step does not make the next list begin the episode
    // again.
    EventStateInclude(esMonitorReaction);
    ++FEpisodes;
    FStartTime = FKyoshinTime;
    const TMonitorSettings& s = *FSettings;
    if (FActions) {
      if (s.Wakeup) FActions->Wakeup();
      if (s.StayOnTop) FActions->StayOnTop(true);
    }
    if (s.AudioOut) PlayNotifySound(s.AudioFile);
    if (TDesktopNotifier* notifier = DesktopNotifier()) notifier->Shaking(QStringLiteral("強い揺れを検知しました"));
    FireHook({.Kind = hkShakingStart, .Time = FStartTime});
    // While esEEW is set the map and window are left alone.
    if (!EventStateHas(esEEW) && FActions && (s.MoveAndZoomMap || s.RestoreMainWindow))
      FActions->ShowReaction(FCenterOfPrefs, s.MoveAndZoomMap, s.RestoreMainWindow);
    WriteDebug(QStringLiteral("Kyoshin Analyze: Reacted start"));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.BeginReact"), QString::fromUtf8(e.what()));
  }
}

// Moves the map at most once per call, when an area of this episode lies outside the visible part.
// Both presets must exist, 0 as normal and 1 as west.
void TKyoshinAnalyze::AdjustMapPos() {
  try {
    const TMonitorSettings& s = *FSettings;
    const TMapPosRec* normal = s.MapPosRec(0);
    const TMapPosRec* west = s.MapPosRec(1);
    if (!normal || !west || !FActions || EventStateHas(esEEW)) return;
    const QRect r = MapView.Get().MapRect;
    for (const TKyoshinPrefRec& p : FPrefList) {
      if (p.ReactedLong == prNone) continue;
      const QPoint d = p.DispPoint;
      if (d.x() >= r.left() && d.x() < MapRectRight(r) && d.y() >= r.top() && d.y() < MapRectBottom(r)) continue;
      // The nearer preset wins: a centre 500 from west and 300 from normal goes to normal, and so
      // does a tie.
      const bool toNormal =
          GetHubenyDistance(FCenterOfPrefs, west->Center) >= GetHubenyDistance(FCenterOfPrefs, normal->Center);
      FMapIndex = toNormal ? 0 : 1;
      FActions->MoveToPreset(FMapIndex);
      return;
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.AdjustMapPos"), QString::fromUtf8(e.what()));
  }
}

void TKyoshinAnalyze::EndReact() {
  try {
    // Excluded before EventStateEmpty is asked below, which then tells whether another event still
    // needs the window on top.
    EventStateExclude(esMonitorReaction);
    if (FEndTime.IsZero()) FEndTime = CorrectedNow();
    const TMonitorSettings& s = *FSettings;
    if (s.StayOnTop && EventStateEmpty() && FActions) FActions->StayOnTop(false);
    WriteDebug(QStringLiteral("Kyoshin Analyze: Reacted end"));
    // Must precede the clearing below, as it reads the times and the long fields.
    MakeLog();
    for (TKyoshinPrefRec& p : FPrefList) {
      p.MaxScaleLong = 0;
      p.ReactedLong = prNone;
    }
    FMonitorEndTimer = FStartTime = FEndTime = TDateTime();
    EndMask();
    const bool moveBack = !EventStateHas(esEEW) && s.MoveAndZoomMap && FMapIndex > 0;
    if (FActions && (moveBack || s.RestoreMainWindow)) FActions->EndReaction(moveBack, s.RestoreMainWindow);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.EndReact"), QString::fromUtf8(e.what()));
  }
}

void TKyoshinAnalyze::MakeLog() {
  try {
    QString areas;
    const QString line = MakeSummary(FStartTime, FEndTime, FPrefList, &areas);
    WriteLog(ltKMAnalyze, line);
    // The hook gets the whole line, the slider marker just the areas, placed at the episode's
    // start.
    FireHook({.Kind = hkShakingEnd, .Time = FEndTime, .Summary = line});
    auto marker = std::make_unique<TSliderHistRec>();
    marker->AKind = shKyoshin;
    marker->DateTime = FStartTime;
    marker->Text = areas;
    SliderHistQueue().Push(std::move(marker));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.MakeLog"), QString::fromUtf8(e.what()));
  }
}

void TKyoshinAnalyze::PlayNotifySound(const QString& file) {
  // Checked before the queue, so a missing file is logged even where no sound can be played.
  if (!QFileInfo(file).isFile()) {
    WriteLog(ltError, QStringLiteral("TKyoshinAnalyze.PlayNotifySound"), QStringLiteral("Audio File not Found"));
    return;
  }
  if (!FSoundQueue) return;
  auto rec = std::make_unique<TAudioRec>();
  rec->Filename = file;
  rec->Priority = ppNormal;
  rec->Volume = 0;
  FSoundQueue->Push(std::move(rec));
}

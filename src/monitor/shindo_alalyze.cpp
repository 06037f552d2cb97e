/*
 * Draws the stations with the highest intensity as a small list panel, on a worker thread fed by
 * ShindoQueue. Each cycle runs one RunPass(), which hands at most one list to DoNow() to be
 * sorted, drawn, published and recycled. When no list has brought a row for HideAfterMs, the panel
 * height goes to 0 while the bitmap and the text rows keep their last content. The text rows have
 * their own lock, so Rows() can be called from another thread.
 */
#include "monitor/shindo_alalyze.h"

#include <QPainter>
#include <algorithm>

#include "common/globals.h"
#include "common/log.h"
#include "monitor/kyoshin_analyze.h"
#include "monitor/monitor_state.h"

using std::chrono::milliseconds;

namespace {
constexpr int MaxStationsLooked = 33;

// NoScale becomes -1, which sorts such stations behind every scale of 0 or more.
int SortLevel(const TKyoshinRec& r) { return r.Scale == NoScale ? -1 : r.Scale; }
}  // namespace

TShindoAlalyze::TShindoAlalyze(TMonitorQueues& queues, const std::vector<TPrefRec>& prefData) : FQueues(queues) {
  try {
    // The order must stay that of prefData, because DoNow() looks names up by PrefIndex. If an
    // exception cuts the list short, the range check there yields an empty area name.
    for (const TPrefRec& p : prefData) FPrefList << AnalyzeAreaName(p.Name);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TShindoAlalyze.PreparePrefList"), QString::fromUtf8(e.what()));
  }
  FSettings = MonitorSettings();
  ShindoOn = true;
}

TShindoAlalyze::~TShindoAlalyze() {
  ShindoOn = false;
  // The worker stops before the panel is cleared; a pass still under way could otherwise publish
  // it again.
  FWorker.Stop();
  ShindoPanelHeight = 0;
  ShindoPanelBitmap.Set(nullptr);
}

void TShindoAlalyze::Start() {
  if (FWorker.Running()) return;
  FWorker.Watch(FQueues.ShindoQueue);
  FWorker.Start([this] { Execute(); });
}

void TShindoAlalyze::Execute() {
  while (FWorker.Cycle([this] {
    RunPass();
    if (FQueues.ShindoQueue.Count() > 0) return;
    // A backlog is worked off without waiting. The extra millisecond matches the strict comparison
    // in RunPass(): woken at exactly HideAfterMs, it would find the panel not yet due.
    const TDeadline until = FHasRows ? TDeadline::Corrected(FLastUpdate + milliseconds(HideAfterMs + 1)) : TDeadline::Never();
    FWorker.Wait(until, woWork);
  })) {
  }
}

// Scale counts tenths from an origin of 30: 30 gives 0.0, 45 gives 1.5 and 28 gives -0.2.
QString TShindoAlalyze::IntensityText(int scale) { return QString::asprintf("%1.1f", (scale - 30) / 10.0); }

QStringList TShindoAlalyze::Rows() const {
  std::lock_guard lock(FRowsLock);
  return FRows;
}

void TShindoAlalyze::RunPass() {
  if (auto list = FQueues.ShindoQueue.Pop()) {
    DoNow(std::move(list));
  } else if (FHasRows && FLastUpdate + milliseconds(HideAfterMs) < CorrectedNow()) {
    // Clearing the flag also makes the next wait in Execute() open-ended, as nothing is left to
    // time out.
    FHasRows = false;
    ShindoPanelHeight = 0;
  }
}

void TShindoAlalyze::DrawTitle(QImage& image, TDateTime time) {
  const TMonitorSettings& s = *FSettings;
  image.fill(QColor::fromRgba(s.ShindoBitmapBackColor));
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, PanelWidth, TitleHeight), QColor::fromRgba(s.ShindoTitleBackColor));
  QFont font(QStringLiteral("メイリオ"));
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor::fromRgba(s.ShindoTitleFontColor));
  painter.drawText(QRect(0, 0, PanelWidth, TitleHeight), Qt::AlignCenter | Qt::TextSingleLine,
                   QStringLiteral("地表震度 - ") + time.ToString(QStringLiteral("hh:mm:ss")));
}

void TShindoAlalyze::DoNow(std::unique_ptr<TKMList> list) {
  try {
    FSettings = MonitorSettings();
    const TMonitorSettings& s = *FSettings;
    // These pointers lead into list->Items, so the list must not be recycled before the drawing is
    // done.
    std::vector<const TKyoshinRec*> sorted;
    sorted.reserve(list->Items.size());
    for (const TKyoshinRec& r : list->Items) sorted.push_back(&r);
    const size_t looked = std::min<size_t>(sorted.size(), MaxStationsLooked);
    // Only the first looked entries end up in order, which is enough because the loop below goes
    // no further.
    std::partial_sort(sorted.begin(), sorted.begin() + ptrdiff_t(looked), sorted.end(),
                      [](const TKyoshinRec* a, const TKyoshinRec* b) {
                        if (SortLevel(*a) != SortLevel(*b)) return SortLevel(*a) > SortLevel(*b);
                        // Equal levels are listed by name in descending order, ignoring case.
                        return QString::compare(a->Name, b->Name, Qt::CaseInsensitive) > 0;
                      });
    std::shared_ptr<QImage> image;
    QPainter painter;
    QStringList rows;
    int height = 0;
    for (size_t i = 0; i < looked && rows.size() < MaxRows; ++i) {
      const TKyoshinRec& r = *sorted[i];
      // Levels only fall from here on, so the first station below MinShindo ends the list.
      if (r.Scale < s.MinShindo || r.Scale > 99 || (r.Color & 0x00FFFFFF) == 0) break;
      // The panel is taken and FLastUpdate set only with the first row, so a list without rows
      // does not prolong the display time.
      if (!image) {
        image = FPanels.Take(QSize(PanelWidth, PanelHeight), FrameScale.load());
        DrawTitle(*image, r.DateTime);
        FLastUpdate = CorrectedNow();
        height = TitleHeight;
        painter.begin(image.get());
      }
      const int y = TitleHeight + RowHeight * int(rows.size());
      painter.fillRect(QRect(0, y, PanelWidth, RowHeight), QColor::fromRgba(s.ShindoItemBackColor));
      QFont font(QStringLiteral("メイリオ"));
      font.setPixelSize(11);  // 11.5 points of the panel, in whole pixels
      painter.setFont(font);
      painter.setPen(QColor::fromRgba(s.ShindoItemFontColor));
      const QString area = r.PrefIndex >= 0 && r.PrefIndex < FPrefList.size() ? FPrefList[r.PrefIndex] : QString();
      const QString name = area + QLatin1Char('/') + r.Name;
      const QString value = IntensityText(r.Scale);
      painter.drawText(QRect(4, y, 84, RowHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
      painter.drawText(QRect(90, y, 24, RowHeight), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, value);
      painter.fillRect(QRect(PanelWidth - 10, y + 4, 6, 10), QColor::fromRgb(r.Color | 0xFF000000u));
      rows << name + QLatin1Char(' ') + value;
      height += RowHeight;
    }
    if (image) {
      // The painter must let go of the image before other threads can see it through
      // ShindoPanelBitmap.
      painter.end();
      ShindoPanelHeight = height;
      ShindoPanelBitmap.Set(std::move(image));
      FHasRows = true;
      std::lock_guard lock(FRowsLock);
      FRows = rows;
    }
    // A list without a station to list leaves the panel until its time runs out.
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TShindoAlalyze.DoNow"), QString::fromUtf8(e.what()));
  }
  // Placed after the try block so that the list returns to the pool even when drawing throws.
  FQueues.Recycle(std::move(list));
}

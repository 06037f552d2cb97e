/*
 * Decides by event id, or failing that by origin time and distance, whether two reports are of one
 * earthquake, and fills a bare cancellation from the last report.
 */
#include "eew/eew_merge.h"

#include <cmath>

#include "geo/sojihyo.h"

bool SameEarthquake(const TEEWRec& rec, const TEEWRec& last) {
  if (!rec.ReportID.isEmpty() && !last.ReportID.isEmpty()) return rec.ReportID == last.ReportID;
  if (rec.OccurTime.IsZero() || last.OccurTime.IsZero() || rec.Epicenter.isNull() || last.Epicenter.isNull())
    return false;
  const auto apart = std::chrono::abs(rec.OccurTime - last.OccurTime);
  return apart <= EEWSameOriginSpan && EpicentralDistance(rec.Epicenter, last.Epicenter) <= EEWSameEpicentreKm;
}

void CompleteCancellation(TEEWRec& cancel, const TEEWRec& last) {
  // An origin time of its own means the cancellation carries its figures, so nothing in it is
  // overwritten.
  if (!cancel.IsCancel || !cancel.OccurTime.IsZero()) return;
  cancel.OccurTime = last.OccurTime;
  cancel.Epicenter = last.Epicenter;
  cancel.EpicenterName = last.EpicenterName;
  cancel.EpicenterCoder = last.EpicenterCoder;
  cancel.Depth = last.Depth;
  cancel.Magunitude = last.Magunitude;
  if (cancel.MaxShindo.isEmpty() || cancel.MaxShindo == QStringLiteral("不明")) cancel.MaxShindo = last.MaxShindo;
}

#pragma once
// Reports for the early-warning tests: one earthquake's report built from a few fields.

#include <QPointF>
#include <QString>
#include <chrono>
#include <memory>

#include "common/clock.h"
#include "eew/eew_rec.h"
#include "geo/geodesy.h"

// Tokyo; the fixtures put the home point here.
inline const QPointF TestHome{139.6928, 35.6896};

struct TTestQuake {
  QString Id = QStringLiteral("20200101115958");
  QPointF Epicenter{140.0, 35.0};  // off Boso, about 80 km from home
  float Magnitude = 7.0f;
  QString Depth = QStringLiteral("10km");
  QString MaxShindo = QStringLiteral("5弱");
  std::chrono::seconds Age{2};  // origin this long before now
};

inline PEEWRec Report(const TTestQuake& q, int no, bool final = false, bool cancel = false, bool alert = false) {
  auto r = std::make_unique<TEEWRec>();
  r->ReportID = q.Id;
  r->ReportNo = no;
  r->IsFinal = final;
  r->IsCancel = cancel;
  r->IsAlert = alert;
  r->OccurTime = Clock().NowJst() - q.Age;
  r->ReportTime = Clock().NowJst();
  r->DateTime = Clock().NowJst();
  r->Magunitude = q.Magnitude;
  r->Epicenter = q.Epicenter;
  r->EpicenterName = QStringLiteral("千葉県南東沖");
  r->Depth = q.Depth;
  r->MaxShindo = q.MaxShindo;
  r->HypeType = QStringLiteral("eew");
  return r;
}

// A small earthquake far from home: no intensity at home, so only the report spans rule.
inline TTestQuake FarSmall() {
  TTestQuake q;
  q.Id = QStringLiteral("FAR");
  q.Epicenter = {144.0, 43.0};
  q.Magnitude = 3.0f;
  q.MaxShindo = QStringLiteral("1");
  return q;
}

#pragma once
// One early-warning report as read from the monitor site's warning document, and the queue that
// carries reports from the feed (and the training window) to the controller.

#include <QPointF>
#include <QString>
#include <cstdint>
#include <memory>

#include "common/date_time.h"
#include "common/handover.h"

struct TEEWRec {
  TDateTime DateTime;         // image second the document was requested for
  bool IsCancel = false;
  bool IsFinal = false;
  bool IsTraining = false;
  int32_t ReportNo = 0;
  QString ReportID;           // one earthquake across its reports
  TDateTime ReportTime;
  TDateTime OccurTime;
  float Magunitude = 0;
  int32_t EpicenterCoder = 0;
  QString EpicenterName;
  QPointF Epicenter;          // X = longitude, Y = latitude; (0, 0) when unknown
  QString Depth;              // as sent, e.g. "10km"
  QString MaxShindo;          // estimated maximum intensity as text
  QString HypeType;
  bool IsAlert = false;       // 警報 (warning) rather than 予報 (forecast)
  QString Json;               // whole document, kept only in debug mode
  QString Source;             // the feed or relay it came by (EEWSourceMonitor, EEWSourceName)
};
// The source name of the monitor site's feed.
inline const QString EEWSourceMonitor = QStringLiteral("強震モニタ");
using PEEWRec = std::unique_ptr<TEEWRec>;
using TEEWQueue = THandOverList<TEEWRec>;

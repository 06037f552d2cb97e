#pragma once
// The warning document of the monitor site for one second: while earthquakes are followed, the
// latest report of the most recent one (by origin) that has a report on show, as the site shows one
// report at a time; otherwise the "no data" document. The members, their order
// and their value forms follow the site's documents (booleans in a report, empty texts in the
// "no data" document, every other value a string).

#include <QByteArray>
#include <optional>

#include "common/date_time.h"
#include "sim/sim_levels.h"

struct TSimShownReport {
  const TSimQuake* Quake = nullptr;
  const TSimReport* Report = nullptr;
  TDateTime Origin;
};
// The report shown at image second t, or nothing.
std::optional<TSimShownReport> SimReportAt(const TSimLevels& levels, TDateTime t);
QByteArray SimEewDocument(const TSimLevels& levels, TDateTime t);
QByteArray SimNoDataDocument(TDateTime t);
// The earthquake's id (report_id): the second of its first report.
QString SimEventId(const TSimQuake& quake, TDateTime origin);
// The report document itself (exposed for tests).
QByteArray SimReportDocument(const TSimQuake& quake, const TSimReport& report, TDateTime origin, TDateTime t);

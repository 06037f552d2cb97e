#pragma once
// The warning document of the monitor site for one second: the latest report of the scenario's
// earthquake while it is followed, otherwise the "no data" document. The members, their order
// and their value forms follow the site's documents (booleans in a report, empty texts in the
// "no data" document, every other value a string).

#include <QByteArray>

#include "common/date_time.h"
#include "sim/sim_levels.h"

// The report shown at image second t, or nullptr when none is.
const TSimReport* SimReportAt(const TSimLevels& levels, TDateTime t, TDateTime* origin = nullptr);
QByteArray SimEewDocument(const TSimLevels& levels, TDateTime t);
QByteArray SimNoDataDocument(TDateTime t);
// The report document itself (exposed for tests).
QByteArray SimReportDocument(const TSimQuake& quake, const TSimReport& report, TDateTime origin, TDateTime t);

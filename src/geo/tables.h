#pragma once
// Loaders of the embedded text tables (Qt resources ":/SpotList", ":/PrefData", ...).

#include <QString>
#include <QStringList>
#include <vector>

#include "common/handover.h"
#include "common/records.h"

// The lines of a UTF-8 text resource or file (CR LF or LF); empty when it cannot be read.
QStringList ReadTextLines(const QString& path);

// Builds the master station list from the station table and fills the pool with listCount
// copies of it plus the master list itself. Returns the number of stations loaded.
int SetKMList2(THandOverList<TKMList>& pool, int listCount, const QString& path = QStringLiteral(":/SpotList"));
// Parses one station line; false when it is not a line of an enabled, unsuspended station.
bool ParseSpotLine(const QString& line, int index, TKyoshinRec& rec);
void ClearKMList(TKMList& list);

std::vector<TPrefRec> PreparePrefData(const QString& path = QStringLiteral(":/PrefData"));
std::vector<TEpicenterRec> PrepareEpicenterList(const QString& path = QStringLiteral(":/Epicenter"));
std::vector<TAreaRec> PrepareAreaList(const QString& path = QStringLiteral(":/AreaName"));

// Epicentres of and near Japan: the first 291 entries.
constexpr int NearJapanEpicenterCount = 291;
TEpicenterRec RandomEpicenter(const std::vector<TEpicenterRec>& list);
TAreaRec RandomArea(const std::vector<TAreaRec>& list);

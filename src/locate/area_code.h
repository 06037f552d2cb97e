#pragma once
// TAreaCode: which JMA earthquake-information area a place lies in, offline, from three tables:
//   AreaName  "prefecture+municipality,areacode" (Shift-JIS, CR LF), in the order that keeps
//             entries sharing a longer beginning next to each other, for typed addresses;
//   AreaCode  "area name,code,NN" (Shift-JIS, CR LF);
//   CityCode  "muni5,prefecture,municipality,areacode,oaza prefixes" (UTF-8), for the municipality
//             code of GSI's reverse geocoder. Two municipalities are split between two areas by
//             their oaza: the row with prefixes (separated by "/") takes the oaza names that begin
//             with one of them, the row without takes the rest.
// GSI's addresses carry no district (郡), so a name match misses the towns that AreaName lists
// under their district; the municipality code always finds them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TAreaResult {
  QString AreaName;
  QString AreaCode;
  QString PrefName;
  QString CityName;
  bool operator==(const TAreaResult&) const = default;
};

class TAreaCode {
 public:
  TAreaCode(const QByteArray& areaName, const QByteArray& areaCode, const QByteArray& cityCode);
  // The tables from a folder holding AreaName.txt, AreaCode.txt and CityCode.csv (":/" for the
  // helper's embedded resources). Missing files give empty tables and an error line in the log.
  static TAreaCode FromFolder(const QString& folder);

  // The longest-beginning match of an address against AreaName: the scan runs in table order and
  // stops at the first entry sharing less than the best so far. The prefecture and municipality
  // come from the matched entry. An empty or blank address, or one that shares no first
  // character, gives all four empty.
  TAreaResult ByAddress(const QString& address) const;
  // The area of a five-digit municipality code; nothing for an unknown code.
  std::optional<TAreaResult> ByMunicipality(const QString& muniCode, const QString& lv01Name) const;

  int AddressEntryCount() const { return int(FCities.size()); }
  int MunicipalityRowCount() const { return int(FMunis.size()); }

 private:
  struct TCityRec {
    QString City, Code;
  };
  struct TMuniRec {
    QString Code, Prefecture, City, AreaCode;
    QStringList Lv01Prefixes;
  };
  QString AreaNameOf(const QString& code) const;

  std::vector<TCityRec> FCities;
  std::vector<std::pair<QString, QString>> FAreas;  // name, code
  std::vector<TMuniRec> FMunis;
};

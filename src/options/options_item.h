#pragma once
// TOptionsItem: one setting, declared by an item string of seven comma-separated fields
//   section,key,type,default,caption,hint,range
// (split strictly at every comma). The range field lists min, max, step[, decimals] for numbers
// or the choices of a drop-down list, its entries separated by the two characters "\n".
// An item is a value object: copies share the parsed declaration and carry their own value.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "common/records.h"

class TIniFile;

enum TItemType : uint8_t { itString, itFolder, itFile, itInteger, itSingle, itBoolean, itStrList, itColor, itHeader };
constexpr int ItemTypeCount = 9;

QString ItemTypeName(TItemType type);

// "$(AppDir)" (and, with expandPercentForm, "%AppDir%") replaced by the AppDir folder, any letter case.
QString ExpandAppDir(const QString& text, bool expandPercentForm = false);
// Every occurrence of the AppDir folder (any letter case) replaced by "$(AppDir)".
QString FoldAppDir(const QString& text);

class TOptionsItem {
 public:
  explicit TOptionsItem(const QString& itemString);

  // False when the item string did not have seven fields; such an item is never read or written.
  bool IsValid() const { return FDecl->Valid; }
  // False for a type name that matches none of the nine; the item then behaves as a header.
  bool HasKnownType() const { return FDecl->KnownType; }
  TItemType ItemType() const { return FDecl->ItemType; }
  const QString& Section() const { return FDecl->Section; }
  const QString& KeyName() const { return FDecl->KeyName; }
  const QString& Caption() const { return FDecl->Caption; }
  const QString& Hint() const { return FDecl->Hint; }
  // The range field with commas in place of "\n".
  const QString& ArrayStr() const { return FDecl->ArrayStr; }
  const QStringList& ArrayList() const { return FDecl->ArrayList; }

  // Current value: QString, int, float, bool or TAlphaColor (uint) after the type; invalid when
  // empty (a header, or a default that did not parse).
  const QVariant& Value() const { return FValue; }
  void SetValue(const QVariant& value);
  const QVariant& DefaultValue() const { return FDecl->DefaultValue; }

  // The range declared for a number item (min, max of its range field), if any. Values are kept
  // inside it: a stored value outside is clamped on load (one log line), a set value on setting.
  std::optional<std::pair<double, double>> Range() const { return FDecl->Range; }

  // Number of allowed values of an integer that stands for an enumeration (0: none). Drop-down
  // lists count their choices. A stored value outside [0, count) falls back to the default.
  int EnumCount() const;
  void SetEnumCount(int count) { FEnumCount = count; }

  void ReadIni(const TIniFile& ini);
  void WriteIni(TIniFile& ini) const;
  // The text that WriteIni stores (empty for headers).
  QString IniText() const;

 private:
  struct TDecl {
    bool Valid = false;
    bool KnownType = false;
    TItemType ItemType = itHeader;
    QString Section, KeyName, Caption, Hint, ArrayStr;
    QStringList ArrayList;
    std::optional<std::pair<double, double>> Range;
    QVariant DefaultValue;
  };
  static QVariant ParseDefault(TItemType type, const QString& literal, bool* ok);
  QVariant Normalised(const QVariant& value) const;
  // A number held by a number or list item: inside the declared range and the type's limits
  // (integers truncated); nothing for a value that is no finite number.
  std::optional<double> Bounded(double value) const;
  // The log text of a stored value that was brought into range.
  QString OutOfRange(double stored, double used) const;

  std::shared_ptr<const TDecl> FDecl;
  QVariant FValue;
  int FEnumCount = 0;
};

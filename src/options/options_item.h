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
  bool IsValid() const { return decl_->Valid; }
  // False for a type name that matches none of the nine; the item then behaves as a header.
  bool HasKnownType() const { return decl_->KnownType; }
  TItemType ItemType() const { return decl_->ItemType; }
  const QString& Section() const { return decl_->Section; }
  const QString& KeyName() const { return decl_->KeyName; }
  const QString& Caption() const { return decl_->Caption; }
  const QString& Hint() const { return decl_->Hint; }
  // The range field with commas in place of "\n".
  const QString& ArrayStr() const { return decl_->ArrayStr; }
  const QStringList& ArrayList() const { return decl_->ArrayList; }

  // Current value: QString, int, float, bool or TAlphaColor (uint) after the type; invalid when
  // empty (a header, or a default that did not parse).
  const QVariant& Value() const { return value_; }
  void SetValue(const QVariant& value);
  const QVariant& DefaultValue() const { return decl_->DefaultValue; }

  // Number of allowed values of an integer that stands for an enumeration (0: none). Drop-down
  // lists count their choices. A stored value outside [0, count) falls back to the default.
  int EnumCount() const;
  void SetEnumCount(int count) { enumCount_ = count; }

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
    QVariant DefaultValue;
  };
  static QVariant ParseDefault(TItemType type, const QString& literal, bool* ok);
  QVariant Normalised(const QVariant& value) const;

  std::shared_ptr<const TDecl> decl_;
  QVariant value_;
  int enumCount_ = 0;
};

#pragma once
// TOptionsItemList: the base of every settings category, an ordered list of items. The position
// of an item in the list is the index through which the category's typed accessors reach it.
// Categories are values: a copy (such as a snapshot) carries every value and no change hook.

#include <QString>
#include <functional>
#include <vector>

#include "options/options_item.h"

class TOptionsItemList {
 public:
  TOptionsItemList(QString className, QString optionsClassName, const char* const* itemStrings, int count);
  virtual ~TOptionsItemList() = default;
  TOptionsItemList(const TOptionsItemList& other);
  TOptionsItemList& operator=(const TOptionsItemList& other);

  // Class name used as the place of log lines ("TOptionsBasic").
  const QString& ClassName() const { return FClassName; }
  // Page title and menu-button text; empty for a category without a page.
  const QString& OptionsClassName() const { return FOptionsClassName; }

  int Count() const { return int(FItemList.size()); }
  TOptionsItem& Item(int index) { return FItemList[size_t(index)]; }
  const TOptionsItem& Item(int index) const { return FItemList[size_t(index)]; }

  void ReadIni(const TIniFile& ini);
  void WriteIni(TIniFile& ini) const;

  // Called after a property setter changed a value (the live model publishes a new snapshot).
  void SetOnValueSet(std::function<void()> onValueSet) { FOnValueSet = std::move(onValueSet); }

 protected:
  // Runs after ReadIni, for categories that derive data from their values.
  virtual void Loaded() {}

  // Typed access by index; an empty value or an index outside the list reads as zero.
  QString GetStr(int index) const;
  int GetInt(int index) const;
  float GetSingle(int index) const;
  bool GetBool(int index) const;
  TAlphaColor GetColor(int index) const;
  QString DefaultStr(int index) const;
  int DefaultInt(int index) const;
  float DefaultSingle(int index) const;
  bool DefaultBool(int index) const;
  TAlphaColor DefaultColor(int index) const;
  void SetStr(int index, const QString& value) { Set(index, value); }
  void SetInt(int index, int value) { Set(index, value); }
  void SetSingle(int index, float value) { Set(index, value); }
  void SetBool(int index, bool value) { Set(index, value); }
  void SetColor(int index, TAlphaColor value) { Set(index, uint(value)); }

 private:
  bool Has(int index) const { return index >= 0 && index < Count(); }
  void Set(int index, const QVariant& value);

  QString FClassName;
  QString FOptionsClassName;
  std::vector<TOptionsItem> FItemList;
  std::function<void()> FOnValueSet;
};

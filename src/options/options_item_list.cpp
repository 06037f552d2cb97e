/*
 * Holds a category's settings as an ordered list of items parsed from UTF-8 item strings, and
 * passes loading and saving on to each item in turn. The typed accessors name an item by its index
 * and read its current or default value directly. The setters all end in Set, which stores the
 * value and then calls the change hook if one is installed.
 */
#include "options/options_item_list.h"

TOptionsItemList::TOptionsItemList(QString className, QString optionsClassName, const char* const* itemStrings,
                                   int count)
    : FClassName(std::move(className)), FOptionsClassName(std::move(optionsClassName)) {
  FItemList.reserve(size_t(count));
  for (int i = 0; i < count; ++i) FItemList.emplace_back(QString::fromUtf8(itemStrings[i]));
}

TOptionsItemList::TOptionsItemList(const TOptionsItemList& other)
    : FClassName(other.FClassName), FOptionsClassName(other.FOptionsClassName), FItemList(other.FItemList) {}

// The target keeps its own FOnValueSet, which is not called here: assigning a snapshot to a live
// category replaces its values without announcing the change.
TOptionsItemList& TOptionsItemList::operator=(const TOptionsItemList& other) {
  if (this != &other) {
    FClassName = other.FClassName;
    FOptionsClassName = other.FOptionsClassName;
    FItemList = other.FItemList;
  }
  return *this;
}

void TOptionsItemList::ReadIni(const TIniFile& ini) {
  for (TOptionsItem& item : FItemList) item.ReadIni(ini);
  // Must follow the loop, because derived data may depend on several items.
  Loaded();
}

void TOptionsItemList::WriteIni(TIniFile& ini) const {
  for (const TOptionsItem& item : FItemList) item.WriteIni(ini);
}

QString TOptionsItemList::GetStr(int index) const { return Has(index) ? Item(index).Value().toString() : QString(); }
int TOptionsItemList::GetInt(int index) const { return Has(index) ? Item(index).Value().toInt() : 0; }
float TOptionsItemList::GetSingle(int index) const { return Has(index) ? Item(index).Value().toFloat() : 0.0f; }
bool TOptionsItemList::GetBool(int index) const { return Has(index) && Item(index).Value().toBool(); }
TAlphaColor TOptionsItemList::GetColor(int index) const { return Has(index) ? Item(index).Value().toUInt() : 0; }

QString TOptionsItemList::DefaultStr(int index) const {
  return Has(index) ? Item(index).DefaultValue().toString() : QString();
}
int TOptionsItemList::DefaultInt(int index) const { return Has(index) ? Item(index).DefaultValue().toInt() : 0; }
float TOptionsItemList::DefaultSingle(int index) const {
  return Has(index) ? Item(index).DefaultValue().toFloat() : 0.0f;
}
bool TOptionsItemList::DefaultBool(int index) const { return Has(index) && Item(index).DefaultValue().toBool(); }
TAlphaColor TOptionsItemList::DefaultColor(int index) const {
  return Has(index) ? Item(index).DefaultValue().toUInt() : 0;
}

void TOptionsItemList::Set(int index, const QVariant& value) {
  if (!Has(index)) return;
  Item(index).SetValue(value);
  // Runs even when the new value equals the old one; an index outside the list has already
  // returned.
  if (FOnValueSet) FOnValueSet();
}

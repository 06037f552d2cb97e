/*
 * Turns a comma-separated item description into a typed option value and moves that value between
 * memory and an ini file. The constructor parses the description into a declaration block holding
 * type, default, texts and limits, and the current value starts as the default. Numbers arriving
 * through SetValue or ReadIni pass through Bounded, so both paths apply the same limits. WriteIni
 * stores the text built by IniText, where the application directory is folded back into a marker
 * that ReadIni expands again.
 */
#include "options/options_item.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/globals.h"
#include "common/log.h"
#include "options/ini_file.h"

namespace {
// Indexed by TItemType, so the order must match the enum. The constructor compares these names
// exactly, including case.
const char* const TypeNames[ItemTypeCount] = {"itString",  "itFolder", "itFile",    "itInteger", "itSingle",
                                              "itBoolean", "itStrList", "itColor", "itHeader"};

QString ItemPlace(const QString& operation) { return QStringLiteral("TOptionsItem.") + operation; }
}  // namespace

// Dereferences Range, so it must be set. ReadIni meets this: its integers already fit 32 bits and
// its singles are compared as doubles, so only a declared range can have changed the value.
QString TOptionsItem::OutOfRange(double stored, double used) const {
  const auto number = [](double v) { return QString::number(v, 'g', 10); };
  return QStringLiteral("%1.%2=%3 is out of range %4..%5, %6 used")
      .arg(Section(), KeyName(), number(stored), number(FDecl->Range->first), number(FDecl->Range->second),
           number(used));
}

QString ItemTypeName(TItemType type) {
  return type < ItemTypeCount ? QString::fromLatin1(TypeNames[type]) : QString();
}

QString ExpandAppDir(const QString& text, bool expandPercentForm) {
  QString out = text;
  if (expandPercentForm) out.replace(QStringLiteral("%AppDir%"), AppDir, Qt::CaseInsensitive);
  out.replace(QStringLiteral("$(AppDir)"), AppDir, Qt::CaseInsensitive);
  return out;
}

QString FoldAppDir(const QString& text) {
  // Replacing an empty search string would insert the marker around every character of the text.
  if (AppDir.isEmpty()) return text;
  QString out = text;
  out.replace(AppDir, QStringLiteral("$(AppDir)"), Qt::CaseInsensitive);
  return out;
}

QVariant TOptionsItem::ParseDefault(TItemType type, const QString& literal, bool* ok) {
  *ok = true;
  switch (type) {
    case itInteger:
    case itStrList: {
      const auto n = ParseIniInteger(literal);
      // A parsed 2147483648 does not fit an int, so it leaves the switch and is reported as a
      // failure.
      if (n && *n <= std::numeric_limits<int32_t>::max()) return int(*n);
      break;
    }
    case itColor: {
      const auto n = ParseIniInteger(literal);
      // Colours use all 32 bits, so values above the signed maximum are accepted here, unlike for
      // integers.
      if (n) return uint(uint32_t(*n));
      break;
    }
    case itSingle: {
      const auto f = ParseIniFloat(literal);
      if (f) return float(*f);
      break;
    }
    case itBoolean: {
      const auto n = ParseIniInteger(literal);
      if (n) return *n != 0;
      break;
    }
    case itString:
    case itFolder:
    case itFile:
      return ExpandAppDir(literal);
    case itHeader:
      return QVariant();
  }
  *ok = false;
  return QVariant();
}

TOptionsItem::TOptionsItem(const QString& itemString) {
  auto decl = std::make_shared<TDecl>();
  const QStringList fields = itemString.split(QLatin1Char(','));
  // Empty fields count towards the seven, but a comma inside a caption or hint adds a field and
  // gets the whole item rejected.
  if (fields.size() == 7) {
    decl->Valid = true;
    decl->Section = fields[0];
    decl->KeyName = fields[1];
    for (int t = 0; t < ItemTypeCount; ++t) {
      if (fields[2] == QLatin1String(TypeNames[t])) {
        decl->ItemType = TItemType(t);
        decl->KnownType = true;
      }
    }
    if (!decl->KnownType || decl->ItemType == itHeader) {
      WriteDebug(ItemPlace(QStringLiteral("SetDefaultValue")));
    } else {
      bool ok = false;
      decl->DefaultValue = ParseDefault(decl->ItemType, fields[3], &ok);
      if (!ok)
        WriteLog(ltError, ItemPlace(QStringLiteral("SetDefaultValue")),
                 QStringLiteral("%1.%2: default \"%3\" does not parse").arg(fields[0], fields[1], fields[3]));
    }
    decl->Caption = fields[4];
    decl->Hint = fields[5];
    // The separator is the two characters backslash and n, not a line break, because a comma would
    // split the item string itself.
    decl->ArrayStr = QString(fields[6]).replace(QStringLiteral("\\n"), QStringLiteral(","));
    // Splitting an empty string would give one empty entry, and EnumCount would then report 1 for
    // an itStrList without choices.
    if (!fields[6].isEmpty()) decl->ArrayList = fields[6].split(QStringLiteral("\\n"));
    // For numeric types the first two entries are the limits: "0\n100" gives the range 0..100. A
    // reversed or non-numeric pair sets no range, which keeps the lower bound at or below the
    // upper one as std::clamp requires.
    if ((decl->ItemType == itInteger || decl->ItemType == itSingle) && decl->ArrayList.size() >= 2) {
      bool minOk = false, maxOk = false;
      const double min = decl->ArrayList[0].toDouble(&minOk), max = decl->ArrayList[1].toDouble(&maxOk);
      if (minOk && maxOk && min <= max) decl->Range = std::make_pair(min, max);
    }
  } else {
    WriteLog(ltError, ItemPlace(QStringLiteral("Create")),
             QStringLiteral("item string has %1 fields instead of 7: %2").arg(fields.size()).arg(itemString));
  }
  // Must come before the move, which leaves decl empty.
  FValue = decl->DefaultValue;
  FDecl = std::move(decl);
}

// A positive FEnumCount takes precedence over the declared list and applies to any type. Zero
// means there is no index limit to check.
int TOptionsItem::EnumCount() const {
  if (FEnumCount > 0) return FEnumCount;
  return ItemType() == itStrList ? int(FDecl->ArrayList.size()) : 0;
}

// Returns nothing for infinity, NaN or a single too large for a float, and callers then use the
// default. An itInteger with range 1..10 turns 12.7 into 12 and then 10.
std::optional<double> TOptionsItem::Bounded(double value) const {
  if (!std::isfinite(value)) return std::nullopt;
  // Number boxes hand over a floating value; integer items keep the truncated integer.
  if (ItemType() == itInteger || ItemType() == itStrList)
    value = std::clamp(std::trunc(value), double(std::numeric_limits<int32_t>::min()),
                       double(std::numeric_limits<int32_t>::max()));
  if (FDecl->Range) value = std::clamp(value, FDecl->Range->first, FDecl->Range->second);
  // Tested after clamping, so a declared range can still bring an oversized number such as 1e39
  // back into float range.
  if (ItemType() == itSingle && !std::isfinite(float(value))) return std::nullopt;
  return value;
}

QVariant TOptionsItem::Normalised(const QVariant& value) const {
  if (!value.isValid() || !HasKnownType()) return QVariant();
  switch (ItemType()) {
    case itInteger:
    case itStrList: {
      const auto n = Bounded(value.toDouble());
      return n ? QVariant(int(*n)) : DefaultValue();
    }
    case itSingle: {
      const auto f = Bounded(value.toDouble());
      return f ? QVariant(float(*f)) : DefaultValue();
    }
    case itBoolean: return value.toBool();
    case itColor: return uint(value.toUInt());
    case itString:
    case itFolder:
    case itFile: return value.toString();
    case itHeader: break;
  }
  return QVariant();
}

// Headers keep their value untouched. For other items an invalid variant clears the current value
// instead of restoring the default.
void TOptionsItem::SetValue(const QVariant& value) {
  if (ItemType() == itHeader) return;
  FValue = Normalised(value);
}

void TOptionsItem::ReadIni(const TIniFile& ini) {
  if (!IsValid()) return;
  const QString& section = Section();
  const QString& key = KeyName();
  const QVariant& def = DefaultValue();
  if (!HasKnownType() || ItemType() == itHeader) {
    WriteDebug(ItemPlace(QStringLiteral("ReadIni")));
    return;
  }
  switch (ItemType()) {
    case itInteger:
    case itStrList: {
      int v = ini.ReadInteger(section, key, def.toInt());
      // Bounded has a result here, since an int is finite and the float test concerns itSingle
      // only.
      if (const int bounded = int(*Bounded(v)); bounded != v) {
        WriteLog(ltError, ItemPlace(QStringLiteral("ReadIni")), OutOfRange(v, bounded));
        v = bounded;
      }
      const int count = EnumCount();
      // An index outside the list falls back to the default instead of the nearest entry: with
      // three choices 0..2 pass, while 3 is logged and replaced.
      if (count > 0 && (v < 0 || v >= count)) {
        WriteLog(ltError, ItemPlace(QStringLiteral("ReadIni")),
                 QStringLiteral("%1.%2=%3 is out of range 0..%4, default %5 used")
                     .arg(section, key)
                     .arg(v)
                     .arg(count - 1)
                     .arg(def.toInt()));
        v = def.toInt();
      }
      FValue = v;
      break;
    }
    case itSingle: {
      const double read = ini.ReadFloat(section, key, def.toFloat());
      const auto f = Bounded(read);
      if (!f) {
        FValue = def;  // beyond what a single holds
      } else {
        // Compared before narrowing to float; otherwise a value like 0.1 would differ by rounding
        // alone and be logged as out of range.
        if (*f != read) WriteLog(ltError, ItemPlace(QStringLiteral("ReadIni")), OutOfRange(read, *f));
        FValue = float(*f);
      }
      break;
    }
    case itBoolean: FValue = ini.ReadBool(section, key, def.toBool()); break;
    case itColor: {
      // The default is passed as decimal text because the result goes through ParseIniInteger in
      // either case.
      const QString text = ini.ReadString(section, key, QString::number(def.toUInt()));
      const auto n = ParseIniInteger(text);
      if (n) {
        FValue = uint(uint32_t(*n));
      } else {
        // A broken colour keeps the default rather than turning transparent black.
        WriteLog(ltError, ItemPlace(QStringLiteral("ReadIni")),
                 QStringLiteral("%1.%2: \"%3\" is not a colour, default used").arg(section, key, text));
        FValue = def;
      }
      break;
    }
    case itString:
    case itFolder:
    // Both marker forms are expanded on reading, but FoldAppDir writes only $(AppDir), so a
    // %AppDir% entry changes form on the next save.
    case itFile: FValue = ExpandAppDir(ini.ReadString(section, key, def.toString()), true); break;
    case itHeader: break;
  }
}

QString TOptionsItem::IniText() const {
  if (!IsValid() || !HasKnownType()) return QString();
  switch (ItemType()) {
    case itInteger:
    case itStrList: return QString::number(FValue.toInt());
    case itBoolean: return FValue.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Six decimals are kept, so 0.5 becomes 0.500000 and anything finer is lost on saving.
    case itSingle: return QString::asprintf("%.6f", double(FValue.toFloat()));
    // Padded to eight hex digits: 255 is written as $000000FF.
    case itColor: return QLatin1Char('$') + QStringLiteral("%1").arg(FValue.toUInt(), 8, 16, QLatin1Char('0')).toUpper();
    case itString:
    case itFolder:
    case itFile: return FoldAppDir(FValue.toString());
    case itHeader: break;
  }
  return QString();
}

void TOptionsItem::WriteIni(TIniFile& ini) const {
  if (!IsValid()) return;
  // Same condition as in ReadIni, so an item that is not read is not written either.
  if (!HasKnownType() || ItemType() == itHeader) {
    WriteDebug(ItemPlace(QStringLiteral("WriteIni")));
    return;
  }
  ini.WriteString(Section(), KeyName(), IniText());
}

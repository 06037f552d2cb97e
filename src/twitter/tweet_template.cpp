/*
 * Turns post templates into stored text and back, and renders them with the data of an event. The
 * link between the parts is the item's own wording: the vocabulary lists offer it, the value
 * functions use it as a map key, and RenderTemplate looks it up by exact match. Changing an item's
 * wording in one place alone makes it render as nothing, and templates already stored still hold
 * the old wording. A caller fills a TTemplateValues for the event first and then passes it to
 * RenderTemplate, which also reports through it whether a picture is wanted.
 */
#include "twitter/tweet_template.h"

#include <cmath>

#include "geo/shindo.h"
#include "hooks/hook_event.h"

namespace {
// Two characters, a backslash and the letter t, not a tab character.
const QString Separator = QStringLiteral("\\t");
// "\" full-width yen, full-width small t "\": stands for "\t" inside an item.
const QString Escape = QStringLiteral("\\\uFFE5\uFF54\\");
// Steers the post rather than its text: RenderTemplate sets a flag for it and adds no characters.
const QString PictureItem = QStringLiteral("メイン画像");

// An unset time becomes an empty text, so the item disappears from the post.
QString Time(TDateTime t, const char* pattern) { return t.IsZero() ? QString() : t.ToString(QString::fromLatin1(pattern)); }

// The point holds longitude in x and latitude in y. The sign becomes a letter and zero counts as
// north or east: x 139.77 and y 35.68 give "N35.7 E139.8".
QString LatLon(const THookEvent& e) {
  if (!e.EpicenterAt) return QString();
  const QPointF p = *e.EpicenterAt;
  return QStringLiteral("%1%2 %3%4")
      .arg(p.y() >= 0 ? QStringLiteral("N") : QStringLiteral("S"))
      .arg(std::abs(p.y()), 0, 'f', 1)
      .arg(p.x() >= 0 ? QStringLiteral("E") : QStringLiteral("W"))
      .arg(std::abs(p.x()), 0, 'f', 1);
}

// Adds the unit to plain numbers only: "10" becomes "10km", while a depth given in words stays as
// it is.
QString Depth(const QString& depth) {
  if (depth.isEmpty()) return QString();
  bool number = false;
  depth.toDouble(&number);
  return number ? depth + QStringLiteral("km") : depth;
}

void Common(TTemplateValues& v, TDateTime now) {
  v.Values[QStringLiteral("現在日時")] = Time(now, "yyyy/MM/dd hh:mm:ss");
  v.Values[QStringLiteral("現在時間")] = Time(now, "hh:mm:ss");
}
}  // namespace

// Escapes each item before joining, so a separator inside an item is not taken for a border. Empty
// items at the start leave no trace, because no separator is written while the text is still
// empty: an empty item followed by "A" gives just "A".
QString JoinTemplate(const QStringList& items) {
  QString text;
  for (int i = 0; i < items.size(); ++i) {
    const QString item = QString(items[i]).replace(Separator, Escape);
    if (i > 0 && !text.isEmpty()) text += Separator;
    text += item;
  }
  return text;
}

QStringList SplitTemplate(const QString& text) {
  // Splitting an empty text would give one empty item instead of an empty list.
  if (text.isEmpty()) return {};
  QStringList items = text.split(Separator);
  // Undone only after the split; done earlier, the restored separators would cut the item apart.
  for (QString& item : items) item.replace(Escape, Separator);
  return items;
}

// The lists are static, so the returned references stay valid. A kind without a list gets the
// shared empty one.
const QStringList& TemplateVocabulary(TPostKind kind) {
  static const QStringList eew{"現在日時", "現在時間", "地震 ID", "報番号", "最終報", "発表時刻", "受信時刻",
                               "地震発生時刻", "震央地名", "震央コード", "震源の緯度・経度", "マグニチュード",
                               "震源の深さ", "現在地の予想震度", "最大震度", "P波の猶予時間", "S波の猶予時間",
                               "精度", "EEW確度", "現在地の警報", "警報地域の数", "計算結果", "震源地図URL",
                               "メイン画像"};
  static const QStringList monitor{"現在日時", "現在時間", "検出時刻", "報番号", "推定震度",
                                   "検出都道府県の数", "検出都道府県リスト", "メイン画像"};
  static const QStringList volcam{"現在日時", "画像取得時間", "火山名", "カメラ名", "地域名", "経度緯度",
                                  "天気", "気温", "風速・風向き", "地図URL", "メイン画像"};
  static const QStringList jma{"現在日時", "発表日時", "発生日時", "震央", "経度緯度", "震源の深さ",
                               "地震の規模", "津波の有無", "Gifアニメ（各地の震度）"};
  static const QStringList none;
  switch (kind) {
    case pkEEW: return eew;
    case pkMonitor: return monitor;
    case pkVolCam: return volcam;
    case pkJMA: return jma;
    default: return none;
  }
}

// The positions count: OtherItemToken switches on the index in this list, so both have to change
// together.
const QStringList& OtherItemCaptions() {
  static const QStringList captions{"文字列", "半角スペース", "全角スペース", "改行", "カンマ"};
  return captions;
}

// Each caption adds the token it names.
QString OtherItemToken(int index) {
  // Index 0, the free text, falls to the default along with any index out of range and gives an
  // empty text.
  switch (index) {
    case 1: return QStringLiteral("<半角スペース>");
    case 2: return QStringLiteral("<全角スペース>");
    case 3: return QStringLiteral("<改行>");
    case 4: return QStringLiteral("<カンマ>");
    default: return QString();
  }
}

QStringList DefaultTemplate(TPostKind kind) {
  // Rendering strips one pair of brackets, so "[[緊急地震速報]]" appears as "[緊急地震速報]". Items are joined
  // without gaps, which is why spaces and line breaks stand as items of their own, and "[M]"
  // before a magnitude of 6.1 gives "M6.1".
  if (kind == pkEEW)
    return {"[[緊急地震速報]]", "現在時間", "[現在]", "<改行>", "報番号", "最終報", "<全角空白>", "警報地域の数",
            "<改行>", "[発生：]", "地震発生時刻", "<改行>", "[震源：]", "震央地名", "<全角空白>", "震源の緯度・経度",
            "<全角空白>", "震源の深さ", "<改行>", "[規模：]", "[M]", "マグニチュード", "<全角空白>", "[最大]",
            "最大震度", "<改行>", "[予想：]", "現在地の予想震度", "<全角空白>", "S波の猶予時間", "<全角空白>",
            "現在地の警報", "メイン画像"};
  // The count and the text after it read as one phrase: 3 detections give "3都道府県で検出".
  if (kind == pkMonitor)
    return {"[[強震モニタ監視]]", "現在時間", "[現在]", "<改行>", "報番号", "<全角空白>", "[検出：]", "検出時刻",
            "<改行>", "[推定震度：]", "推定震度", "<改行>", "検出都道府県の数", "[都道府県で検出]", "<改行>",
            "検出都道府県リスト", "メイン画像"};
  return {};
}

// Builds the values for an earthquake early warning post. Data the event lacks becomes an empty
// text or no entry at all, and both render as nothing.
TTemplateValues EEWTemplateValues(const THookEvent& e, TDateTime now) {
  TTemplateValues v;
  Common(v, now);
  auto& m = v.Values;
  m[QStringLiteral("地震 ID")] = e.ReportID;
  // Numbers from 1 up are shown, as in "第3報"; zero or less leaves the item empty.
  m[QStringLiteral("報番号")] = e.ReportNo > 0 ? QStringLiteral("第%1報").arg(e.ReportNo) : QString();
  m[QStringLiteral("最終報")] = e.IsFinal ? QStringLiteral("（最終報）") : QString();
  m[QStringLiteral("発表時刻")] = Time(e.Time, "hh:mm:ss");
  m[QStringLiteral("受信時刻")] = Time(e.Time, "hh:mm:ss");
  m[QStringLiteral("地震発生時刻")] = Time(e.OccurTime, "hh:mm:ss");
  m[QStringLiteral("震央地名")] = e.Epicenter;
  m[QStringLiteral("震源の緯度・経度")] = LatLon(e);
  m[QStringLiteral("マグニチュード")] = e.Magnitude ? QString::number(*e.Magnitude, 'f', 1) : QString();
  m[QStringLiteral("震源の深さ")] = Depth(e.Depth);
  m[QStringLiteral("現在地の予想震度")] = e.EstIntensity ? QStringLiteral("震度") + ShindoToText(*e.EstIntensity) : QString();
  m[QStringLiteral("最大震度")] = e.MaxIntensity.isEmpty() ? QString() : QStringLiteral("震度") + e.MaxIntensity;
  // 12 gives "S波到達まで12秒"; zero or a negative value means that the wave has arrived.
  if (e.SecondsToS)
    m[QStringLiteral("S波の猶予時間")] = *e.SecondsToS > 0 ? QStringLiteral("S波到達まで%1秒").arg(*e.SecondsToS)
                                                          : QStringLiteral("S波到達済み");
  m[QStringLiteral("現在地の警報")] = e.IsWarning ? QStringLiteral("警報") : QStringLiteral("予報");
  return v;
}

// Takes the summary apart at its first hyphen. "12:34:56>>12:35:10-東京都:1.2,千葉県:0.8" gives the time
// "12:34:56", the count "2" and the list "東京都:1.2、千葉県:0.8", with the measured values kept in it.
TTemplateValues MonitorTemplateValues(const THookEvent& e, TDateTime now) {
  TTemplateValues v;
  Common(v, now);
  const QString head = e.Summary.section(QLatin1Char('-'), 0, 0);
  const QString list = e.Summary.section(QLatin1Char('-'), 1);
  // Skipping empty parts makes a summary without a list count as 0; a plain split would give 1.
  const QStringList prefs = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
  v.Values[QStringLiteral("検出時刻")] = head.section(QStringLiteral(">>"), 0, 0);
  v.Values[QStringLiteral("検出都道府県の数")] = QString::number(prefs.size());
  v.Values[QStringLiteral("検出都道府県リスト")] = prefs.join(QStringLiteral("、"));
  return v;
}

TTemplateValues JMATemplateValues(const THookEvent& e, TDateTime now) {
  TTemplateValues v;
  Common(v, now);
  auto& m = v.Values;
  m[QStringLiteral("発表日時")] = Time(e.Time, "yyyy/MM/dd hh:mm");
  m[QStringLiteral("発生日時")] = Time(e.OccurTime, "yyyy/MM/dd hh:mm");
  m[QStringLiteral("震央")] = e.Epicenter;
  m[QStringLiteral("経度緯度")] = LatLon(e);
  m[QStringLiteral("震源の深さ")] = Depth(e.Depth);
  // Carries its own "M", unlike the magnitude of the early warning values, where the template
  // supplies the letter.
  m[QStringLiteral("地震の規模")] = e.Magnitude ? QStringLiteral("M") + QString::number(*e.Magnitude, 'f', 1) : QString();
  return v;
}

// Tests each item in a fixed order: brackets, token, picture, value. Brackets come first, so
// "[メイン画像]" is plain text and asks for no picture. An item that matches nothing is dropped.
// WantsPicture is only ever set to true here, so a reused values object keeps an earlier request.
QString RenderTemplate(const QStringList& items, TTemplateValues& values) {
  // Two names lead to the full-width space: the default templates use "<全角空白>" and the list of
  // other items adds "<全角スペース>".
  static const std::map<QString, QString> tokens{
      {QStringLiteral("<改行>"), QStringLiteral("\n")},       {QStringLiteral("<全角スペース>"), QStringLiteral("\u3000")},
      {QStringLiteral("<全角空白>"), QStringLiteral("\u3000")}, {QStringLiteral("<半角スペース>"), QStringLiteral(" ")},
      {QStringLiteral("<カンマ>"), QStringLiteral(",")}};
  QString text;
  for (const QString& item : items) {
    if (item.size() >= 2 && item.startsWith(QLatin1Char('[')) && item.endsWith(QLatin1Char(']'))) {
      text += item.mid(1, item.size() - 2);
    } else if (const auto t = tokens.find(item); t != tokens.end()) {
      text += t->second;
    } else if (item == PictureItem) {
      values.WantsPicture = true;
    } else if (const auto value = values.Values.find(item); value != values.Values.end()) {
      text += value->second;
    }
  }
  // Also removes line breaks and full-width spaces at both ends, such as those left when the last
  // items had no value.
  return text.trimmed();
}

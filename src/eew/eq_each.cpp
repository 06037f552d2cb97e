/*
 * Follows one earthquake through its warning reports and draws it as a panel and as P and S wave
 * circles on the map layer. AddReport stores a report, works out intensity, distance and arrival
 * times from it and may queue a voice notice. CheckState then derives the earthquake's state from
 * those figures, the spans in the settings and the clock. UpdatePanel2 redraws the upper part for
 * a newer report and the countdown on each call, while DrawCircle finds the radii from the time
 * since the origin. The panel's fonts and digit images are cached per thread.
 */
#include "eew/eq_each.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

#include "common/globals.h"
#include "common/log.h"
#include "common/published_image.h"
#include "geo/geodesy.h"
#include "geo/map_coords.h"
#include "geo/shindo.h"

using namespace std::chrono_literals;

// The panel's font: Meiryo where installed, else a Japanese font of the Linux desktop. Kept per
// thread and size: resolving the families again on every drawing costs milliseconds.
const QFont& PanelFont(int pixelSize, bool bold) {
  thread_local std::map<std::pair<int, bool>, QFont> fonts;
  auto [it, added] = fonts.try_emplace({pixelSize, bold});
  if (added) {
    it->second.setFamilies({QStringLiteral("メイリオ"), QStringLiteral("Meiryo"), QStringLiteral("Noto Sans CJK JP"),
                            QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic")});
    it->second.setPixelSize(pixelSize);
    it->second.setBold(bold);
  }
  return it->second;
}

namespace {
// Draws one character white on black as a mask: SetImageFont takes the red channel as coverage and
// adds the colour itself. With dot, a point is drawn at the left and the digit moves aside.
QImage Glyph(double scale, const QString& text, int pixelSize, Qt::Alignment align, bool dot = false) {
  QImage image = ScaledImage(QSize(PanelGlyphSize, PanelGlyphSize), scale, QImage::Format_ARGB32);
  image.fill(0xFF000000);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::white);
  painter.setBrush(Qt::white);
  painter.setFont(PanelFont(pixelSize, true));
  QRect box(0, 0, PanelGlyphSize, PanelGlyphSize);
  if (dot) {
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1, 26, 5, 5));
    painter.setPen(Qt::white);
    box.setLeft(6);
  }
  painter.drawText(box, align | Qt::TextSingleLine, text);
  return image;
}

// The intensity class of a value as its digit and the strength mark (-1 weak, +1 strong, 0 none),
// on the boundaries of ShindoToText: 4.5-4.99 is 5 weak, 5.0-5.49 5 strong, 6.5 and above 7.
std::pair<int, int> ShindoClass(float value) {
  if (value >= 6.5f) return {7, 0};
  if (value >= 6.0f) return {6, +1};
  if (value >= 5.5f) return {6, -1};
  if (value >= 5.0f) return {5, +1};
  if (value >= 4.5f) return {5, -1};
  // Below 4.5 halves go up: 3.49 gives 3 and 3.5 gives 4. A negative value can give a negative
  // digit, so callers clamp or test first.
  return {int(std::floor(value + 0.5f)), 0};
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4,
// whereas ShindoClass turns 2.5 into 3.
int RoundEven(float v) { return int(std::nearbyint(v)); }

QColor Color(TAlphaColor c) { return QColor::fromRgba(c); }
}  // namespace

const QImage& EpicenterMark() {
  static const QImage mark = [] {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outline(Qt::white, 12, Qt::SolidLine, Qt::RoundCap);
    QPen cross(QColor(0xE0, 0, 0), 7, Qt::SolidLine, Qt::RoundCap);
    for (const QPen& pen : {outline, cross}) {
      painter.setPen(pen);
      painter.drawLine(QPointF(7, 7), QPointF(25, 25));
      painter.drawLine(QPointF(25, 7), QPointF(7, 25));
    }
    return image;
  }();
  return mark;
}

namespace {
// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double Luminance(TAlphaColor c) {
  auto linear = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}
}  // namespace

double ContrastRatio(TAlphaColor a, TAlphaColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TAlphaColor TitleTextColor(TAlphaColor text, TAlphaColor back) {
  constexpr double Readable = 3.0;
  if (ContrastRatio(text, back) >= Readable) return text;
  constexpr TAlphaColor White = 0xFFFFFFFF, Black = 0xFF000000;
  return ContrastRatio(White, back) >= Readable ? White : Black;
}

TAlphaColor SecondsLeftColor(int64_t sec) {
  return sec > 120 ? 0xFFA9A9A9 : sec > 60 ? 0xFF000000 : sec <= 10 ? 0xFFFF0000 : 0xFFFFA500;
}

void DrawPanelBody(QPainter& p, const QString& epicenterName, QPointF epicenter, const QString& depthLine,
                   TAlphaColor infoColor, const QString& source) {
  p.setFont(PanelFont(10));
  for (const auto& [box, caption] : {std::pair{QRect(4, 24, 74, 48), QStringLiteral("予想震度")},
                                     std::pair{QRect(82, 24, 74, 48), QStringLiteral("マグニチュード")}}) {
    p.setOpacity(0.4);
    p.fillRect(box, Qt::white);
    p.setOpacity(1);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, caption);
  }
  const QRect info(4, 76, 152, 48);
  p.setPen(Color(infoColor));
  // The source of the report on the right of the epicentre's line, which gives way to it.
  int sourceWidth = 0;
  if (!source.isEmpty()) {
    p.setFont(PanelFont(9));
    sourceWidth = p.fontMetrics().horizontalAdvance(source) + 4;
    p.drawText(info, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, source);
  }
  p.setFont(PanelFont(11));
  p.drawText(info, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             p.fontMetrics().elidedText(QStringLiteral("震央 ▸ ") + epicenterName, Qt::ElideRight,
                                        info.width() - sourceWidth));
  p.drawText(info, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QStringLiteral("震源 ▸ ") + QString::asprintf("%3.1f", epicenter.x()) + QStringLiteral("E　") +
                 QString::asprintf("%2.1f", epicenter.y()) + QStringLiteral("N　"));
  p.drawText(info, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, QStringLiteral("深さ ▸ ") + depthLine);
}

void DrawSecondsLeft(QPainter& p, int64_t sec, TAlphaColor textColor) {
  p.setPen(Color(textColor));
  if (sec == 0) {
    p.setFont(PanelFont(12));
    p.drawText(QRect(4, 128, 152, 24), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("S波 到達"));
    return;
  }
  p.setFont(PanelFont(11));
  p.drawText(QRect(20, 128, 136, 24), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
             QStringLiteral("あと　　　　　　　秒"));
  p.setPen(Color(SecondsLeftColor(sec)));
  p.setFont(PanelFont(24, true));
  p.drawText(QRect(4, 128, 152, 28), Qt::AlignCenter | Qt::TextSingleLine, QString::number(sec));
}

const std::vector<QImage>& PanelGlyphs(double scale) {
  // Per thread, as the fonts are: the live panel and the replayed one are drawn on different threads.
  thread_local std::map<double, std::vector<QImage>> sets;
  auto [it, added] = sets.try_emplace(scale);
  if (added) {
    // GlyphsFor relies on this order: 0 to 9 are the digits, 10 to 19 the digits with a point
    // before them, 20 and 21 minus and plus, 22 and 23 weak and strong.
    std::vector<QImage>& g = it->second;
    g.reserve(PanelGlyphCount);
    for (int d = 0; d <= 9; ++d) g.push_back(Glyph(scale, QString::number(d), 36, Qt::AlignCenter));
    for (int d = 0; d <= 9; ++d)
      g.push_back(Glyph(scale, QString::number(d), 24, Qt::AlignHCenter | Qt::AlignBottom, true));
    g.push_back(Glyph(scale, QStringLiteral("−"), 28, Qt::AlignCenter));
    g.push_back(Glyph(scale, QStringLiteral("+"), 28, Qt::AlignCenter));
    g.push_back(Glyph(scale, QStringLiteral("弱"), 22, Qt::AlignHCenter | Qt::AlignBottom));
    g.push_back(Glyph(scale, QStringLiteral("強"), 22, Qt::AlignHCenter | Qt::AlignBottom));
  }
  return it->second;
}

// Picks the images for a value as indices into PanelGlyphs. The caps keep a single digit before
// the point: a magnitude of 10 becomes 9.9, where "10.0" would break the positions read below.
std::vector<int> GlyphsFor(TImageFontKind kind, float value) {
  const float top = kind == ifMagnitude ? 9.9f : (kind == ifLPE || kind == ifLPEInteger) ? 4.9f : 7.9f;
  value = std::min(value, top);
  // Written as a negation so that NaN also gives a plain 0.
  if (!(value > 0)) return {0};
  switch (kind) {
    case ifMagnitude:
    case ifShindo:
    case ifLPE: {
      // The text has the form "5.3"; characters 0 and 2 give the digit 5 and image 10 + 3 = 13,
      // the 3 with its point.
      const QString text = QString::number(value, 'f', 1);
      return {text.at(0).digitValue(), 10 + text.at(2).digitValue()};
    }
    case ifShindoSign:
    case ifShindoStrength: {
      const auto [digit, mark] = ShindoClass(value);
      if (mark == 0) return {digit};
      // A value of 5.2 is 5 strong: image 21 (plus) or 23 (強) follows the 5. A value of 4.7 is 5
      // weak and takes 20 or 22.
      const int base = kind == ifShindoSign ? 20 : 22;
      return {digit, base + (mark > 0 ? 1 : 0)};
    }
    case ifLPEInteger:
      return {value >= 4.5f ? 4 : RoundEven(value)};
  }
  return {0};
}

// Colours and places the digits straight into the pixels of panel, which must be 32-bit ARGB. The
// value chooses the colour from the settings and the images through GlyphsFor; rect only gives the
// upper left corner, since the images are not scaled to it.
void SetImageFont(QImage& panel, QRect rect, TImageFontKind kind, float value, const TEEWSettings& settings) {
  try {
    const float top = kind == ifMagnitude ? 9.9f : (kind == ifLPE || kind == ifLPEInteger) ? 4.9f : 7.9f;
    const float v = std::min(value, top);
    TAlphaColor color;
    if (kind == ifMagnitude)
      color = settings.MagnitudeColors[std::clamp(RoundEven(v), 0, 7)];
    else if (kind == ifLPE || kind == ifLPEInteger)
      color = settings.LPEShindoColors[std::clamp(RoundEven(v), 0, 4)];
    else if (kind == ifShindo)
      color = settings.ShindoColors[std::clamp(RoundEven(v), 0, 7)];
    else
      color = settings.ShindoColors[std::clamp(ShindoClass(v).first, 0, 7)];
    const std::vector<int> glyphs = GlyphsFor(kind, value);
    // Blended pixel by pixel at the panel's own scale: glyphs drawn at that scale, placed at the
    // device pixels of their frame-pixel position.
    const double scale = panel.devicePixelRatio();
    const std::vector<QImage>& images = PanelGlyphs(scale);
    auto device = [scale](int frame) { return int(std::lround(frame * scale)); };
    const int cr = qRed(color), cg = qGreen(color), cb = qBlue(color);
    for (size_t i = 0; i < glyphs.size(); ++i) {
      // At scale 1.5 and a left edge of 4, the first of a pair lands at device column lround(15 *
      // 1.5) = 23.
      const int left = device(rect.left() + (glyphs.size() == 1 ? 24 : i == 0 ? 11 : 37));
      const int top = device(rect.top());
      const QImage& glyph = images.at(size_t(glyphs[i]));
      for (int y = 0; y < glyph.height(); ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= panel.height()) continue;
        const auto* src = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(panel.scanLine(ty));
        for (int x = 0; x < glyph.width(); ++x) {
          const int tx = left + x;
          const int c = qRed(src[x]);
          if (c <= 0 || tx < 0 || tx >= panel.width()) continue;
          const QRgb t = dst[tx];
          // Weighted mean of old pixel and colour. Dividing by 256 costs a little: full coverage
          // of 255 turns a part of 255 into 254. The panel's alpha is kept, so text does not make
          // the translucent ground opaque.
          dst[tx] = qRgba((qRed(t) * (255 - c) + cr * c) / 256, (qGreen(t) * (255 - c) + cg * c) / 256,
                          (qBlue(t) * (255 - c) + cb * c) / 256, qAlpha(t));
        }
      }
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("SetImageFont"), ExceptionText(std::current_exception()));
  }
}

// Only whole numbers are read: "10km" gives 10, while an empty text, a wording without a number or
// "10.5km" gives 0.
int DepthKm(const QString& depth) {
  QString text = depth;
  text.remove(QStringLiteral("km"), Qt::CaseInsensitive);
  bool ok = false;
  const int km = text.trimmed().toInt(&ok);
  return ok ? km : 0;
}

TEqEach::TEqEach(const TSojihyo& table, TEEWSettingsPtr settings, TVoiceQueue* voice)
    : FCreateTime(CorrectedNow()),
      FSojihyoList(table),
      FSettings(settings ? std::move(settings) : std::make_shared<const TEEWSettings>()),
      FVoice(voice) {}

void TEqEach::AddReport(PEEWRec rec, const TEEWSettings& settings) {
  if (!rec) return;
  try {
    const TEEWRec& r = *rec;
    // The list takes over the pointer below while the record stays where it is on the heap, so
    // FLastRec and r remain valid after the move.
    FLastRec = rec.get();
    FEqID = r.ReportID;
    FOccurTime = r.OccurTime;
    FLastReportNo = r.ReportNo;
    FEpicenter = r.Epicenter;
    FDepth = DepthKm(r.Depth);
    FMagnitude = r.Magunitude;
    FEEWList.push_back(std::move(rec));
    FLastUpdateTime = CorrectedNow();
    FIsTraining = r.IsTraining;
    // A cancellation stored as a newer report cancels as one that repeats the number does.
    if (r.IsCancel) FIsCancel = true;
    Guarded("TEqEach.GetShindo", [&] { FShindo = GetShindo(FEpicenter, FMagnitude, FDepth); });
    Guarded("TEqEach.LocationToSec", [&] {
      // Reset first, so that a failure on the way leaves -1 and not the seconds of the previous
      // report.
      FPWaveSec = FSWaveSec = FDistance = -1;
      FDistance = float(EpicentralDistance(FEpicenter, UserLocation().Point));
      EEWLocationToSec(FSojihyoList, FEpicenter, FOccurTime, FDepth, FPWaveSec, FSWaveSec, FPWaveReached,
                       FSWaveReached);
    });
    // Comes last because it reads the intensity, distance and S wave time worked out by the two
    // steps before.
    Guarded("TEqEach.CheckNotication", [&] { CheckNotification(r, settings); });
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEqEach.AddReport"), ExceptionText(std::current_exception()));
  }
}

// Chooses a notice level for the report and queues it for the voice. The first test that holds
// wins, so a cancellation outranks a warning, and a warning outranks the thresholds for local
// intensity, maximum intensity and magnitude.
void TEqEach::CheckNotification(const TEEWRec& rec, const TEEWSettings& settings) {
  TNotifyLevel level = nlOthersm;
  if (rec.IsCancel)
    level = nlCancel;
  else if (rec.IsAlert)
    level = nlAlertInOtherArea;
  else if (FShindo >= settings.Values[nlEstShindo - 1])
    level = nlEstShindo;
  else if (TextToShindo(rec.MaxShindo) >= settings.Values[nlMaxShindo - 1])
    level = nlMaxShindo;
  else if (rec.Magunitude >= settings.Values[nlMagnitude - 1])
    level = nlMagnitude;
  const int index = int(level) - 1;  // -1 for a cancellation: no list, no volume, no audio switch
  // FSound stays set once a report has reached a level with audio on: later reports are then
  // voiced even at levels with audio off. A cancellation cannot set it, so it is spoken only for
  // an earthquake that had reached such a level before.
  if (!FSound) FSound = index >= 0 && settings.Audio[size_t(index)];
  if (!FSound || !FVoice) return;
  auto info = std::make_unique<TNotifyInfo>(level);
  info->EqID = rec.ReportID;
  info->StrList = index >= 0 ? settings.Lists[size_t(index)] : QString();
  info->CalcResult = FDistance > SojihyoMaxDistance ? crDistanceNG : FDepth < 151 ? crOK : crDepthNG;
  info->AlertAreaCode = 0;
  info->ReportNo = rec.ReportNo;
  info->EpicenterCode = rec.EpicenterCoder;
  info->EstShindo = FShindo;
  info->Magnitude = rec.Magunitude;
  info->Depth = FDepth;
  info->MaxShindo = rec.MaxShindo;
  info->ReachTime = FSWaveReached;
  info->Volume = index >= 0 ? settings.Volumes[size_t(index)] : 0.0f;
  FVoice->Push(std::move(info));
}

// The first condition that holds decides, so the order carries the rules: age since creation beats
// the S wave, and the S wave beats the time since the last update. Once the S wave no longer holds
// it, with the default spans a report that is not final turns inactive after 60 s and is due for
// deletion after 480 s; a final one turns esFinal after 30 s.
void TEqEach::CheckState(const TEEWSettings& s) {
  try {
    const TDateTime now = CorrectedNow();
    auto after = [](TDateTime t, int sec) { return t + std::chrono::seconds(sec); };
    if (!FLastRec) {
      FEqState = esNone;
    } else if (now - FCreateTime > std::chrono::seconds(MaxAgeSec)) {
      FEqState = esWaitForDelete;
    } else if (!FIsCancel && FShindo > 0 && !FSWaveReached.IsZero() && now < after(FSWaveReached, s.AfterSWaveReached)) {
      // A cancelled earthquake no longer holds the warning for the S wave's sake.
      FEqState = esActive;
    } else if (now >= after(FLastUpdateTime, s.AfterLastUpdate)) {
      FEqState = esWaitForDelete;
    } else if (!FLastRec->IsFinal && !FIsCancel) {
      FEqState = now >= after(FLastUpdateTime, s.AfterEachReport) ? esInactive : esActive;
    } else if (now >= after(FLastUpdateTime, s.AfterLastReport)) {
      // A cancellation ends like a final report: it stays as it is until AfterLastReport.
      FEqState = esFinal;
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEqEach.CheckState"), ExceptionText(std::current_exception()));
  }
}

void TEqEach::DoCancel() {
  FIsCancel = true;
  if (FEqState == esActive) FEqState = esFinal;
}

void TEqEach::DoFinal() {
  if (FEEWList.empty() || FEEWList.back()->IsFinal) return;
  // back() is the record FLastRec points to, so CheckState and the title see the change.
  // FLastUpdateTime is left alone: AfterLastReport counts from the last report.
  FEEWList.back()->IsFinal = true;
  FDrawnLastReport = 0;  // the title says so at the next drawing
}

void TEqEach::UpdatePanel2(QImage& panel, bool force) {
  try {
    const double scale = FrameScale.load();
    if (panel.size() != ScaledSize(PanelSize, scale) || panel.devicePixelRatio() != scale ||
        panel.format() != QImage::Format_ARGB32) {
      panel = ScaledImage(PanelSize, scale, QImage::Format_ARGB32);
      panel.fill(Qt::transparent);
      force = true;
    }
    // Even force draws no upper part for a report number below 1, and a repeated or lower number
    // is drawn again only with force.
    if (FLastReportNo > 0 && (FLastReportNo > FDrawnLastReport || force)) {
      FDrawnLastReport = FLastReportNo;
      DrawPanelTop(panel);
    }
    DrawTimeBox(panel);
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEqEach.UpdatePanel2"), ExceptionText(std::current_exception()));
  }
}

// Needs a stored report, as FLastRec is dereferenced. The fill covers the time box too, so
// DrawTimeBox has to run afterwards.
void TEqEach::DrawPanelTop(QImage& panel) {
  const TEEWSettings& s = *FSettings;
  const TEEWRec& r = *FLastRec;
  const bool grey = FIsCancel || FIsTraining;
  panel.fill(Color(grey ? s.TrainingBackColor : s.NormalBackColor));
  {
    // The painter's block closes before SetImageFont writes to the same pixels directly.
    QPainter p(&panel);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TAlphaColor titleBack = grey ? s.CancelTitleBackColor : r.IsAlert ? s.AlertTitleBackColor : s.NormalTitleBackColor;
    p.fillRect(QRect(0, 0, 160, 20), Color(titleBack));
    const QString alert = r.IsAlert ? QStringLiteral("警報") : QStringLiteral("予報");
    QString title = FIsTraining ? QStringLiteral("訓練") : QStringLiteral("緊急地震速報");
    if (FIsCancel)
      title += QStringLiteral("［キャンセル］");
    else if (r.IsFinal)
      title += QStringLiteral("［最終報］ ") + alert;
    else
      title += QStringLiteral("［第%1報］ ").arg(r.ReportNo) + alert;
    p.setPen(Color(TitleTextColor(s.TitleFontColor, titleBack)));
    p.setFont(PanelFont(11));
    p.drawText(QRect(0, 0, 160, 20), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, title);

    DrawPanelBody(p, r.EpicenterName, r.Epicenter, r.Depth + QStringLiteral("　最大 ▸ ") + r.MaxShindo, s.InfoFontColor,
                  r.Source);
  }
  // ShindoType is an offset from ifShindo, so the three intensity kinds must follow one another in
  // the enumeration; the clamp keeps a bad setting within them.
  const TImageFontKind shindoKind = TImageFontKind(ifShindo + std::clamp(s.ShindoType, 0, 2));
  SetImageFont(panel, QRect(4, 24, 74, 32), shindoKind, FShindo, s);
  SetImageFont(panel, QRect(82, 24, 74, 32), ifMagnitude, r.Magunitude, s);
}

void TEqEach::DrawTimeBox(QImage& panel) {
  const TEEWSettings& s = *FSettings;
  QPainter p(&panel);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRect box(4, 128, 152, 24);
  // Replaces the old pixels including their alpha. Blended over, a translucent background colour
  // would let the previous number show through.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(box, Color(s.TimeBackColor));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!FSWaveReached.IsZero()) {
    const int64_t ms = (FSWaveReached - CorrectedNow()).count();
    // Whole seconds, cut: 12,999 ms shows 12, and 999 ms already shows the arrival.
    DrawSecondsLeft(p, ms > 0 ? ms / 1000 : 0, s.NormalTimeFontColor);
  } else {
    p.setPen(Color(s.NGTimeFontColor));
    p.setFont(PanelFont(12));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
               FDepth < 151 ? QStringLiteral("震源から2000km以上") : QStringLiteral("震源が150km以深"));
  }
}

QPoint TEqEach::LayerPos(QPointF lonLat, const TCircleView& view) {
  const QPoint m = LonLatToMapPos(lonLat);
  const double f = view.MapZoom / 2.0;
  return QPoint(int(std::lround((m.x() - view.MapRect.left()) * f)), int(std::lround((m.y() - view.MapRect.top()) * f)));
}

void TEqEach::DrawCircle(QImage& layer, const TCircleView& view) {
  if (!FLastRec || FIsCancel) return;
  try {
    const TEEWSettings& s = *FSettings;
    const QPoint centre = LayerPos(FEpicenter, view);
    const double t = double((CorrectedNow() - FOccurTime).count()) / 1000;
    // Outside the span the fronts are not drawn at all, rather than frozen at their last radius.
    FPWaveDistance = FSWaveDistance = 0;
    // Both limits are excluded. With the radii left at 0 DrawWaveFront draws nothing, and only the
    // epicentre mark appears.
    if (t > CircleFromSec && t < CircleUntilSec) {
      Guarded("TEqEach.SecToDistance",
              [&] { EEWSecToDistance(FSojihyoList, float(t), FDepth, FPWaveDistance, FSWaveDistance); });
    }
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    if (s.PWaveVisible) DrawWaveFront(painter, FEpicenter, FPWaveDistance, view, s.PWaveColor, s.PWaveBlend);
    if (s.SWaveVisible) DrawWaveFront(painter, FEpicenter, FSWaveDistance, view, s.SWaveColor, s.SWaveBlend);
    painter.drawImage(QRect(centre.x() - 8, centre.y() - 8, 16, 16), EpicenterMark());
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEqEach.DrawPSCircles"), ExceptionText(std::current_exception()));
  }
}

void DrawWaveFront(QPainter& painter, QPointF epicentre, float radiusKm, const TCircleView& view, TAlphaColor color,
                   int blend) {
  // Negated so that NaN is refused along with 0, negative and too large radii.
  if (!(radiusKm > 0 && radiusKm <= TEqEach::CircleMaxKm)) return;
  const QPoint centre = TEqEach::LayerPos(epicentre, view);
  const double rx = std::abs(TEqEach::LayerPos(Vincenty(epicentre, 270, radiusKm), view).x() - centre.x());
  const double rn = std::abs(TEqEach::LayerPos(Vincenty(epicentre, 360, radiusKm), view).y() - centre.y());
  const double rs = std::abs(TEqEach::LayerPos(Vincenty(epicentre, 180, radiusKm), view).y() - centre.y());
  const QPointF c(centre);
  // Mercator stretches the north more than the south: two half ellipses, one outline.
  const QRectF north(c.x() - rx, c.y() - rn, 2 * rx, 2 * rn);
  const QRectF south(c.x() - rx, c.y() - rs, 2 * rx, 2 * rs);
  QPainterPath front;
  // Qt counts angles anticlockwise from the right: the upper half runs from right to left, the
  // lower one back to the start. Both have the width 2 * rx, so the halves meet.
  front.arcMoveTo(north, 0);
  front.arcTo(north, 0, 180);
  front.arcTo(south, 180, 180);
  if (blend > 0) {
    // The fill needs no smoothing: the stroke covers its edge.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A blend of 32 gives an opacity of about 0.13. It goes back to 1 before the stroke, or the
    // outline would be as faint.
    painter.setOpacity(std::clamp(blend, 0, 255) / 255.0);
    painter.fillPath(front, Color(color));
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing, true);
  }
  painter.strokePath(front, QPen(Color(color), 1.5));
}

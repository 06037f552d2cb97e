/*
 * Answers requests for the volcano camera list, a camera's page and its pictures. Nothing is
 * stored: pages follow from the camera table and the time asked for, and a picture is drawn afresh
 * from its camera number and stamp, so the same address gives the same picture again. The page and
 * the picture check both use NewestStamp, which keeps the listed stamps in step with those that
 * are served.
 */
#include "sim/sim_volcano.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QUrlQuery>
#include <cmath>

#include "common/date_parse.h"
#include "sim/sim_levels.h"

// Region indexes RegionLabels. Number and folder must be unique, since pages are found by the one
// and pictures by the other, and a folder may hold only letters, digits and underscores to match
// the picture path. Name goes into the pages unescaped, so it may carry markup, as one entry does.
const std::vector<TSimVolcanoCamera>& SimVolcanoCameras() {
  static const std::vector<TSimVolcanoCamera> cameras = {
      {11201, 0, "十勝岳 望岳台", "112_sim01"},
      {11501, 0, "樽前山 別々川", "115_sim01"},
      {21201, 1, "蔵王山 刈田岳", "212_sim01"},
      {30601, 2, "浅間山 鬼押", "306_sim01"},
      {31401, 2, "富士山 河口湖", "314_sim01"},
      {31701, 3, "伊豆大島 三原山", "317_sim01"},
      {50301, 4, "阿蘇山 <ruby><rb>草千里</rb><rt>くさせんり</rt></ruby>", "503_sim01"},
      {50601, 4, "桜島 牛根", "506_sim01"},
  };
  return cameras;
}

namespace {

const char* const RegionLabels[] = {"北海道", "東北地方", "関東・中部地方", "伊豆・小笠原諸島", "九州地方"};

// Rounds down to the two-minute grid, then goes back one more step. At 250000 ms the grid point is
// 240000 and the result 120000, so the newest picture is between two and just under four minutes
// old.
TDateTime NewestStamp(TDateTime t) {
  const int64_t step = int64_t(SimVolcanoIntervalSec) * 1000;
  return TDateTime::FromMs((t.Ms() / step) * step - step);  // a picture appears a while after it is taken
}

const TSimVolcanoCamera* CameraByNo(int volNo) {
  for (const auto& c : SimVolcanoCameras())
    if (c.VolNo == volNo) return &c;
  return nullptr;
}

TSimVolcanoAnswer Html(const QByteArray& body) { return {200, "text/html; charset=utf-8", body}; }

// Digits, "/" and ":" drawn as segments, 10 x 18 pixels a character.
void DrawStamp(QPainter& p, QPointF at, const QString& text) {
  // Segments a (top), b, c (right), d (bottom), e, f (left), g (middle) of 0-9.
  static const uint8_t digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  constexpr double W = 8, Hh = 8;
  for (const QChar c : text) {
    const double x = at.x(), y = at.y();
    if (c.isDigit()) {
      const uint8_t s = digits[c.digitValue()];
      // The order of these lines must match the bits of the digit table: bit i of the byte
      // switches on line i.
      const QLineF seg[7] = {{x, y, x + W, y},           {x + W, y, x + W, y + Hh},         {x + W, y + Hh, x + W, y + 2 * Hh},
                             {x, y + 2 * Hh, x + W, y + 2 * Hh}, {x, y + Hh, x, y + 2 * Hh}, {x, y, x, y + Hh},
                             {x, y + Hh, x + W, y + Hh}};
      for (int i = 0; i < 7; ++i)
        if (s & (1 << i)) p.drawLine(seg[i]);
    } else if (c == QLatin1Char('/')) {
      p.drawLine(QLineF(x + W, y, x, y + 2 * Hh));
    } else if (c == QLatin1Char(':')) {
      p.drawPoint(QPointF(x + W / 2, y + Hh / 2));
      p.drawPoint(QPointF(x + W / 2, y + 1.5 * Hh));
    }
    // Moves on for characters that draw nothing too, so a space leaves a gap. The 19 characters of
    // a stamp take 19 * 13 = 247 pixels, well inside the picture's 640.
    at.rx() += W + 5;
  }
}

}  // namespace

QByteArray SimVolcanoListPage() {
  QByteArray page =
      "<!DOCTYPE html>\n<html lang='ja'><head><meta charset='utf-8'><title>監視カメラ画像</title></head>\n"
      "<body><div id='main_content'><h1>監視カメラ画像</h1>\n";
  // The 5 is the number of RegionLabels and must change with it. A camera with a region outside 0
  // to 4 would drop out of the list, though its own page would still answer.
  for (int region = 0; region < 5; ++region) {
    page += "<input type='checkbox' id='REGION" + QByteArray::number(region + 1) + "'><label for='REGION" +
            QByteArray::number(region + 1) + "'>" + RegionLabels[region] + "</label>\n<ul>\n";
    for (const auto& c : SimVolcanoCameras())
      if (c.Region == region)
        page += "<li><a href='./volcam.php?VC=" + QByteArray::number(c.VolNo) + "'>" + c.Name + "</a></li>\n";
    page += "</ul>\n";
  }
  page += "</div></body></html>\n";
  return page;
}

QByteArray SimVolcanoCameraPage(const TSimVolcanoCamera& camera, TDateTime t) {
  QByteArray page = "<!DOCTYPE html>\n<html lang='ja'><head><meta charset='utf-8'></head><body>\n<h1>監視カメラ画像（" +
                    QByteArray(camera.Name) + "）</h1>\n<script>\nvar file_array = new Array();\n";
  // Counts back from the newest picture; twenty entries two minutes apart reach 38 minutes behind
  // it.
  TDateTime stamp = NewestStamp(t);
  for (int i = 0; i < SimVolcanoListed; ++i) {
    page += "file_array[" + QByteArray::number(i) + "] = \"../camera/" + camera.Folder + "/" +
            stamp.ToString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + ".jpg\";\n";
    stamp = stamp - std::chrono::seconds(SimVolcanoIntervalSec);
  }
  page += "</script>\n</body></html>\n";
  return page;
}

QImage SimVolcanoPicture(const TSimVolcanoCamera& camera, TDateTime stamp) {
  constexpr int W = 640, H = 480;
  QImage image(W, H, QImage::Format_RGB32);
  // The seed depends on the camera alone, so the summit and ridge keep their place from picture to
  // picture while the plume and noise change.
  const uint64_t seed = SimHash(uint64_t(camera.VolNo));
  const int hour = stamp.Decode().hour;
  const bool night = hour < 6 || hour >= 18;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Sky: a hazy gradient.
  QLinearGradient sky(0, 0, 0, H);
  sky.setColorAt(0, night ? QColor(40, 44, 60) : QColor(140, 150, 165));
  sky.setColorAt(1, night ? QColor(60, 60, 70) : QColor(160, 158, 150));
  p.fillRect(image.rect(), sky);
  // The mountain: a ridge from sums of sines, the summit off the middle.
  const double summitX = W * (0.4 + 0.2 * double(seed % 100) / 100.0);
  QPainterPath ridge;
  ridge.moveTo(0, H);
  for (int x = 0; x <= W; x += 4) {
    // Distance from the summit as a share of the width. Since y grows downward, the ridge falls
    // away on both sides: about 168 at the summit, and 384 where d is 0.5, give or take the two
    // waves of at most 15 together.
    const double d = std::abs(x - summitX) / W;
    const double y = H * (0.35 + 0.9 * d) + 10 * std::sin(x * 0.031 + double(seed % 7)) + 5 * std::sin(x * 0.11);
    ridge.lineTo(x, std::min(double(H), y));
  }
  ridge.lineTo(W, H);
  ridge.closeSubpath();
  p.fillPath(ridge, night ? QColor(50, 48, 52) : QColor(72, 68, 62));
  // The plume: puffs that rise and lean with the wind, a little different each picture.
  const int64_t frame = stamp.Ms() / (int64_t(SimVolcanoIntervalSec) * 1000);
  // The frame number grows by one per picture, so the lean shifts gradually between neighbours. It
  // stays between 0.1 and 0.9, which keeps the plume drifting to the right.
  const double lean = 0.5 + 0.4 * std::sin(double(frame) * 0.3 + double(seed % 11));
  // Puffs grow and fade as they rise: the first has radius 10 and opacity 150 at the summit, the
  // last radius 55.5 and opacity 46, centred 182 pixels higher and so just above the picture's top
  // edge.
  for (int i = 0; i < 14; ++i) {
    const double rise = i * 14.0;
    const double cx = summitX + lean * rise * 1.2 + 6 * std::sin(double(frame + i) * 0.9);
    const double cy = H * 0.35 - rise;
    const double r = 10 + i * 3.5;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(175, 172, 168, 150 - i * 8));
    p.drawEllipse(QPointF(cx, cy), r, r * 0.8);
  }
  // The camera's stamp, as cameras print it (segment digits: the simulator has no fonts).
  p.setPen(QPen(QColor(235, 235, 235), 2));
  DrawStamp(p, QPointF(12, H - 30), stamp.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
  // The painter must let go of the image before its pixels are written directly below.
  p.end();
  // Noise, then the haze: every level pressed into the middle of the range.
  uint64_t n = seed ^ uint64_t(stamp.Ms());
  for (int y = 0; y < H; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < W; ++x) {
      // n carries over from pixel to pixel and row to row, so rows do not repeat the same noise.
      n = SimHash(n + uint64_t(x));
      const int noise = int(n % 13) - 6;
      // Squeezes 0 to 255 into about 60 to 160: black becomes 60, white 160. The noise of -6 to 6
      // is added before the squeeze, so it shrinks to about 2 levels. The printed stamp is dulled
      // along with the rest.
      auto haze = [&](int v) { return std::clamp(60 + (v + noise) * 100 / 255, 0, 255); };
      const QRgb c = line[x];
      line[x] = qRgb(haze(qRed(c)), haze(qGreen(c)), haze(qBlue(c)));
    }
  }
  return image;
}

// Returns nothing for a foreign path, so the caller can try other services; a known path with a
// bad camera or stamp gets a 404 instead. A VC that is not a number reads as 0, which no camera
// has.
std::optional<TSimVolcanoAnswer> SimVolcanoAnswer(const QString& path, const QString& query, TDateTime t) {
  if (path == QLatin1String("/volcam/volcam.php")) {
    const QString vc = QUrlQuery(query).queryItemValue(QStringLiteral("VC"));
    if (vc.isEmpty()) return Html(SimVolcanoListPage());
    const TSimVolcanoCamera* camera = CameraByNo(vc.toInt());
    if (!camera) return TSimVolcanoAnswer{404, "text/html", "<html><body>not found</body></html>"};
    return Html(SimVolcanoCameraPage(*camera, t));
  }
  static const QRegularExpression pictureRe(QStringLiteral(R"(^/volcam/camera/([0-9A-Za-z_]+)/(\d{14})\.jpg$)"));
  const auto m = pictureRe.match(path);
  if (!m.hasMatch()) return std::nullopt;
  // The stamp must lie on the grid and be no newer than NewestStamp. At 250000 ms, 120000 is
  // served, 130000 is off the grid and 240000 is too early to show. Pictures older than the twenty
  // listed are still drawn on request.
  const TDateTime stamp = StrToDateTimeEx(m.captured(2));
  const TSimVolcanoCamera* camera = nullptr;
  for (const auto& c : SimVolcanoCameras())
    if (m.captured(1) == QLatin1String(c.Folder)) camera = &c;
  // Only pictures already taken, on the two-minute grid.
  if (!camera || stamp.IsZero() || stamp > NewestStamp(t) || stamp.Ms() % (int64_t(SimVolcanoIntervalSec) * 1000) != 0)
    return TSimVolcanoAnswer{404, "text/html", "<html><body>not found</body></html>"};
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  SimVolcanoPicture(*camera, stamp).save(&buffer, "JPG", 80);
  return TSimVolcanoAnswer{200, "image/jpeg", jpeg};
}

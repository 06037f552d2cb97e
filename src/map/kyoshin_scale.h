#pragma once
// The colour-scale legend (132 x 40 frame pixels, drawn at FrameScale) with the ticks, title and
// credit mark of the image kind on display. Runs on the GUI thread; the finished legend is
// published in LegendBitmap.

#include <QImage>
#include <QString>
#include <QStringList>

#include "common/records.h"

class TKyoshinScale {
 public:
  static constexpr int Width = 132;
  static constexpr int Height = 40;

  TKyoshinScale();

  // Legend group of an image kind: 0 acceleration, 1 intensity, 2 velocity, 3 displacement,
  // 4 response, 5 long-period.
  static int LegendGroup(TKyoshinIndex kyoshinIndex);
  static QString GroupTitle(int group);
  static QStringList GroupTicks(int group);

  // Redraws the legend for an image kind and publishes it: lines in Ctrls.ScaleBlack on a light
  // map, Ctrls.ScaleWhite on a dark one (by the current MapTextColor).
  void SetFormat(TKyoshinIndex kyoshinIndex);
  // Redraws the legend of the kind last set, after the map's colours or the settings changed.
  void Redraw() { SetFormat(FShownIndex); }

  const QImage& Bitmap() const { return FBitmap; }
  int Orientation() const { return FOrientation; }
  int KyoshinIndex() const { return FKyoshinIndex; }

 private:
  void Draw(TAlphaColor lineColor, bool whiteLogo);

  QImage FBitmap;
  int FOrientation = 0;
  int FKyoshinIndex = 0;
  TKyoshinIndex FShownIndex = acmap_s;
};

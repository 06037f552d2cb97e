#pragma once
// Readers shared by the table tests: the mask bit streams and the base-map template.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <vector>

#include "common/records.h"
#include "geo/tables.h"
#include "monitor/kyoshin_layer.h"

namespace tablecheck {

// Area index (0..50) of every base-map pixel, -1 outside Japan, painted through the renderer's own
// mask reader and veil painter one area at a time. `overlaps` counts pixels painted twice.
inline std::vector<int> OwnerRaster(const std::vector<TMaskEntry>& masks, int* overlaps = nullptr)
{
    std::vector<int> owner(960 * 970, -1);
    int twice = 0;
    QImage veil(960, 970, QImage::Format_ARGB32);
    for (int i = 0; i < int(masks.size()) && i < PrefAreaCount; ++i) {
        veil.fill(0);
        TPrefRecForMask rec(pmtNormal);
        rec.PrefRecSub[size_t(i)].Enabled = true;
        if (!ApplyMasks(veil, masks, rec, 0xFFFFFFFFu))
            continue;
        for (int y = 0; y < 970; ++y) {
            const auto* line = reinterpret_cast<const quint32*>(veil.constScanLine(y));
            for (int x = 0; x < 960; ++x)
                if (line[x]) {
                    int& o = owner[size_t(y) * 960 + x];
                    twice += o != -1;
                    o = i;
                }
        }
    }
    if (overlaps)
        *overlaps = twice;
    return owner;
}

inline int OwnerAt(const std::vector<int>& owner, QPoint p)
{
    return QRect(0, 0, 960, 970).contains(p) ? owner[size_t(p.y()) * 960 + p.x()] : -1;
}

// Class of a template pixel by which channels are non-zero.
enum class PixelClass { None, Sea, Japan, Foreign, Border, Invalid };

inline PixelClass ClassOf(QRgb c)
{
    int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (!r && !g && !b)
        return PixelClass::None;
    if (b && !r && !g)
        return PixelClass::Sea;
    if (g && !r && !b)
        return PixelClass::Japan;
    if (r && !g && !b)
        return PixelClass::Foreign;
    if (r == 255 && g && !b)
        return PixelClass::Border;
    return PixelClass::Invalid;
}

}  // namespace tablecheck

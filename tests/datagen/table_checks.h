#pragma once
// Readers shared by the table tests: the mask bit streams and the base-map template.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <vector>

#include "common/tables.h"

namespace tablecheck {

struct Mask {
    int index = -1;
    QRect rect;  // inclusive right/bottom as written in the table
    std::vector<quint32> words;
    bool ok = false;  // the line had the right shape and word count

    bool Has(QPoint p) const
    {
        if (!rect.contains(p))
            return false;
        size_t bit = size_t(p.y() - rect.top()) * size_t(rect.width()) + size_t(p.x() - rect.left());
        return (words[bit / 32] >> (bit % 32)) & 1u;
    }
};

inline Mask ParseMaskLine(const QString& line)
{
    Mask m;
    QStringList f = line.split(',');
    if (f.size() != 6)
        return m;
    m.index = f[0].toInt();
    int l = f[1].toInt(), t = f[2].toInt(), r = f[3].toInt(), b = f[4].toInt();
    m.rect = QRect(QPoint(l, t), QPoint(r, b));
    for (const QString& w : f[5].split(' ', Qt::SkipEmptyParts)) {
        if (!w.startsWith('$') || w.size() != 9)
            return m;
        bool ok = false;
        m.words.push_back(w.mid(1).toUInt(&ok, 16));
        if (!ok)
            return m;
    }
    size_t bits = size_t(m.rect.width()) * size_t(m.rect.height());
    m.ok = m.rect.isValid() && m.words.size() == (bits + 31) / 32;
    return m;
}

inline std::vector<Mask> LoadMasks(const QString& path = QStringLiteral(":/MaskData"))
{
    std::vector<Mask> masks;
    for (const QString& line : ReadTextLines(path))
        masks.push_back(ParseMaskLine(line));
    return masks;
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

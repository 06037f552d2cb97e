// Checks of the committed tables, read the way the program reads them.

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTextCodec>
#include <cmath>

#include "geo/geodesy.h"
#include "geo/map_coords.h"
#include "geo/sojihyo.h"
#include "geo/tables.h"
#include "map/map_pos_data.h"
#include "monitor/kyoshin_layer.h"
#include "support/test_paths.h"
#include "table_checks.h"

using tablecheck::ClassOf;
using tablecheck::PixelClass;

namespace {

// Position in this array is the area index that the other tables use: PrefIndex of a station, the
// row of PrefData and PrefLabel, and the mask number. Hokkaido takes 0 to 3, so Tokyo is 15 and
// Okinawa 49, and Tokyo's islands have their own index, 50. Inserting or reordering a name shifts
// the indices of those after it.
const char* const kMonitorPrefNames[51] = {
    "北海道中部", "北海道南部", "北海道北部", "北海道東部", "青森県", "岩手県", "宮城県", "秋田県", "山形県",
    "福島県", "茨城県", "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
    "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県", "愛知県", "三重県", "滋賀県", "京都府",
    "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県", "岡山県", "広島県", "徳島県", "香川県",
    "愛媛県", "高知県", "山口県", "福岡県", "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県",
    "沖縄県", "東京都島部",
};

// Loads the stations through SetKMList2 and the hand-over pool rather than by parsing here. If
// nothing was handed over the result is empty. Loops over stations check nothing on an empty
// vector, so the count comparison in the first SpotList test is what exposes a failed load.
std::vector<TKyoshinRec> LoadStations()
{
    THandOverList<TKMList> pool;
    SetKMList2(pool, 0, QStringLiteral(":/SpotList"));
    auto list = pool.Pop();
    return list ? list->Items : std::vector<TKyoshinRec>{};
}

// Format_RGB32 gives each pixel full alpha, so ClassOf judges the colour alone. A resource that
// cannot be read yields a null image, which the ASSERT on the 960 x 970 size stops in the tests
// that scan the whole map.
QImage Template()
{
    return QImage(QStringLiteral(":/MapData")).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(SpotListTable, CaptionColumnsAndFieldCounts)
{
    const QStringList lines = ReadTextLines(QStringLiteral(":/SpotList"));
    ASSERT_GT(lines.size(), 2);
    QStringList caption = lines[0].split(',');
    ASSERT_EQ(caption.size(), 19);
    EXPECT_TRUE(caption[0].startsWith("SpotData version 6 (")) << caption[0].toStdString();
    EXPECT_TRUE(caption[0].endsWith(")"));
    // After the version text the caption holds the column numbers 1 to 18, which together make the
    // 19 columns asserted above.
    for (int i = 1; i <= 18; ++i)
        EXPECT_EQ(caption[i], QString::number(i));
    EXPECT_EQ(lines[1], "Enabled,Suspended,DataKind,SpotCode,SpotName,NameAlpha,AreaCode,Prefecture,PrefCode,"
                        "PrefIndex,Latitude,Longitude,Elevation,Depth,X,Y,OffsetX,OffsetY,Trace50");
    int inUse = 0;
    for (int i = 2; i < lines.size(); ++i) {
        QStringList f = lines[i].split(',');
        ASSERT_EQ(f.size(), 19) << lines[i].toStdString();
        EXPECT_TRUE(f[2] == "Knet" || f[2] == "Kiknet");
        // Adds one for a row whose Enabled field is 1 and whose Suspended field begins with 0. The
        // loader has to return exactly these rows, which the comparison after the loop checks.
        inUse += lines[i].startsWith("1,0");
    }
    // Every station with a pixel on the current monitor layout, less the few left out.
    EXPECT_GT(inUse, 1500);
    EXPECT_EQ(int(LoadStations().size()), inUse);
}

TEST(SpotListTable, StationsAreConsistentWithThePrefectureAndAreaTables)
{
    const auto stations = LoadStations();
    const auto prefs = PreparePrefData();
    const auto areas = PrepareAreaList();
    // Must be an ASSERT, because prefs is indexed below with each station's PrefIndex.
    ASSERT_EQ(prefs.size(), 51u);
    QSet<int> areaCodes;
    for (const auto& a : areas)
        areaCodes.insert(a.Code);
    QSet<quint64> pixels;
    for (const auto& s : stations) {
        SCOPED_TRACE(s.Name.toStdString());
        // ScanPoint is a pixel of the 352 x 400 monitor image, so x runs from 0 to 351 and y from
        // 0 to 399. DispPoint, used by the mask test, belongs to the 960 x 970 map instead.
        EXPECT_TRUE(QRect(0, 0, 352, 400).contains(s.ScanPoint));
        ASSERT_GE(s.PrefIndex, 0);
        ASSERT_LE(s.PrefIndex, 50);
        EXPECT_EQ(s.PrefCode, prefs[size_t(s.PrefIndex)].Code);
        EXPECT_TRUE(areaCodes.contains(s.AreaCode));
        EXPECT_FALSE(s.NameAlpha.isEmpty());
        // Packs x into the upper 32 bits and y into the lower 32, so (3, 5) and (5, 3) get
        // different keys. This relies on coordinates that are not negative, as the rectangle check
        // above demands.
        quint64 key = quint64(s.ScanPoint.x()) << 32 | quint64(s.ScanPoint.y());
        EXPECT_FALSE(pixels.contains(key)) << "two stations read the same pixel";
        pixels.insert(key);
    }
}

TEST(SpotListTable, TraceHoldsOneHundredStationsInNeighbouringPairs)
{
    const auto stations = LoadStations();
    // Holds pointers into stations, so that vector must stay alive and unchanged until the end of
    // the test. A null entry means that no station has claimed the position yet.
    std::vector<const TKyoshinRec*> byPosition(100, nullptr);
    for (const auto& s : stations) {
        // 255 marks a station without a trace position. It has to be skipped before the range
        // checks, which accept only 0 to 99.
        if (s.Trace64Index == 255)
            continue;
        ASSERT_GE(s.Trace64Index, 0);
        ASSERT_LT(s.Trace64Index, 100);
        EXPECT_EQ(byPosition[size_t(s.Trace64Index)], nullptr) << "position used twice";
        byPosition[size_t(s.Trace64Index)] = &s;
    }
    QSet<int> prefsCovered, regionsCovered;
    const auto prefs = PreparePrefData();
    // Row r of the chart takes positions 2r and 2r + 1, for instance 14 and 15 for row 7.
    // Asserting both pointers in 50 rows also proves that the 100 positions are filled without a
    // gap.
    for (int row = 0; row < 50; ++row) {
        const TKyoshinRec* a = byPosition[size_t(2 * row)];
        const TKyoshinRec* b = byPosition[size_t(2 * row + 1)];
        ASSERT_TRUE(a && b) << "row " << row;
        // The two stations of a chart row are close to each other.
        EXPECT_LT(GetHubenyDistance(a->GeoPoint, b->GeoPoint), 60.0) << a->Name.toStdString();
        prefsCovered.insert(a->PrefIndex);
        prefsCovered.insert(b->PrefIndex);
        // Only the first station of a pair counts towards the regions, while both count towards
        // the prefecture areas. The 8 expected below matches the Area values 0 to 7 that the
        // PrefData test allows.
        regionsCovered.insert(prefs[size_t(a->PrefIndex)].Area);
    }
    // Spread over the country: every region and most prefecture areas have a trace station.
    EXPECT_EQ(regionsCovered.size(), 8);
    EXPECT_GE(prefsCovered.size(), 30);
}

TEST(SpotListTable, StationsLieInsideTheMaskOfTheirArea)
{
    const auto stations = LoadStations();
    const auto masks = LoadMaskData();
    ASSERT_EQ(masks.size(), 51u);
    // The raster has one entry per map pixel, row by row with 960 to a row, holding the index of
    // the mask that covers it, or a negative number where none does.
    const auto owner = tablecheck::OwnerRaster(masks);
    int inside = 0, near = 0;
    for (const auto& s : stations) {
        if (tablecheck::OwnerAt(owner, s.DispPoint) == s.PrefIndex) {
            ++inside;
            continue;
        }
        // Searches the 5 x 5 pixels around the station, so a station up to two pixels off its
        // area, diagonally too, still counts as near.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (tablecheck::OwnerAt(owner, s.DispPoint + QPoint(dx, dy)) == s.PrefIndex) {
                    ++near;
                    // Setting both counters past their limit leaves the two loops at once. Without
                    // it a station with several matching neighbours would be added to near more
                    // than once, and the sum checked at the end would be too large.
                    dy = dx = 3;
                }
    }
    double share = 100.0 * inside / double(stations.size());
    RecordProperty("InsideOwnMaskPercent", QString::number(share, 'f', 2).toStdString());
    EXPECT_GE(share, 98.0);
    // The others are coastal or offshore stations next to their area.
    EXPECT_GE(inside + near, int(stations.size()) - 10);
}

TEST(PrefDataTable, FiftyOneAreasInTheMonitorPrefOrder)
{
    const auto prefs = PreparePrefData();
    const auto masks = LoadMaskData();
    ASSERT_EQ(prefs.size(), 51u);
    ASSERT_EQ(masks.size(), 51u);
    const auto owner = tablecheck::OwnerRaster(masks);
    EXPECT_EQ(ReadTextLines(QStringLiteral(":/PrefData")).first(), "10,0,北海道中部,43.0620,141.3543");
    for (int i = 0; i < 51; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prefs[size_t(i)].Name, QString::fromUtf8(kMonitorPrefNames[i]));
        EXPECT_GE(prefs[size_t(i)].Area, 0);
        EXPECT_LE(prefs[size_t(i)].Area, 7);
        // The representative point is in its own area (Aomori's office sits on the coastline).
        const QPoint p = prefs[size_t(i)].DispPoint;
        // Accepts the point if one of the 3 x 3 pixels around it belongs to area i. Because the
        // index must match, this also ties the row order of PrefData to the order of the masks.
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                near = near || tablecheck::OwnerAt(owner, p + QPoint(dx, dy)) == i;
        EXPECT_TRUE(near) << prefs[size_t(i)].Name.toStdString();
    }
}

TEST(PrefLabelTable, AnchorsInsideTheirAreaAndLabelsNearby)
{
    const QStringList lines = ReadTextLines(QStringLiteral(":/PrefLabel"));
    const auto owner = tablecheck::OwnerRaster(LoadMaskData());
    ASSERT_EQ(lines.size(), 51);
    const QStringList special = {"道央", "道南", "道北", "道東"};
    for (int i = 0; i < 51; ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        QStringList f = lines[i].split(',');
        ASSERT_EQ(f.size(), 6);
        // Only the four Hokkaido rows have their label text checked. The remaining rows are tied
        // to their area by the anchor, which must lie in the mask with the same index as the row.
        if (i < 4) {
            EXPECT_EQ(f[0], special[i]);
        }
        QPoint anchor(f[1].toInt(), f[2].toInt()), label(f[3].toInt(), f[4].toInt());
        EXPECT_EQ(tablecheck::OwnerAt(owner, anchor), i);
        EXPECT_TRUE(QRect(0, 0, 960, 970).contains(label));
        // Straight-line distance in map pixels. An anchor at (100, 100) with its label at (130,
        // 140) gives 50, just inside the limit of 51.
        double d = std::hypot(label.x() - anchor.x(), label.y() - anchor.y());
        EXPECT_GE(d, 15.0);
        EXPECT_LE(d, 51.0);
        int align = f[5].toInt();
        EXPECT_TRUE(align >= 0 && align <= 2);
    }
}

TEST(MaskDataTable, MasksAreTightDisjointAndCoverExactlyJapan)
{
    const QStringList lines = ReadTextLines(QStringLiteral(":/MaskData"));
    const auto masks = LoadMaskData();
    const QImage templ = Template();
    ASSERT_EQ(lines.size(), 51);
    ASSERT_EQ(masks.size(), 51u);
    ASSERT_EQ(templ.size(), QSize(960, 970));
    int overlaps = 0;
    // Besides building the raster, this call reports through the second argument how many pixels
    // were claimed twice. The raster keeps a single owner per pixel, so an overlap could not be
    // seen from it afterwards.
    const auto owner = tablecheck::OwnerRaster(masks, &overlaps);
    EXPECT_EQ(overlaps, 0) << "pixels in two masks";
    for (int i = 0; i < 51; ++i) {
        SCOPED_TRACE(i);
        const TMaskEntry& m = masks[size_t(i)];
        EXPECT_EQ(m.Index, i);
        // Words written as "$" and eight hexadecimal digits, blank-separated, in the sixth field.
        const QStringList f = lines[i].split(',');
        ASSERT_EQ(f.size(), 6);
        for (const QString& w : f[5].split(' '))
            EXPECT_TRUE(w.size() == 9 && w.startsWith('$')) << w.toStdString();
        // Right and Bottom are inclusive, hence the + 1. One word covers 32 pixels and the
        // division rounds up: a box of 10 x 7 has 70 pixels and needs (70 + 31) / 32 = 3 words.
        const size_t pixels = size_t(m.Right - m.Left + 1) * size_t(m.Bottom - m.Top + 1);
        EXPECT_EQ(m.Words.size(), (pixels + 31) / 32);
        // Each flag becomes true once a pixel of the area touches that side of the box. If one
        // stays false, the box could be made smaller on that side.
        bool top = false, bottom = false, left = false, right = false;
        for (int y = m.Top; y <= m.Bottom; ++y)
            for (int x = m.Left; x <= m.Right; ++x)
                if (owner[size_t(y) * 960 + x] == i) {
                    top |= y == m.Top;
                    bottom |= y == m.Bottom;
                    left |= x == m.Left;
                    right |= x == m.Right;
                }
        EXPECT_TRUE(top && bottom && left && right) << "bounding box not tight";
    }
    // Compares in both directions: land without a mask counts, and so does a mask over sea or
    // foreign land. Border pixels count as Japan because the lines are drawn on land that still
    // belongs to an area.
    int mismatches = 0;
    for (int y = 0; y < 970; ++y)
        for (int x = 0; x < 960; ++x) {
            PixelClass c = ClassOf(templ.pixel(x, y));
            bool japan = c == PixelClass::Japan || c == PixelClass::Border;
            mismatches += japan != (owner[size_t(y) * 960 + x] >= 0);
        }
    EXPECT_EQ(mismatches, 0) << "masks and the template's Japanese land differ";
}

TEST(MapDataTemplate, EveryPixelHasOneClassAndBordersSeparateTheAreas)
{
    const QImage templ = Template();
    ASSERT_EQ(templ.size(), QSize(960, 970));
    const auto owner = tablecheck::OwnerRaster(LoadMaskData());
    // Indexed by the numeric value of PixelClass, so it needs a slot for each enumerator. Enlarge
    // it when the enum grows.
    int counts[6] = {};
    int borderErrors = 0;
    for (int y = 0; y < 970; ++y)
        for (int x = 0; x < 960; ++x) {
            QRgb c = templ.pixel(x, y);
            PixelClass k = ClassOf(c);
            counts[int(k)]++;
            // This check and the two after it set a minimum for the channel that carries the
            // class: blue for sea, green for Japan and red for foreign land.
            if (k == PixelClass::Sea) {
                EXPECT_GE(qBlue(c), 4);
            }
            if (k == PixelClass::Japan) {
                EXPECT_GE(qGreen(c), 31);
            }
            if (k == PixelClass::Foreign) {
                EXPECT_GE(qRed(c), 57);
            }
            // A border pixel is exactly a Japanese pixel whose right or lower neighbour is Japanese
            // land of another area: lines one pixel wide.
            int own = owner[size_t(y) * 960 + x];
            // Looking only right and down puts the line on one side of a boundary. With area 15
            // left of area 16, the pixel of 15 is a border and its neighbour in 16 is not, unless
            // that one has its own reason. Sea, foreign land and the map edge give a negative
            // owner and never cause a border.
            bool shouldBorder = false;
            if (own >= 0) {
                int r = x + 1 < 960 ? owner[size_t(y) * 960 + x + 1] : -1;
                int d = y + 1 < 970 ? owner[size_t(y + 1) * 960 + x] : -1;
                shouldBorder = (r >= 0 && r != own) || (d >= 0 && d != own);
            }
            borderErrors += shouldBorder != (k == PixelClass::Border);
        }
    EXPECT_EQ(counts[int(PixelClass::None)], 0);
    EXPECT_EQ(counts[int(PixelClass::Invalid)], 0);
    EXPECT_GT(counts[int(PixelClass::Border)], 1000);
    EXPECT_EQ(borderErrors, 0);
}

TEST(MapDataTemplate, KnownPlacesHaveTheirClass)
{
    const QImage templ = Template();
    const auto owner = tablecheck::OwnerRaster(LoadMaskData());
    struct Place {
        const char* name;
        double lon, lat;
        PixelClass cls;
        int area;  // -1: not Japanese
    };
    const Place places[] = {
        {"Tokyo Shinjuku", 139.6917, 35.6895, PixelClass::Japan, 15},
        {"Sapporo", 141.3543, 43.0620, PixelClass::Japan, 0},
        {"Naha", 127.6809, 26.2124, PixelClass::Japan, 49},
        {"Kushiro", 144.3820, 42.9849, PixelClass::Japan, 3},
        {"Hachijojima", 139.7900, 33.1100, PixelClass::Japan, 50},
        {"Seoul", 126.9780, 37.5665, PixelClass::Foreign, -1},
        {"Vladivostok", 131.8855, 43.1155, PixelClass::Foreign, -1},
        {"open Pacific", 146.0, 30.0, PixelClass::Sea, -1},
        {"Sea of Japan", 134.0, 39.0, PixelClass::Sea, -1},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        // Longitude goes first, as x, and latitude second.
        QPoint px = LonLatToMapPos(QPointF(p.lon, p.lat));
        PixelClass k = ClassOf(templ.pixel(px));
        // A place in Japan may fall on a border line, so both classes pass. The owner check below
        // still requires the right area, and -1 for places outside Japan.
        if (p.cls == PixelClass::Japan) {
            EXPECT_TRUE(k == PixelClass::Japan || k == PixelClass::Border);
        } else {
            EXPECT_EQ(k, p.cls);
        }
        EXPECT_EQ(tablecheck::OwnerAt(owner, px), p.area);
    }
}

TEST(MapDataTemplate, SmallIslandsAreKept)
{
    const QImage templ = Template();
    const auto owner = tablecheck::OwnerRaster(LoadMaskData());
    struct Island {
        const char* name;
        double lon, lat;
        int area;
    };
    const Island islands[] = {
        {"Aogashima", 139.767, 32.458, 50}, {"Torishima", 140.303, 30.484, 50}, {"Nishinoshima", 140.877, 27.247, 50},
        {"Chichijima", 142.19, 27.09, 50},  {"Iwoto", 141.32, 24.78, 50},       {"Minami-Daito", 131.23, 25.85, 49},
        {"Oki-Daito", 131.24, 24.47, 49},   {"Yonaguni", 122.99, 24.46, 49},    {"Hateruma", 123.78, 24.06, 49},
        {"Uotsuri", 123.48, 25.74, 49},     {"Rebun", 141.03, 45.38, 2},        {"Okushiri", 139.47, 42.15, 1},
        {"Tsushima", 129.30, 34.40, 44},    {"Takeshima", 131.8694, 37.2414, 34}, {"Etorofu", 147.9, 45.0, 3},
    };
    for (const Island& is : islands) {
        SCOPED_TRACE(is.name);
        // Within two pixels: the coordinates are rounded and small islands are one pixel.
        QPoint c = LonLatToMapPos(QPointF(is.lon, is.lat));
        bool found = false;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                QPoint p = c + QPoint(dx, dy);
                // QImage::pixel needs a position inside the image, so the rectangle is tested
                // first. A point outside becomes None, which cannot match.
                PixelClass k = templ.rect().contains(p) ? ClassOf(templ.pixel(p)) : PixelClass::None;
                // One and the same pixel must be land and belong to the expected area, so a nearby
                // island of another area does not satisfy the check.
                found = found || ((k == PixelClass::Japan || k == PixelClass::Border) &&
                                  tablecheck::OwnerAt(owner, p) == is.area);
            }
        EXPECT_TRUE(found);
    }
}

TEST(AreaNameTable, CurrentJmaAreas)
{
    const auto areas = PrepareAreaList();
    ASSERT_EQ(areas.size(), 188u);
    QSet<int> codes;
    QHash<int, QString> names;
    for (const auto& a : areas) {
        // Codes must be unique, otherwise a later row would replace an earlier name in the hash.
        // The lookups below return an empty string for an absent code and then fail.
        EXPECT_FALSE(codes.contains(a.Code));
        codes.insert(a.Code);
        names.insert(a.Code, a.Name);
        EXPECT_FALSE(a.Name.isEmpty());
    }
    EXPECT_EQ(areas.front().Code, 100);
    EXPECT_EQ(areas.front().Name, "石狩地方北部");
    EXPECT_EQ(names.value(350), "東京都２３区");
    EXPECT_EQ(names.value(540), "奈良県");
    EXPECT_EQ(names.value(763), "宮崎県南部山沿い");
}

TEST(EpicenterTable, JmaOrderWithTheRegionsOfJapanFirst)
{
    const auto list = PrepareEpicenterList();
    ASSERT_EQ(list.size(), 343u);
    // The first eleven entries have codes 11 to 21. Together with the 332 codes of 100 or more
    // counted below they make up the 343 rows, so no other small code can hide further down.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(list[size_t(i)].Code, 11 + i);
    EXPECT_EQ(list[0].Name, "北海道地方");
    EXPECT_EQ(list[290].Code, 920);
    EXPECT_EQ(list[290].Name, "薩南諸島東方沖");
    EXPECT_EQ(list.back().Code, 999);
    int regional = 0;
    for (const auto& e : list)
        regional += e.Code >= 100;
    EXPECT_EQ(regional, 332);
}

TEST(SojihyoDataTable, RowsAndTheWorkedTravelTimes)
{
    QFile f(QStringLiteral(":/SojihyoData"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 31152 bytes are 236 rows of 132 bytes, which fits a four-byte distance followed by 16 P and
    // 16 S times of four bytes each.
    EXPECT_EQ(f.size(), 31152);
    auto table = LoadSojihyo();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 236u);
    const auto& first = table->front();
    EXPECT_EQ(first.Distance, 0);
    EXPECT_FLOAT_EQ(first.PTime[1], 1.773f);
    EXPECT_FLOAT_EQ(first.PTime[2], 3.380f);
    EXPECT_FLOAT_EQ(first.STime[1], 3.007f);
    EXPECT_FLOAT_EQ(first.STime[2], 5.757f);
    const auto& last = table->back();
    EXPECT_EQ(last.Distance, 2000);
    EXPECT_FLOAT_EQ(last.PTime[0], 252.705f);
    EXPECT_FLOAT_EQ(last.PTime[15], 241.784f);
    EXPECT_FLOAT_EQ(last.STime[0], 451.912f);
    EXPECT_FLOAT_EQ(last.STime[15], 434.190f);
    // These three rows pin the places where the spacing changes: steps of 2 up to 50 at row 25,
    // steps of 5 up to 200 at row 55, then steps of 10, which reach 2000 at row 235.
    EXPECT_EQ((*table)[25].Distance, 50);
    EXPECT_EQ((*table)[26].Distance, 55);
    EXPECT_EQ((*table)[56].Distance, 210);

    float pSec = 0, sSec = 0;
    TDateTime pTime, sTime;
    ASSERT_TRUE(EEWLocationToSec(QPointF(139.7, 35.7), *table, QPointF(139.0, 35.0), TDateTime(), 10, pSec, sSec,
                                 pTime, sTime));
    EXPECT_NEAR(pSec, 17.10, 0.01);
    EXPECT_NEAR(sSec, 29.16, 0.01);
    float pDist = 0, sDist = 0;
    // The reverse question: how far each wave has come after 20 seconds. The S wave is slower, so
    // its distance is the smaller one.
    ASSERT_TRUE(EEWSecToDistance(*table, 20.0f, 10, pDist, sDist));
    EXPECT_NEAR(pDist, 118.7, 0.1);
    EXPECT_NEAR(sDist, 67.6, 0.1);
}

TEST(MapPosTable, OneCellPerDegreeWithItsRectangleAndPreset)
{
    const QStringList lines = ReadTextLines(QStringLiteral(":/MapPos"));
    ASSERT_EQ(lines.size(), 594);
    QHash<int, int> regions;
    for (int i = 0; i < 22; ++i)
        for (int j = 0; j < 27; ++j) {
            const QString& line = lines[i * 27 + j];
            QStringList f = line.split(',');
            ASSERT_EQ(f.size(), 7) << line.toStdString();
            int lon = f[0].toInt(), lat = f[1].toInt();
            EXPECT_EQ(lon, 122 + j);
            EXPECT_EQ(lat, 24 + i);
            // Map y grows southwards, so the upper left corner of a cell comes from its northern
            // latitude, lat + 1, and the lower right corner from lon + 1 and lat.
            EXPECT_EQ(QPoint(f[2].toInt(), f[3].toInt()), LonLatToMapPos(QPointF(lon, lat + 1)));
            EXPECT_EQ(QPoint(f[4].toInt(), f[5].toInt()), LonLatToMapPos(QPointF(lon + 1, lat)));
            int region = f[6].toInt();
            EXPECT_TRUE(region >= 0 && region <= 14 && region != 6) << line.toStdString();
            regions[region]++;
        }
    EXPECT_EQ(lines[(35 - 24) * 27 + (139 - 122)], "139,35,599,470,634,513,4");
    auto regionAt = [&](int lon, int lat) { return lines[(lat - 24) * 27 + (lon - 122)].section(',', 6).toInt(); };
    EXPECT_EQ(regionAt(141, 43), 2);   // Sapporo: Hokkaido
    EXPECT_EQ(regionAt(130, 32), 11);  // Kumamoto: Kyushu
    EXPECT_EQ(regionAt(127, 26), 13);  // Okinawa
    EXPECT_EQ(regionAt(135, 34), 8);   // Osaka: Nankai trough view
    EXPECT_EQ(regionAt(122, 45), 14);  // Manchuria: no preset
    EXPECT_GT(regions.value(14), 200);

    // Read by the program's own grid reader.
    TMapPosData grid;
    EXPECT_EQ(grid.Cell(139 - 122, 35 - 24).X0, 599);
    EXPECT_EQ(grid.Cell(139 - 122, 35 - 24).Y1, 513);
    EXPECT_EQ(grid.GetMapPos(QPointF(139.7, 35.7)), 4);   // Tokyo
    EXPECT_EQ(grid.GetMapPos(QPointF(141.35, 43.06)), 2); // Sapporo
    EXPECT_EQ(grid.GetMapPos(QPointF(142.2, 27.1)), 14);  // Ogasawara: no preset shows it
    // Longitude 160 lies east of the last column, 148, and the reader answers 0. That differs from
    // 14, which is stored for cells inside the grid that have no preset.
    EXPECT_EQ(grid.GetMapPos(QPointF(160.0, 30.0)), 0);
}

namespace {

// The helper's prefix scan over its city table (first longest match, stop when the run ends).
struct HelperLookup {
    // Parallel lists: entry i of cityCodes belongs to entry i of cities, so both must grow
    // together.
    QStringList cities, cityCodes;
    QHash<QString, QString> areaNames;

    // Picks the entry sharing the longest beginning with the address, even if the entry does not
    // match to its end. "奈良県奈良市二条大路南" shares five characters with "奈良県奈良県全域" and therefore finds
    // it.
    void Find(const QString& address, QString& areaName, QString& areaCode, QString& city) const
    {
        int best = -1, bestLen = 0;
        for (int i = 0; i < cities.size(); ++i) {
            int n = 0;
            while (n < cities[i].size() && n < address.size() && cities[i][n] == address[n])
                ++n;
            // The strict comparison keeps the first of equal matches. "東京都" shares three
            // characters with each Tokyo entry, so the earliest one, "東京都あきる野市", wins.
            if (n > bestLen) {
                best = i;
                // Once a match exists, the first entry that shares less ends the scan. Entries
                // with a common beginning must therefore stand together in the table. Before a
                // match bestLen is 0, so entries sharing nothing are merely passed over.
                bestLen = n;
            } else if (n < bestLen) {
                break;
            }
        }
        // Clearing comes before the early return, so an address without a match, such as one with
        // a leading blank, leaves three empty strings rather than old values.
        areaName.clear();
        areaCode.clear();
        city.clear();
        if (best < 0)
            return;
        areaCode = cityCodes[best];
        areaName = areaNames.value(areaCode);
        city = cities[best];
    }
};

// The flag is written only after the file was opened, so callers initialise it to false. It
// becomes true if the data ends in CR LF, has no LF without a CR and does not start with a UTF-8
// byte order mark.
QStringList ReadSjisLines(const QString& path, bool* crlf)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    *crlf = data.endsWith("\r\n") && data.count("\r\n") == data.count('\n') && !data.startsWith("\xEF\xBB\xBF");
    QString text = QTextCodec::codecForName("Shift-JIS")->toUnicode(data);
    // Skipping empty parts drops the piece after the final line end, so the number of lines equals
    // the number of entries.
    QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    return lines;
}

}  // namespace

TEST(HelperTables, ShiftJisTablesReproduceTheWorkedLookups)
{
    bool crlfName = false, crlfCode = false;
    const QStringList names = ReadSjisLines(QStringLiteral(SORIVA_SOURCE_DIR "/helper/resources/AreaName.txt"), &crlfName);
    const QStringList codes = ReadSjisLines(QStringLiteral(SORIVA_SOURCE_DIR "/helper/resources/AreaCode.txt"), &crlfCode);
    EXPECT_TRUE(crlfName);
    EXPECT_TRUE(crlfCode);
    ASSERT_EQ(names.size(), 1293);
    ASSERT_EQ(codes.size(), 188);

    HelperLookup lookup;
    const auto mainAreas = PrepareAreaList();
    QHash<int, QString> mainNames;
    for (const auto& a : mainAreas)
        mainNames.insert(a.Code, a.Name);
    for (const QString& line : codes) {
        QStringList f = line.split(',');
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        EXPECT_FALSE(lookup.areaNames.contains(f[1])) << "code listed twice";
        lookup.areaNames.insert(f[1], f[0]);
        EXPECT_EQ(mainNames.value(f[1].toInt()), f[0]) << "same areas as the main program";
        // The third field is the area code divided by ten, padded to two digits: 350 gives "35".
        EXPECT_EQ(f[2], QStringLiteral("%1").arg(f[1].toInt() / 10, 2, 10, QLatin1Char('0')));
    }
    for (const QString& line : names) {
        QStringList f = line.split(',');
        ASSERT_EQ(f.size(), 2) << line.toStdString();
        lookup.cities << f[0];
        lookup.cityCodes << f[1];
        EXPECT_TRUE(lookup.areaNames.contains(f[1])) << line.toStdString();
    }

    struct Case {
        const char* address;
        const char* areaName;
        const char* areaCode;
        const char* city;
    };
    const Case cases[] = {
        {"東京都千代田区千代田1-1", "東京都２３区", "350", "東京都千代田区"},
        {"北海道札幌市中央区北1条西2丁目", "石狩地方中部", "101", "北海道札幌市"},
        {"京都府京都市中京区", "京都府南部", "511", "京都府京都市"},
        {"神奈川県横浜市中区", "神奈川県東部", "360", "神奈川県横浜市"},
        {"宮崎県都城市", "宮崎県南部山沿い", "763", "宮崎県都城市"},
        {"奈良県奈良市二条大路南", "奈良県", "540", "奈良県奈良県全域"},
        {"東京都", "東京都多摩西部", "352", "東京都あきる野市"},
        {" 東京都千代田区", "", "", ""},
        {"Paris", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        QString areaName, areaCode, city;
        lookup.Find(QString::fromUtf8(c.address), areaName, areaCode, city);
        EXPECT_EQ(areaName, QString::fromUtf8(c.areaName));
        EXPECT_EQ(areaCode, QString::fromUtf8(c.areaCode));
        EXPECT_EQ(city, QString::fromUtf8(c.city));
    }
    // Every entry followed by a street number finds itself.
    for (int i = 0; i < lookup.cities.size(); ++i) {
        QString areaName, areaCode, city;
        // The added number keeps the address from ending with the name. A longer name with the
        // same beginning would tie here and win if it stood earlier, so this loop also checks that
        // the table's order suits the scan.
        lookup.Find(lookup.cities[i] + "1-1", areaName, areaCode, city);
        EXPECT_EQ(city, lookup.cities[i]);
    }
}

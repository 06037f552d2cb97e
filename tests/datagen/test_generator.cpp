// The generator against the public data sets (SORIVA_DATA_DIR): it reproduces the committed
// tables, its area rules agree with the data sets' own derivations, and its station pixels read
// the dots of real monitor images.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "basemap.h"
#include "generate.h"
#include "geo/tables.h"
#include "jma_tables.h"
#include "stations.h"
#include "support/test_paths.h"

namespace {

QString Data(const char* rel) { return QDir(DataDir()).filePath(QString::fromUtf8(rel)); }

#define REQUIRE_DATA()                                             \
    do {                                                           \
        if (DataDir().isEmpty() || !QDir(DataDir()).exists())      \
            GTEST_SKIP() << "SORIVA_DATA_DIR not set";             \
    } while (0)

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Joined(const QStringList& lines) { return (lines.join('\n') + '\n').toUtf8(); }

// The whole generation takes about a second; run it once for the whole program.
const datagen::Generated& Gen()
{
    static QStringList notes;
    static const datagen::Generated g = datagen::Generate(DataDir(), notes);
    return g;
}
const datagen::BaseMap& Map() { return Gen().map; }
const std::vector<datagen::TopoFeature>& JmaAreas() { return Gen().jmaAreas; }

QString Resource(const char* rel) { return QStringLiteral(SORIVA_SOURCE_DIR "/resources/") + QString::fromUtf8(rel); }

}  // namespace

TEST(Generator, ReproducesTheCommittedTables)
{
    REQUIRE_DATA();
    QStringList notes;
    EXPECT_EQ(Joined(datagen::AreaNameLines(DataDir())), ReadAll(Resource("tables/AreaName.csv")));
    EXPECT_EQ(Joined(datagen::EpicenterLines(DataDir())), ReadAll(Resource("tables/Epicenter.csv")));
    EXPECT_EQ(datagen::SojihyoData(DataDir(), notes), ReadAll(Resource("tables/SojihyoData.bin")));
    EXPECT_EQ(Joined(datagen::MaskDataLines(Map())), ReadAll(Resource("tables/MaskData.txt")));
    EXPECT_EQ(Joined(datagen::MapPosLines(Map(), notes)), ReadAll(Resource("tables/MapPos.csv")));
    EXPECT_EQ(Joined(datagen::SpotListLines(Gen().stations)), ReadAll(Resource("tables/SpotList.csv")));
    EXPECT_EQ(Joined(datagen::PrefDataLines(Gen().prefs)), ReadAll(Resource("tables/PrefData.csv")));
    EXPECT_EQ(Joined(datagen::PrefLabelLines(Gen().labels)), ReadAll(Resource("tables/PrefLabel.csv")));
    const QString helper = QStringLiteral(SORIVA_SOURCE_DIR "/helper/resources/");
    EXPECT_EQ(datagen::HelperAreaName(DataDir(), notes), ReadAll(helper + "AreaName.txt"));
    EXPECT_EQ(datagen::HelperAreaCode(DataDir()), ReadAll(helper + "AreaCode.txt"));
    // Built from JMA's municipality sheet; the data set carries an independently built copy.
    EXPECT_EQ(datagen::HelperAreaName(DataDir(), notes), ReadAll(Data("jma/helper/AreaName.sjis.txt")));
    EXPECT_EQ(datagen::HelperAreaCode(DataDir()), ReadAll(Data("jma/helper/AreaCode.sjis.txt")));
    QImage committed(Resource("images/MapData.png"));
    EXPECT_EQ(committed.convertToFormat(QImage::Format_RGB888), Map().templ);
    // The staged travel-time table was converted independently; both must agree.
    EXPECT_EQ(datagen::SojihyoData(DataDir(), notes), ReadAll(Data("jma/SojihyoData.bin")));
}

TEST(Generator, AreaCodeRuleAgreesWithTheRasterCheckedTable)
{
    REQUIRE_DATA();
    QFile f(Data("geo/jma-area-to-prefindex.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    f.readLine();
    int rows = 0;
    while (!f.atEnd()) {
        QStringList fields = QString::fromUtf8(f.readLine()).trimmed().split(',');
        if (fields.size() < 3)
            continue;
        ++rows;
        EXPECT_EQ(datagen::PrefIndexOfAreaCode(fields[0].toInt()), fields[2].toInt()) << fields[0].toStdString();
    }
    EXPECT_EQ(rows, 188);
}

TEST(Generator, StationAreasAgreeWithThePolygonLookupOfTheDataSet)
{
    REQUIRE_DATA();
    QFile f(Data("stations/stations-merged.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList header = QString::fromUtf8(f.readLine()).trimmed().split(',');
    const int code = int(header.indexOf("code")), area = int(header.indexOf("jma_area_code"));
    QHash<QString, int> expected;
    while (!f.atEnd()) {
        QStringList fields = QString::fromUtf8(f.readLine()).trimmed().split(',');
        expected.insert(fields.value(code), fields.value(area).toInt());
    }
    const auto& table = Gen().stations;
    ASSERT_EQ(int(table.rows.size()), expected.size());
    int differ = 0;
    for (const auto& r : table.rows)
        if (expected.value(r.code) != r.areaCode) {
            ++differ;
            // Only the Sagami Bay sea-floor stations are placed by hand.
            EXPECT_TRUE(r.code.startsWith("KNG20")) << r.code.toStdString();
        }
    EXPECT_LE(differ, 6);
}

// The 2022 station layout, built by the same generator, on the two real 2022 intensity images:
// each station reads the colour that the data set's own reading table lists for it, and every
// dot of the image is read by a station (a dot is a 3 x 3 square; the read pixel may sit on its
// edge, so each dot pixel must be within 2 pixels of a station's read pixel).
TEST(Generator, StationPixelsOf2022ReadTheDotsOfReal2022Images)
{
    REQUIRE_DATA();
    QStringList notes;
    const auto table =
        datagen::BuildStationTable(DataDir(), datagen::StationLayout::Y2022, JmaAreas(), Gen().prefs, notes);
    QTemporaryDir tmp;
    const QString spotList = tmp.filePath("SpotList2022.csv");
    {
        QFile out(spotList);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Joined(datagen::SpotListLines(table)));
    }
    THandOverList<TKMList> pool;
    ASSERT_GT(SetKMList2(pool, 0, spotList), 1100);
    const auto stations = pool.Pop()->Items;

    // image -> station code -> colour listed by the data set ("" = transparent)
    QHash<QString, QHash<QString, QString>> listed;
    {
        QFile f(Data("monitor-samples/readings-derived.csv"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList header = QString::fromUtf8(f.readLine()).trimmed().split(',');
        const int image = int(header.indexOf("image")), name = int(header.indexOf("name_ja")),
                  rgb = int(header.indexOf("rgb_2022")), x = int(header.indexOf("x_2022")),
                  y = int(header.indexOf("y_2022"));
        while (!f.atEnd()) {
            QStringList v = QString::fromUtf8(f.readLine()).trimmed().split(',');
            if (v.value(x).isEmpty())
                continue;
            QString colour = v.value(rgb).contains("transparent") ? QString() : v.value(rgb);
            listed[v.value(image)].insert(v.value(name) + "@" + v.value(x) + "," + v.value(y), colour);
        }
    }

    for (const char* file : {"20220322155007.jma_s.gif", "20220318230533.jma_s.gif"}) {
        SCOPED_TRACE(file);
        QImage img = QImage(Data("monitor-samples/") + file).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(img.size(), QSize(352, 400));
        auto isDot = [&](QPoint p) {
            QRgb c = img.pixel(p);
            return qAlpha(c) != 0 && !(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
        };
        std::vector<bool> claimed(352 * 400, false);
        int read = 0, agree = 0, compared = 0;
        for (const auto& st : stations) {
            QRgb c = img.pixel(st.ScanPoint);
            read += isDot(st.ScanPoint);
            auto it = listed[file].constFind(QStringLiteral("%1@%2,%3").arg(st.Name).arg(st.ScanPoint.x()).arg(st.ScanPoint.y()));
            if (it != listed[file].constEnd()) {
                ++compared;
                QString mine = qAlpha(c) ? QStringLiteral("%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper()
                                         : QString();
                agree += mine == *it;

            }
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    QPoint q = st.ScanPoint + QPoint(dx, dy);
                    if (img.rect().contains(q))
                        claimed[size_t(q.y()) * 352 + q.x()] = true;
                }
        }
        // Dots that the January 2022 list has no pixel for must belong to a station of the
        // current list at that place (stations added to the list later).
        std::vector<bool> claimedNow(352 * 400, false);
        for (const auto& r : Gen().stations.rows)
            if (r.enabled)
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        QPoint q(r.x + r.offsetX + dx, r.y + r.offsetY + dy);
                        if (img.rect().contains(q))
                            claimedNow[size_t(q.y()) * 352 + q.x()] = true;
                    }
        int dotPixels = 0, unclaimed = 0, unclaimedByBoth = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 352; ++x)
                if (isDot(QPoint(x, y))) {
                    ++dotPixels;
                    unclaimed += !claimed[size_t(y) * 352 + x];
                    unclaimedByBoth += !claimed[size_t(y) * 352 + x] && !claimedNow[size_t(y) * 352 + x];
                }
        RecordProperty(std::string(file) + "_read", read);
        std::printf("%s: %d stations of 2022, %d read a colour, %d dot pixels, %d not near a 2022 station\n", file,
                    int(stations.size()), read, dotPixels, unclaimed);
        EXPECT_GT(compared, 1100);
        EXPECT_EQ(agree, compared);
        EXPECT_GT(read, 900);
        EXPECT_GT(dotPixels, 5000);
        EXPECT_LE(unclaimed, 2 * 9) << "at most two whole dots missing from the 2022 list";
        EXPECT_EQ(unclaimedByBoth, 0) << "dots that no station reads";
    }
}

TEST(Generator, CurrentLayoutReadsTheSameColoursAs2022WhereBothHaveTheStation)
{
    REQUIRE_DATA();
    QStringList notes;
    const auto& now = Gen().stations;
    const auto old = datagen::BuildStationTable(DataDir(), datagen::StationLayout::Y2022, JmaAreas(), Gen().prefs, notes);
    QHash<QString, QPoint> oldPixel;
    for (const auto& r : old.rows)
        if (r.enabled)
            oldPixel.insert(r.code, QPoint(r.x, r.y));
    QImage img = QImage(Data("monitor-samples/20220322155007.jma_s.gif")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(img.isNull());
    int both = 0, same = 0;
    for (const auto& r : now.rows) {
        if (!r.enabled || !oldPixel.contains(r.code))
            continue;
        ++both;
        same += img.pixel(QPoint(r.x + r.offsetX, r.y + r.offsetY)) == img.pixel(oldPixel.value(r.code));
    }
    EXPECT_GT(both, 1100);
    // Stations whose pixel moved by a pixel or two since 2022 may read a neighbour's dot.
    EXPECT_GE(double(same) / both, 0.9);
}

/*
 * Converts reference data into the finished tables: text lines for names, epicentres and map
 * cells, a binary travel-time table, and encoded files for the helper. The functions return lines
 * or bytes and leave writing to the caller. Many results pass through a QMap, so their order
 * follows the keys and not the source file. HelperAreaCode reformats AreaNameLines, and
 * HelperAreaName encodes and sorts HelperAreaNameLines. MapPosLines reads no file but needs a
 * BaseMap whose distToJapan is already filled.
 */
#include "jma_tables.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QMap>
#include <QRectF>
#include <QTextCodec>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "geometry.h"

namespace datagen {

namespace {

// Trimming also removes the carriage return of CRLF files. Blank lines are dropped, so an index in
// the result is not a line number of the file.
QStringList ReadLines(const QString& path)
{
    QStringList lines;
    for (const QString& l : QString::fromUtf8(ReadDataFile(path)).split('\n')) {
        QString t = l.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines;
}

// The map rectangle a preset shows: 600 x 700 divided by the zoom, centred on its position and
// then pushed back inside the map. Zoom 2 gives 300 x 350, with left between 0 and 660 and top
// between 0 and 620. A zoom below about 0.722 would make the view taller than the map and reverse
// the clamp limits.
QRectF PresetView(const MapPreset& p)
{
    double w = 600.0 / p.zoom, h = 700.0 / p.zoom;
    QPointF c = ProjectF(p.lon, p.lat);
    double left = std::clamp(c.x() - w / 2, 0.0, MapWidth - w);
    double top = std::clamp(c.y() - h / 2, 0.0, MapHeight - h);
    return {left, top, w, h};
}

}  // namespace

QStringList AreaNameLines(const QString& dataDir)
{
    QMap<int, QString> areas;
    const QStringList rows = ReadLines(QDir(dataDir).filePath(
        "jma/raw/AreaForecastLocalE_AreaInformationCity_PointSeismicIntensity.csv"));
    for (const QString& row : rows) {
        QStringList f = row.split(',');
        bool ok = false;
        int code = f.value(0).toInt(&ok);
        // Rows whose first field is not a number, such as headings, are passed over.
        if (!ok || f.size() < 2)
            continue;
        auto it = areas.find(code);
        // The same code may recur on many rows, but only with one name; the map then reduces the
        // repeats to a single line, sorted by code.
        if (it != areas.end() && *it != f[1])
            throw std::runtime_error("area code with two names: " + f[0].toStdString());
        areas.insert(code, f[1]);
    }
    QStringList lines;
    for (auto it = areas.cbegin(); it != areas.cend(); ++it)
        lines << QStringLiteral("%1,%2").arg(it.key()).arg(it.value());
    return lines;
}

QStringList EpicenterLines(const QString& dataDir)
{
    QStringList lines;
    for (const QString& row : ReadLines(QDir(dataDir).filePath("jma/raw/AreaEpicenter.csv"))) {
        int comma = row.indexOf(',');
        bool ok = false;
        int code = row.left(comma).toInt(&ok);
        // Unlike AreaNameLines, this accepts no heading row: a line without a comma or a numeric
        // code stops the run.
        if (comma < 0 || !ok)
            throw std::runtime_error("bad epicentre line: " + row.toStdString());
        // The name is everything after the first comma, so later commas survive. Leading zeros of
        // the code are lost: 011 is written as 11.
        lines << QStringLiteral("%1,%2").arg(code).arg(row.mid(comma + 1));
    }
    return lines;
}

// Each record is 33 little-endian 32-bit integers: 16 P times for depths 0 to 150 km in steps of
// 10, the 16 S times, then the distance. That is 132 bytes, and the 236 distances make 31152
// bytes.
QByteArray SojihyoData(const QString& dataDir, QStringList& notes)
{
    // (depth, distance) -> (P ms, S ms)
    QMap<std::pair<int, int>, std::pair<qint32, qint32>> times;
    for (const QString& row : ReadLines(QDir(dataDir).filePath("jma/tjma2001.csv"))) {
        QStringList f = row.split(',');
        if (f.size() != 4)
            continue;
        // Rounding matters because a product such as 12.345 * 1000 may fall just under the whole
        // number, and truncation would lose a millisecond.
        auto ms = [](const QString& s) { return qint32(std::lround(s.toDouble() * 1000.0)); };
        times.insert({f[2].toInt(), f[3].toInt()}, {ms(f[0]), ms(f[1])});
    }
    // The step widens with distance: 26 values up to 50, 30 more up to 200 and 180 more up to
    // 2000. A source row at another distance is ignored.
    std::vector<int> distances;
    for (int d = 0; d <= 50; d += 2)
        distances.push_back(d);
    for (int d = 55; d <= 200; d += 5)
        distances.push_back(d);
    for (int d = 210; d <= 2000; d += 10)
        distances.push_back(d);
    QByteArray out;
    auto put = [&](qint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    for (int dist : distances) {
        std::vector<qint32> p, s;
        for (int depth = 0; depth <= 150; depth += 10) {
            auto it = times.find({depth, dist});
            // Records have no marker for a gap, so a missing time stops the run.
            if (it == times.end())
                throw std::runtime_error("travel time missing for depth " + std::to_string(depth) +
                                         " distance " + std::to_string(dist));
            p.push_back(it->first);
            s.push_back(it->second);
        }
        for (qint32 v : p)
            put(v);
        for (qint32 v : s)
            put(v);
        put(dist);
    }
    notes << QStringLiteral("SojihyoData: %1 rows, %2 bytes").arg(distances.size()).arg(out.size());
    return out;
}

// Longitude, latitude and zoom of each view. The position in this list is the region number
// MapPosLines writes, and its overrides refer to it as well, so entries must keep their order.
// Numbers 0 to 13 are taken and 14 there means no preset.
const std::vector<MapPreset>& MapPresets()
{
    static const std::vector<MapPreset> presets = {
        {137.145599365234, 38.4361991882324, 1},
        {132.060791015625, 32.7824630737305, 1},
        {142.588409423828, 42.293643951416, 2},
        {139.050430297852, 38.4471740722656, 2},
        {137.899887084961, 37.2689628601074, 2},
        {136.346633911133, 38.4471740722656, 1.5},
        {137.756057739258, 37.2461204528809, 2},
        {137.871109008789, 33.6945838928223, 2},
        {135.598770141602, 35.5133361816406, 1.60000002384186},
        {134.965957641602, 35.9559516906738, 2},
        {131.629333496094, 34.5735015869141, 2},
        {131.370468139648, 31.7633399963379, 2},
        {127.746208190918, 29.3416213989258, 1.64999997615814},
        {127.02710723877, 28.2096767425537, 2},
    };
    return presets;
}

// Writes one line for each one-degree cell from 24 to 45 north and 122 to 148 east, 22 x 27 = 594
// lines, with the cell's pixel corners and its region number.
QStringList MapPosLines(const BaseMap& map, QStringList& notes)
{
    const auto& presets = MapPresets();
    // A regional preset is chosen for the cell when it shows the cell's centre comfortably.
    const int regional[] = {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13};
    // Cells where the plain rule picks a view that is not the natural one for the region.
    // (Tohoku and Kanto belong to the Tohoku/Kanto views, the Tokai coast to the Nankai view,
    // the northern tip of Hokkaido and the Kurils to the Hokkaido view.)
    const QMap<std::pair<int, int>, int> overrides = {
        {{140, 40}, 3}, {{141, 40}, 3}, {{142, 40}, 3}, {{143, 40}, 3}, {{144, 40}, 3},
        {{142, 39}, 3}, {{143, 39}, 3}, {{143, 38}, 3}, {{143, 37}, 3},
        {{140, 36}, 4}, {{141, 36}, 4}, {{142, 36}, 4},
        {{139, 35}, 4}, {{141, 35}, 4}, {{142, 35}, 4}, {{141, 34}, 4}, {{142, 34}, 4},
        {{138, 35}, 8}, {{138, 34}, 8},
        {{131, 38}, 5}, {{132, 38}, 5}, {{134, 38}, 5},
        {{140, 45}, 2}, {{141, 45}, 2}, {{142, 45}, 2}, {{143, 45}, 2}, {{144, 45}, 2}, {{145, 45}, 2},
        {{139, 44}, 2}, {{139, 43}, 2},
        {{146, 43}, 2}, {{146, 44}, 2}, {{146, 45}, 2}, {{147, 44}, 2}, {{147, 45}, 2}, {{148, 45}, 2},
    };

    QStringList lines;
    QMap<int, int> histogram;
    for (int lat = 24; lat <= 45; ++lat) {
        for (int lon = 122; lon <= 148; ++lon) {
            // The north-west corner takes lat + 1 because y grows southwards. The corners are
            // written unclamped, so they may lie off the map.
            QPoint nw = ProjectRounded(lon, lat + 1);
            QPoint se = ProjectRounded(lon + 1, lat);
            // Distance from the cell to Japanese land.
            double nearKm = 1e9;
            // Limits the search to the grid. A cell wholly outside it runs no iteration, keeps 1e9
            // and stays at region 14 unless an override names it.
            for (int y = std::max(0, nw.y()); y <= std::min(MapHeight - 1, se.y()); ++y)
                for (int x = std::max(0, nw.x()); x <= std::min(MapWidth - 1, se.x()); ++x)
                    nearKm = std::min<double>(nearKm, map.distToJapan[size_t(y) * MapWidth + x]);
            QPointF c = ProjectF(lon + 0.5, lat + 0.5);
            int region = 14;
            if (nearKm <= 60) {
                double best = 1e9;
                for (int r : regional) {
                    QRectF v = PresetView(presets[size_t(r)]);
                    // The offset from the view's centre as a share of its half size: 0 at the
                    // centre, 1 at the edge. In a 300 x 350 view, a point 90 across and 70 down
                    // gives 0.6 and 0.4, so it scores 0.6. The centre is that of the clamped view,
                    // not the preset's own position.
                    double fx = std::abs(c.x() - v.center().x()) / (v.width() / 2);
                    double fy = std::abs(c.y() - v.center().y()) / (v.height() / 2);
                    double score = std::max(fx, fy);
                    if (score < 0.8 && score < best) {
                        best = score;
                        region = r;
                    }
                }
                // No regional view fits, so the two wide views are tried, the first taking
                // precedence.
                if (region == 14) {
                    if (PresetView(presets[0]).contains(c))
                        region = 0;
                    else if (PresetView(presets[1]).contains(c))
                        region = 1;
                }
            }
            // Applied last, so an override wins even over a cell that the distance test left at
            // 14.
            auto o = overrides.find({lon, lat});
            if (o != overrides.end())
                region = *o;
            histogram[region]++;
            lines << QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                         .arg(lon).arg(lat).arg(nw.x()).arg(nw.y()).arg(se.x()).arg(se.y()).arg(region);
        }
    }
    QStringList h;
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
        h << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    notes << QStringLiteral("MapPos regions (region:cells) %1").arg(h.join(' '));
    return lines;
}

// Lists address beginnings with their area codes. The lookups are loaded first, then each city is
// handled once. Towns are held back by district, because only after all of them are known is it
// clear whether one entry can stand for the whole district.
QStringList HelperAreaNameLines(const QString& dataDir)
{
    QDir dir(dataDir);
    QHash<QString, QString> prefectures;  // first two digits of a city code -> prefecture
    for (const QString& row : ReadLines(dir.filePath("jma/raw/AreaInformationPrefectureEarthquake.csv")))
        prefectures.insert(row.section(',', 0, 0), row.section(',', 1, 1));
    QHash<QString, QString> officialNames;  // city code -> official name with the prefecture
    for (const QString& row : ReadLines(dir.filePath("jma/raw/AreaInformationCity.csv")))
        officialNames.insert(row.section(',', 0, 0), row.section(',', 1, 1));
    QHash<QString, QStringList> addressNames;  // prefecture -> municipalities as addresses write them
    {
        QFile f(dir.filePath("jma/raw/geolonia-ja.json"));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot open geolonia-ja.json");
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = o.begin(); it != o.end(); ++it)
            for (const auto& v : it.value().toArray())
                addressNames[it.key()] << v.toString();
    }
    // City code -> area code, in the order of JMA's sheet.
    QStringList cityOrder;
    QHash<QString, QString> areaOfCity;
    for (const QString& row : ReadLines(dir.filePath(
             "jma/raw/AreaForecastLocalE_AreaInformationCity_PointSeismicIntensity.csv"))) {
        QStringList f = row.split(',');
        // A city can fill many rows of the sheet; the first one decides its area and its place in
        // the order.
        if (f.size() < 5 || areaOfCity.contains(f[3]))
            continue;
        cityOrder << f[3];
        areaOfCity.insert(f[3], f[0]);
    }

    QMap<QString, QString> entries;  // address -> area code
    // Repeating a name with the same code is harmless, and wards rely on it. A second code would
    // make the address ambiguous, so it throws.
    auto add = [&](const QString& name, const QString& code) {
        auto it = entries.constFind(name);
        if (it != entries.constEnd() && *it != code)
            throw std::runtime_error("two areas for " + name.toStdString());
        entries.insert(name, code);
    };
    // Place names are spelled with either the small ヶ or the full-size ケ. Both sides are unified
    // for comparison only; the town is stored as the address list writes it.
    auto plain = [](QString s) { return s.replace(QStringLiteral("ヶ"), QStringLiteral("ケ")); };
    // (prefecture + district) -> area code -> towns
    QMap<QString, QMap<QString, QStringList>> districts;

    for (const QString& code : cityOrder) {
        const QString area = areaOfCity.value(code);
        const QString pref = prefectures.value(code.left(2));
        const QString full = officialNames.value(code);
        if (pref.isEmpty() || full.isEmpty())
            throw std::runtime_error("unknown city code " + code.toStdString());
        if (full.contains(QStringLiteral("気象庁予報警報規程"))) {
            // JMA splits two cities below municipality level; the address names of the parts.
            QString part = full.section(QStringLiteral("「"), 1).section(QStringLiteral("」"), 0, 0);
            // These two parts are worded differently from addresses, so their address names are
            // given by hand. For the rest, the note from the full-width bracket onwards is cut
            // off.
            if (part == QStringLiteral("佐世保市（宇久地域）"))
                add(pref + QStringLiteral("佐世保市宇久町"), area);
            else if (part == QStringLiteral("薩摩川内市甑島"))
                for (const char* town : {"上甑町", "下甑町", "里町", "鹿島町"})
                    add(pref + QStringLiteral("薩摩川内市") + QString::fromUtf8(town), area);
            else
                add(pref + part.section(QStringLiteral("（"), 0, 0), area);
            continue;
        }
        if (!full.startsWith(pref))
            throw std::runtime_error("city outside its prefecture: " + full.toStdString());
        const QString name = full.mid(pref.size());
        if (name.contains(QStringLiteral("のうち"))) {  // a ward: its designated city once
            // Each ward of the city adds the same key again, so wards in different areas would
            // make add() throw.
            add(pref + name.section(QStringLiteral("のうち"), 0, 0), area);
            continue;
        }
        // Tokyo's special wards are municipalities of their own and follow 東京都 directly in an
        // address, so they are treated like cities.
        if (name.endsWith(QStringLiteral("市")) || (pref == QStringLiteral("東京都") && name.endsWith(QStringLiteral("区")))) {
            add(pref + name, area);
            continue;
        }
        // A town or village: grouped by its district (郡) when it has one.
        QString district, town;
        for (const QString& a : addressNames.value(pref)) {
            int gun = a.indexOf(QStringLiteral("郡"));
            // gun > 0 passes over names that begin with 郡, such as 郡山市, where the character is not
            // a district ending. The rest must match the whole town name.
            if (gun > 0 && plain(a.mid(gun + 1)) == plain(name)) {
                district = a.left(gun + 1);
                town = a.mid(gun + 1);
                break;
            }
        }
        if (district.isEmpty())
            add(pref + name, area);
        else
            districts[pref + district][area] << town;
    }
    for (auto d = districts.cbegin(); d != districts.cend(); ++d) {
        // A district lying in one area needs just its own name as the entry. One shared by two or
        // more areas is written out town by town, since its name alone would not settle the area.
        if (d->size() == 1) {
            add(d.key(), d->firstKey());
            continue;
        }
        for (auto a = d->cbegin(); a != d->cend(); ++a)
            for (const QString& town : *a)
                add(d.key() + town, a.key());
    }
    // A prefecture that is a single area is one entry.
    const QString nara = QStringLiteral("奈良県");
    QSet<QString> naraCodes;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it.key().startsWith(nara))
            naraCodes.insert(*it);
    // With more than one code among the entries, they stay as they are.
    if (naraCodes.size() == 1) {
        QString code = *naraCodes.begin();
        // erase() returns the following position, so the loop advances only when nothing was
        // removed. The old entries go before the single one is added, or it would be erased with
        // them.
        for (auto it = entries.begin(); it != entries.end();)
            it = it.key().startsWith(nara) ? entries.erase(it) : std::next(it);
        add(nara + QStringLiteral("奈良県全域"), code);
    }
    QStringList lines;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        lines << it.key() + ',' + *it;
    return lines;
}

QByteArray HelperAreaName(const QString& dataDir, QStringList& notes)
{
    QTextCodec* sjis = QTextCodec::codecForName("Shift-JIS");
    if (!sjis)
        throw std::runtime_error("no Shift-JIS codec");
    // The address is kept apart from the line so that sorting compares it without the comma and
    // the code.
    struct Entry {
        QByteArray city;  // Shift-JIS
        QByteArray line;
    };
    std::vector<Entry> entries;
    for (const QString& row : HelperAreaNameLines(dataDir)) {
        QString city = row.section(',', 0, 0);
        Entry e{sjis->fromUnicode(city), sjis->fromUnicode(row)};
        // The codec replaces a character it cannot encode instead of failing, so decoding the
        // bytes again and comparing reveals the loss.
        if (sjis->toUnicode(e.line) != row)
            throw std::runtime_error("not representable in Shift-JIS: " + row.toStdString());
        entries.push_back(e);
    }
    // Shift-JIS byte order, with 京都府 after every other prefecture: entries that share a
    // longer beginning stand next to each other, which the helper's early-stopping scan needs.
    const QByteArray kyoto = sjis->fromUnicode(QStringLiteral("京都府"));
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        // When exactly one of the two is in 京都府, it goes second: if that is a, kb is false and a
        // does not come first.
        bool ka = a.city.startsWith(kyoto), kb = b.city.startsWith(kyoto);
        if (ka != kb)
            return kb;
        // Bytes are compared, and a name that is the beginning of another comes before it, so 佐世保市
        // precedes 佐世保市宇久町.
        return a.city < b.city;
    });
    QByteArray out;
    for (const Entry& e : entries)
        out += e.line + "\r\n";
    notes << QStringLiteral("Helper AreaName: %1 entries").arg(entries.size());
    return out;
}

QByteArray HelperAreaCode(const QString& dataDir)
{
    QTextCodec* sjis = QTextCodec::codecForName("Shift-JIS");
    if (!sjis)
        throw std::runtime_error("no Shift-JIS codec");
    QByteArray out;
    for (const QString& line : AreaNameLines(dataDir)) {
        int code = line.section(',', 0, 0).toInt();
        QString name = line.section(',', 1);
        // The third field is the code without its last digit, padded to two places: 350 gives 35
        // and 55 gives 05.
        out += sjis->fromUnicode(QStringLiteral("%1,%2,%3").arg(name).arg(code).arg(code / 10, 2, 10, QLatin1Char('0')));
        out += "\r\n";
    }
    return out;
}

QByteArray HelperCityCode(const QString& dataDir, QStringList& notes)
{
    // muni5,jma_code7,prefecture,jma_name,address_name,area_code,area_name
    QStringList rows = ReadLines(QDir(dataDir).filePath("jma/CityCode_Area.csv"));
    // The heading has seven fields like the data, so without this test and the removal below it
    // could pass as a municipality.
    if (rows.isEmpty() || !rows.front().startsWith("muni5,"))
        throw std::runtime_error("jma/CityCode_Area.csv: missing or without its header");
    rows.removeFirst();
    QMap<QString, QList<QStringList>> byCode;
    for (const QString& row : rows) {
        const QStringList f = row.split(',');
        if (f.size() != 7)
            throw std::runtime_error("jma/CityCode_Area.csv: bad row " + row.toStdString());
        byCode[f[0]].append(f);
    }
    QByteArray out;
    int split = 0;
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        QList<QStringList> group = *it;
        // A municipality split between two areas: the row with the shorter address name is the
        // municipality itself, the other names the oaza (町) it takes, e.g. "佐世保市宇久町" or
        // "薩摩川内市(上甑町/下甑町/里町/鹿島町)".
        std::sort(group.begin(), group.end(), [](const QStringList& a, const QStringList& b) { return a[4].size() < b[4].size(); });
        // After the sort, the front row supplies the city name that all rows of the group are
        // written with.
        const QString city = group.front()[4];
        for (const QStringList& f : group) {
            QString prefixes;
            // Comparing addresses picks out the front row, so f has to stay a reference. With a
            // copy the test would always hold, and the city's own row would count as a split one.
            if (&f != &group.front()) {
                if (!f[4].startsWith(city))
                    throw std::runtime_error("jma/CityCode_Area.csv: split row not under its city: " + f[4].toStdString());
                prefixes = f[4].mid(city.size());
                // Only the brackets go and the slashes stay as separators: 薩摩川内市(上甑町/下甑町/里町/鹿島町)
                // leaves 上甑町/下甑町/里町/鹿島町.
                prefixes.remove('(').remove(')');
                ++split;
            }
            // The last field is empty for the municipality itself. This table is UTF-8 with plain
            // line feeds, unlike the Shift-JIS tables above with their CRLF endings.
            out += QStringLiteral("%1,%2,%3,%4,%5\n").arg(f[0], f[2], city, f[5], prefixes).toUtf8();
        }
    }
    notes << QStringLiteral("Helper CityCode: %1 municipalities, %2 split rows").arg(byCode.size()).arg(split);
    return out;
}

}  // namespace datagen

/*
 * Builds the station table by joining a list of observation points with the NIED site list, then
 * writes it as CSV lines. BuildStationTable reads both inputs, looks up each station's area
 * through FindArea, and takes the prefecture code and name from the resulting index. Only when all
 * rows exist does ChooseTraceStations run, because it compares stations with each other and needs
 * their final enabled and suspended flags. SpotListLines then formats the finished table.
 * Inconsistent input raises an exception, while a station missing from the NIED list only adds a
 * note.
 */
#include "stations.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace datagen {

namespace {

// Elevation and depth stay text because they are copied unchanged into the CSV.
struct NiedSite {
    QString nameAlpha;
    QString elevation;
    QString depth;
    bool suspended = false;
};

// Keys the sites by the first column; a repeated code replaces the earlier entry. Lines with fewer
// than nine fields are skipped, and fields are split at every comma, with no support for quoting.
QHash<QString, NiedSite> ReadNiedSites(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot open " + path.toStdString());
    QHash<QString, NiedSite> sites;
    while (!f.atEnd()) {
        QStringList fields = QString::fromUtf8(f.readLine()).trimmed().split(',');
        if (fields.size() < 9)
            continue;
        NiedSite s;
        s.nameAlpha = fields[1];
        // An unknown elevation becomes an empty field, whereas an unknown depth becomes "0".
        s.elevation = fields[4] == "NA" ? QString() : fields[4];
        s.depth = fields[5] == "NA" ? QStringLiteral("0") : fields[5];
        s.suspended = fields[8] == "suspension";
        sites.insert(fields[0], s);
    }
    return sites;
}

// A parse error leaves a null document, which fails the array test and throws. Valid JSON with an
// object at the top level is rejected as well.
QJsonArray ReadJsonArray(const QString& path)
{
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(ReadDataFile(path), &err);
    if (!doc.isArray())
        throw std::runtime_error(path.toStdString() + ": " + err.errorString().toStdString());
    return doc.array();
}

// Both data sets carry the same fields under differently cased keys.
QJsonValue Field(const QJsonObject& o, const char* key)
{
    QString k = QString::fromLatin1(key);
    // The lower-case key is tried first; only then is its Pascal form built, so "is_suspended"
    // becomes "IsSuspended".
    if (o.contains(k))
        return o.value(k);
    k[0] = k[0].toUpper();
    QString pascal;
    bool up = true;
    for (QChar c : k) {
        if (c == '_') {
            up = true;
            continue;
        }
        pascal += up ? c.toUpper() : c;
        up = false;
    }
    // With neither spelling present this yields an undefined value, which callers read as an empty
    // string, 0, false or an empty object.
    return o.value(pascal);
}

// A code of -1 means no area was found. The match text records which rule decided and ends up in
// the row's areaMatch, which the run's notes count.
struct AreaHit {
    int code = -1;
    QString match;
};

// Tries three rules in turn: the area containing the point, the nearest area of all, and, if the
// result lies in another prefecture than the station list says, the nearest area within that
// prefecture. The last rule overrides even an "inside" hit, so a station just across a border
// keeps its listed prefecture.
AreaHit FindArea(const std::vector<TopoFeature>& areas, QPointF p, const QString& prefecture)
{
    AreaHit hit;
    for (const TopoFeature& f : areas) {
        QString c = f.properties.value("code").toString();
        if (!c.isEmpty() && Contains(f.shape, p)) {
            hit = {c.toInt(), QStringLiteral("inside")};
            break;
        }
    }
    // Linear search over the areas that have a code. The strict comparison keeps the first of
    // equally distant areas, and the code stays -1 if the prefecture filter leaves none.
    auto nearest = [&](bool samePrefecture) {
        AreaHit best;
        double bestKm = std::numeric_limits<double>::infinity();
        for (const TopoFeature& f : areas) {
            QString c = f.properties.value("code").toString();
            if (c.isEmpty())
                continue;
            int pi = PrefIndexOfAreaCode(c.toInt());
            // The index test has to come first, so that PrefectureOfArea is not asked about a
            // negative index.
            if (samePrefecture && (pi < 0 || PrefectureOfArea(pi) != prefecture))
                continue;
            double km = DistanceKm(f.shape, p);
            if (km < bestKm) {
                bestKm = km;
                best.code = c.toInt();
            }
        }
        return best;
    };
    if (hit.code < 0) {
        hit = nearest(false);
        hit.match = QStringLiteral("nearest");
    }
    int pi = PrefIndexOfAreaCode(hit.code);
    // A prefecture of "-" switches the check off, leaving the purely geographic result in place.
    if (prefecture != "-" && (pi < 0 || PrefectureOfArea(pi) != prefecture)) {
        // This can return -1 when no area carries the prefecture's name; the caller stops the
        // build if the index derived from it is negative.
        hit = nearest(true);
        hit.match = QStringLiteral("nearest-in-prefecture");
    }
    return hit;
}

// Up to 100 trace positions: 50 chart rows of two neighbouring stations each, the rows' first
// stations spread evenly over the country (farthest-point order), rows ordered north to south.
void ChooseTraceStations(std::vector<StationRow>& rows)
{
    // Holds indices into rows, not stations, so that the positions can be written back at the end.
    // The same condition gives the "loaded" count in the run's notes.
    std::vector<size_t> usable;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].enabled && !rows[i].suspended)
            usable.push_back(i);
    // Too few stations for even one pair: every trace value is left as it came.
    if (usable.size() < 2)
        return;
    auto geo = [&](size_t i) { return QPointF(rows[i].lon, rows[i].lat); };
    // A row's two stations should share their ground: isolated stations (remote islands with a
    // single station) are not chosen.
    std::vector<size_t> paired;
    for (size_t i : usable)
        for (size_t j : usable)
            if (i != j && GreatCircleKm(geo(i), geo(j)) < 50.0) {
                // One neighbour within 50 km is enough; the break keeps a station from being
                // listed once per neighbour.
                paired.push_back(i);
                break;
            }
    usable.swap(paired);
    if (usable.size() < 2)
        return;

    // Start next to Tokyo so that the spread does not depend on the list order.
    size_t first = usable[0];
    double firstKm = 1e18;
    for (size_t i : usable) {
        double km = GreatCircleKm(geo(i), QPointF(139.6917, 35.6895));
        if (km < firstKm) {
            firstKm = km;
            first = i;
        }
    }
    // Half the usable count leaves a partner for every row: 61 usable stations give 30 rows, and
    // from 100 on the limit of 50 applies.
    const size_t rowCount = std::min<size_t>(50, usable.size() / 2);
    std::vector<size_t> centres{first};
    // Distance from each station to its closest centre so far, indexed like rows. Each round only
    // compares with the centre added last, since the minimum already covers the earlier ones.
    std::vector<double> nearestKm(rows.size(), 1e18);
    while (centres.size() < rowCount) {
        size_t last = centres.back();
        size_t far = usable[0];
        double farKm = -1;
        for (size_t i : usable) {
            nearestKm[i] = std::min(nearestKm[i], GreatCircleKm(geo(i), geo(last)));
            // A chosen centre has distance 0 to itself, so any station lying elsewhere beats it.
            // Starting farKm at -1 lets the first candidate always be accepted.
            if (nearestKm[i] > farKm) {
                farKm = nearestKm[i];
                far = i;
            }
        }
        centres.push_back(far);
    }
    // Has to happen before the numbering, because positions are handed out in this order.
    std::sort(centres.begin(), centres.end(), [&](size_t a, size_t b) { return rows[a].lat > rows[b].lat; });

    // All centres are reserved in advance, otherwise an early row could take a later row's centre
    // as its partner.
    QSet<size_t> taken(centres.begin(), centres.end());
    int position = 0;
    for (size_t c : centres) {
        size_t mate = c;
        double mateKm = 1e18;
        // Picks the nearest station still free. The 50 km limit is not applied again, so a partner
        // can lie farther away when closer ones are already taken.
        for (size_t i : usable) {
            if (taken.contains(i))
                continue;
            double km = GreatCircleKm(geo(i), geo(c));
            if (km < mateKm) {
                mateKm = km;
                mate = i;
            }
        }
        taken.insert(mate);
        // Row k of the chart gets positions 2k for its centre and 2k + 1 for the partner, 99 at
        // the highest, which stays clear of the 255 used for "no trace".
        rows[c].trace = position++;
        rows[mate].trace = position++;
    }
}

}  // namespace

// The layout selects the point list, the caption and how pixel positions are read; the NIED list
// and the area lookup are the same for both. Rows keep the order of the point list.
StationTable BuildStationTable(const QString& dataDir, StationLayout layout,
                               const std::vector<TopoFeature>& jmaAreas,
                               const std::vector<PrefRow>& prefs, QStringList& notes)
{
    QDir dir(dataDir);
    const auto nied = ReadNiedSites(dir.filePath("stations/nied-sitepub_all_en.csv"));
    const bool current = layout == StationLayout::Current;
    const QJsonArray points = ReadJsonArray(dir.filePath(
        current ? "stations/ingen084-intensity-points.json" : "stations/jishinalert-ShindoObsPoints-2022-01.json"));

    // Pixels that disagree with every other source by many pixels and are absent in 2022.
    static const QSet<QString> doubtfulPixels = {"HKD086", "SMN016", "TYM009"};
    // Sea-floor stations in Sagami Bay: nearest land area of Hiratsuka, reaction area 相模湾.
    static const QSet<QString> sagamiBay = {"KNG201", "KNG202", "KNG203", "KNG204", "KNG205", "KNG206"};

    StationTable table;
    table.caption = current ? QStringLiteral("SpotData version 6 (2025/11/05)")
                            : QStringLiteral("SpotData version 6 (2022/01/17)");
    for (const auto& v : points) {
        QJsonObject o = v.toObject();
        StationRow row;
        row.code = Field(o, "code").toString();
        row.name = Field(o, "name").toString();
        QString type = Field(o, "type").toString().toLower();
        // Anything not starting with "kik", including a missing type, counts as Knet.
        row.kind = type.startsWith("kik") ? QStringLiteral("Kiknet") : QStringLiteral("Knet");
        QJsonObject loc = Field(o, "location").toObject();
        row.lat = Field(loc, "latitude").toDouble();
        row.lon = Field(loc, "longitude").toDouble();
        // The 2022 list appends the sub-prefecture ("北海道 宗谷支庁").
        QString region = Field(o, "region").toString().section(QLatin1Char(' '), 0, 0);
        // An unknown code yields a default site with empty texts and no suspension, so the station
        // is kept and only noted.
        const NiedSite site = nied.value(row.code);
        if (!nied.contains(row.code))
            notes << QStringLiteral("SpotList: %1 missing from the NIED list").arg(row.code);
        row.nameAlpha = site.nameAlpha;
        row.elevation = site.elevation;
        // Knet rows always get depth 0, whatever the site list says; only Kiknet rows use the
        // listed value.
        row.depth = row.kind == "Knet" ? QStringLiteral("0") : site.depth;
        // Either source is enough to mark a station as suspended.
        row.suspended = Field(o, "is_suspended").toBool() || site.suspended;

        QJsonValue point = Field(o, "point");
        // Without a point object the row keeps its default position and enabled flag, but it still
        // appears in the table.
        if (point.isObject()) {
            QJsonObject p = point.toObject();
            // The current list splits the pixel into a centre and an offset; the 2022 list has
            // only X and Y, so the offsets keep their defaults.
            if (current) {
                QJsonObject centre = p.value("center_point").toObject();
                QJsonObject offset = p.value("offset").toObject();
                row.x = centre.value("x").toInt();
                row.y = centre.value("y").toInt();
                row.offsetX = offset.value("x").toInt();
                row.offsetY = offset.value("y").toInt();
            } else {
                row.x = p.value("X").toInt();
                row.y = p.value("Y").toInt();
            }
            // A doubtful pixel is still recorded, but the row is not enabled, which also keeps it
            // out of the trace selection.
            row.enabled = !(current && doubtfulPixels.contains(row.code));
        }

        // These stations skip FindArea, and their index is set by hand rather than derived from
        // the area code as in the other branch.
        if (sagamiBay.contains(row.code)) {
            row.areaCode = 361;
            row.areaMatch = QStringLiteral("fixed");
            row.prefIndex = 50;
        } else {
            AreaHit hit = FindArea(jmaAreas, QPointF(row.lon, row.lat), region);
            row.areaCode = hit.code;
            row.areaMatch = hit.match;
            row.prefIndex = PrefIndexOfAreaCode(hit.code);
        }
        // Must precede the lookups below: a negative index cast to size_t would become a huge
        // number.
        if (row.prefIndex < 0)
            throw std::runtime_error("station without prefecture area: " + row.code.toStdString());
        row.prefCode = prefs.at(size_t(row.prefIndex)).code;
        row.prefecture = prefs.at(size_t(row.prefIndex)).name;
        // SpotListLines joins fields without quoting, so a comma in a name would shift every later
        // column.
        if (row.name.contains(',') || row.nameAlpha.contains(','))
            throw std::runtime_error("comma in a station name: " + row.code.toStdString());
        table.rows.push_back(row);
    }
    ChooseTraceStations(table.rows);
    return table;
}

// Two header lines come before the data: the caption followed by 1 to 18, then the column names.
// Both have 19 fields, like every row.
QStringList SpotListLines(const StationTable& table)
{
    QStringList lines;
    QStringList head{table.caption};
    for (int i = 1; i <= 18; ++i)
        head << QString::number(i);
    lines << head.join(',');
    lines << QStringLiteral("Enabled,Suspended,DataKind,SpotCode,SpotName,NameAlpha,AreaCode,Prefecture,PrefCode,"
                            "PrefIndex,Latitude,Longitude,Elevation,Depth,X,Y,OffsetX,OffsetY,Trace50");
    for (const StationRow& r : table.rows) {
        QStringList f;
        // The order must match the column names above. Coordinates get four decimals, as in
        // 35.6895, and QString::number writes a decimal point in any locale, so no stray comma can
        // split a field.
        f << QString::number(r.enabled ? 1 : 0) << QString::number(r.suspended ? 1 : 0) << r.kind << r.code
          << r.name << r.nameAlpha << QString::number(r.areaCode) << r.prefecture << QString::number(r.prefCode)
          << QString::number(r.prefIndex) << QString::number(r.lat, 'f', 4) << QString::number(r.lon, 'f', 4)
          << r.elevation << r.depth << QString::number(r.x) << QString::number(r.y) << QString::number(r.offsetX)
          << QString::number(r.offsetY) << QString::number(r.trace);
        lines << f.join(',');
    }
    return lines;
}

}  // namespace datagen

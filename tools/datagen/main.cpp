// datagen: builds the embedded tables from the public data sets.
//
//   datagen <data dir> <resources dir> [--helper <helper resources dir>] [--preview <dir>]
//
// Writes <resources>/tables/*.csv|txt|bin, <resources>/images/MapData.png and the helper's
// AreaName.txt / AreaCode.txt / CityCode.csv (default <resources>/../helper/resources).

#include <QGuiApplication>
#include <QDir>
#include <QMap>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
#include <exception>

#include "basemap.h"
#include "generate.h"
#include "jma_tables.h"
#include "preview.h"
#include "stations.h"

using namespace datagen;

namespace {

// QSaveFile collects the data in a temporary file and renames it over the target in commit(). A
// short write or failed commit therefore throws while a file from an earlier run stays intact.
void WriteBytes(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
    std::printf("wrote %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(data.size()));
}

// Each line, the last included, ends in a bare LF, and the text is UTF-8. The helper tables arrive
// already encoded, so they go to WriteBytes directly; this function would re-encode them.
void WriteLines(const QString& path, const QStringList& lines)
{
    WriteBytes(path, (lines.join('\n') + '\n').toUtf8());
}

}  // namespace

int main(int argc, char** argv)
{
    // The platform plugin is picked in the QGuiApplication constructor, so this has to come first.
    // Offscreen lets the tool run with no display; a value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString helperDir, previewDir;
    // The bound i + 1 makes sure an option has a value after it. A trailing "--helper" alone stays
    // in the list and trips the count check below.
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--helper" || args[i] == "--preview") {
            (args[i] == "--helper" ? helperDir : previewDir) = args[i + 1];
            args.remove(i, 2);
            // After the removal the next argument sits at i, so the index steps back to visit it.
            // With {data, --helper, h, res} the pair goes at i = 1 and {data, res} remains.
            --i;
        }
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: datagen <data dir> <resources dir> [--helper DIR] [--preview DIR]\n");
        return 2;
    }
    const QString data = args[0];
    const QDir out(args[1]);
    if (helperDir.isEmpty())
        helperDir = out.filePath("../helper/resources");
    try {
        QStringList notes;
        // QSaveFile does not create directories, so they must exist before the first write.
        out.mkpath("tables");
        out.mkpath("images");
        QDir().mkpath(helperDir);
        const QString tables = out.filePath("tables");

        WriteLines(tables + "/AreaName.csv", AreaNameLines(data));
        WriteLines(tables + "/Epicenter.csv", EpicenterLines(data));
        WriteBytes(tables + "/SojihyoData.bin", SojihyoData(data, notes));

        // The references below point into g, which has to live until the previews are done.
        const Generated g = Generate(data, notes);
        const BaseMap& map = g.map;
        const auto& prefs = g.prefs;
        const auto& labels = g.labels;
        const StationTable& stations = g.stations;
        {
            // commit() comes last in the chain, so a failed PNG encode never replaces the existing
            // image.
            QSaveFile f(out.filePath("images/MapData.png"));
            if (!f.open(QIODevice::WriteOnly) || !map.templ.save(&f, "PNG") || !f.commit())
                throw std::runtime_error("cannot write MapData.png");
            std::printf("wrote %s\n", qPrintable(out.filePath("images/MapData.png")));
        }
        WriteLines(tables + "/MaskData.txt", MaskDataLines(map));
        WriteLines(tables + "/PrefData.csv", PrefDataLines(prefs));
        WriteLines(tables + "/PrefLabel.csv", PrefLabelLines(labels));
        WriteLines(tables + "/SpotList.csv", SpotListLines(stations));
        int enabled = 0, loaded = 0, traced = 0;
        QMap<QString, int> matches;
        for (const StationRow& r : stations.rows) {
            enabled += r.enabled;
            loaded += r.enabled && !r.suspended;
            // A trace of 255 marks a station that is in no chart row; assigned positions run from
            // 0 to 99.
            traced += r.trace != 255;
            matches[r.areaMatch]++;
        }
        notes << QStringLiteral("SpotList: %1 rows, %2 with a pixel in use, %3 loaded (in use and not suspended), "
                                "%4 trace stations")
                     .arg(stations.rows.size()).arg(enabled).arg(loaded).arg(traced);
        // QMap iterates in key order, which keeps these notes in the same order from run to run.
        for (auto it = matches.cbegin(); it != matches.cend(); ++it)
            notes << QStringLiteral("SpotList area match %1: %2").arg(it.key()).arg(it.value());

        WriteLines(tables + "/MapPos.csv", MapPosLines(map, notes));

        WriteBytes(QDir(helperDir).filePath("AreaName.txt"), HelperAreaName(data, notes));
        WriteBytes(QDir(helperDir).filePath("AreaCode.txt"), HelperAreaCode(data));
        WriteBytes(QDir(helperDir).filePath("CityCode.csv"), HelperCityCode(data, notes));

        if (!previewDir.isEmpty()) {
            QDir().mkpath(previewDir);
            WritePreviews(previewDir, map, labels, stations);
        }
        // Notes appear only after everything succeeded. On an exception they are dropped, and
        // tables written earlier in the run remain on disk.
        for (const QString& n : notes)
            std::printf("note: %s\n", qPrintable(n));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}

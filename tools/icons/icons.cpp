// soriva-icons DIR: writes the program's icons for installation: DIR/hicolor/NxN/apps/soriva.png
// for the usual sizes and DIR/hicolor/scalable/apps/soriva.svg.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "app/desktop_entry.h"
#include "app/program_image.h"

// Returns 2 for a wrong argument count, 1 at the first icon that cannot be written, leaving the
// earlier ones in place, and 0 when done.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soriva-icons DIR\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
  const QString name = QLatin1String(DesktopAppId);
  // The size fills both halves of the directory name, so 48 gives 48x48/apps. mkpath comes first
  // because saving does not create directories.
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const QString dir = root + QStringLiteral("%1x%1/apps").arg(size);
    if (!QDir().mkpath(dir) || !ProgramImage(size).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) {
      std::fprintf(stderr, "soriva-icons: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  const QString svgDir = root + QStringLiteral("scalable/apps");
  QDir().mkpath(svgDir);
  QFile svg(svgDir + QLatin1Char('/') + name + QStringLiteral(".svg"));
  // Opening fails if the directory is absent, which also covers a failed mkpath above.
  if (!svg.open(QIODevice::WriteOnly) || svg.write(ProgramImageSvg(256)) < 0) {
    std::fprintf(stderr, "soriva-icons: cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  return 0;
}

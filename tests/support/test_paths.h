#pragma once
// Where tests find their inputs, and reading one back.

#include <QFile>
#include <QString>
#include <QtGlobal>

// A file under tests/fixtures/.
inline QString FixturePath(const QString& name) {
  return QStringLiteral(SORIVA_SOURCE_DIR "/tests/fixtures/") + name;
}

// The public data sets folder (SORIVA_DATA_DIR), or empty when absent; tests skip then.
inline QString DataDir() { return qEnvironmentVariable("SORIVA_DATA_DIR"); }

// A whole file as UTF-8 text; empty when it cannot be read.
inline QString ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

#pragma once
// Where tests find their inputs.

#include <QString>
#include <QtGlobal>

// A file under tests/fixtures/.
inline QString FixturePath(const QString& name) {
  return QStringLiteral(SORIVA_SOURCE_DIR "/tests/fixtures/") + name;
}

// The public data sets folder (SORIVA_DATA_DIR), or empty when absent; tests skip then.
inline QString DataDir() { return qEnvironmentVariable("SORIVA_DATA_DIR"); }

// The real monitor image the benchmarks read: from the data sets when SORIVA_DATA_DIR is set,
// else the test fixture.
#pragma once

#include <QString>
#include <QtGlobal>

inline QString MonitorSamplePath() {
  const QString dataDir = qEnvironmentVariable("SORIVA_DATA_DIR");
  return dataDir.isEmpty() ? QStringLiteral(SORIVA_SOURCE_DIR "/tests/fixtures/monitor_20220322155007.jma_s.gif")
                           : dataDir + QStringLiteral("/monitor-samples/20220322155007.jma_s.gif");
}

#pragma once
// The environment the whole program runs in under test: headless, its runtime folder in the
// test's temporary folder, and LeakSanitizer told about a leak that is not ours.

#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment ProgramEnvironment(const QString& runtimeDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", runtimeDir);
  // Only for builds with LeakSanitizer: a leak inside PulseAudio's client library is not ours.
  const QString lsan = env.value("LSAN_OPTIONS");
  env.insert("LSAN_OPTIONS", (lsan.isEmpty() ? QString() : lsan + ":") +
                                 QStringLiteral("suppressions=" SORIVA_SOURCE_DIR "/tests/e2e/lsan.supp"));
  return env;
}

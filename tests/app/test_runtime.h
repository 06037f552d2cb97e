#pragma once
// A runtime for tests: a stand-in player and keyring, and settings that send every request of the
// program to a loopback site (which answers 404) instead of the outside world.

#include <QDir>
#include <memory>

#include "app/runtime.h"
#include "common/globals.h"
#include "options/fake_credential_store.h"
#include "sim/sim_ini.h"
#include "sound/sound_test_support.h"
#include "support/loopback_server.h"

inline std::unique_ptr<TRuntime> StartTestRuntime(const QString& appDir, TLoopbackServer& site) {
  AppDir = appDir;
  AppClosing = false;
  site.SetHandler([](const TLoopbackRequest&) { return TLoopbackResponse::WithStatus(404); });
  UpdateIniFile(QDir(appDir).filePath(QStringLiteral("Soriva.ini")), SimHostSettings(site.Port(), site.Port()));
  TRuntimePlatform platform;
  platform.Player = std::make_unique<TFakePlayer>();
  platform.Credentials = std::make_shared<TFakeCredentialStore>();
  return std::make_unique<TRuntime>(std::move(platform));
}

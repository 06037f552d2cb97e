#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/runtime.h"
#include "app/test_runtime.h"
#include "map/monitor_pipeline.h"
#include "monitor/kyoshin_access.h"
#include "monitor/monitor_state.h"

TEST(Runtime, StartsAndStopsRepeatedlyWithTheLogAroundEverything) {
  for (int i = 0; i < 3; ++i) {
    QTemporaryDir dir;
    TLoopbackServer site;
    auto runtime = StartTestRuntime(dir.path(), site);
    EXPECT_TRUE(runtime->Monitor().Poller(ktKyoshinA) && runtime->Monitor().Poller(ktKyoshinC));
    runtime.reset();
    EXPECT_TRUE(AppClosing.load());
    AppClosing = false;
    QFile log(dir.filePath("SorivaInfo.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const qsizetype start = text.indexOf("---------- Soriva: Start");
    const qsizetype pollers = text.indexOf("TKyoshinAccess:start thread");
    const qsizetype end = text.indexOf("---------- Soriva: End");
    EXPECT_TRUE(start >= 0 && pollers > start && end > pollers) << text.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("Soriva.ini")));
  }
}

TEST(Runtime, SwitchesWithoutTheirPartReportOff) {
  QTemporaryDir dir;
  TLoopbackServer site;
  auto runtime = StartTestRuntime(dir.path(), site);
  EXPECT_FALSE(runtime->SwitchEEW());
  EXPECT_FALSE(runtime->SwitchMonitor());
  EXPECT_FALSE(runtime->SwitchShindo());
  EXPECT_FALSE(MonitorAnalyzeOn.load());
  EXPECT_FALSE(ShindoOn.load());
  runtime.reset();
  AppClosing = false;
}

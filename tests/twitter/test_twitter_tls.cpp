#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "support/test_paths.h"
#include "twitter/twitter_bot.h"

// Certificates are verified: a server signed by the test authority is refused by default and
// accepted once that authority (and only it) is trusted. The server is openssl's own test server
// on loopback, which answers any GET with a status page.
TEST(TwitterTls, CertificatesAreVerifiedAgainstTheTrustedAuthority) {
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  if (openssl.isEmpty()) GTEST_SKIP() << "no openssl program";
  QProcess server;
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.start(openssl, {"s_server", "-accept", "127.0.0.1:0", "-www", "-cert", FixturePath("test-ca-server.pem"),
                         "-key", FixturePath("test-ca-server.key")});
  ASSERT_TRUE(server.waitForStarted());
  QString output;
  int port = 0;
  for (int i = 0; i < 100 && port == 0; ++i) {
    server.waitForReadyRead(100);
    output += QString::fromUtf8(server.readAll());
    const auto m = QRegularExpression(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)")).match(output);
    if (m.hasMatch()) port = m.captured(1).toInt();
  }
  ASSERT_GT(port, 0) << output.toStdString();

  TTwitterEndpoints endpoints;
  endpoints.Configuration = QStringLiteral("https://localhost:%1/1.1/help/configuration.json").arg(port);
  QStringList messages;
  auto bot = std::make_unique<TTwitterBot>("key", "secret", [&](const QString& a, const QString& b) { messages << a + " | " + b; },
                                           endpoints);
  bot->SetAccessToken("token", "token-secret");
  EXPECT_TRUE(bot->GetConfiguration().isEmpty());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Error: GetConfiguration | Failed")) << messages[0].toStdString();

  bot->SetCaFileForTests(FixturePath("test-ca.pem"));
  EXPECT_TRUE(bot->GetConfiguration().contains("s_server")) << messages.join('\n').toStdString();
  EXPECT_EQ(messages.last(), "Info: GetConfiguration | OK");
  server.kill();
  server.waitForFinished();
}

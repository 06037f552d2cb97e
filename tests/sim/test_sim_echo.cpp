/*
 * Passes requests straight to TSimSite::Handle, without a socket, and checks the echo page's
 * answers; the GET depends on the bodies left by the POSTs before it.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "sim/sim_echo.h"
#include "sim/sim_site.h"

// The webhook receiver answers a POST with its body and lists what it got, one body a line.
TEST(SimEcho, AnswersWithTheBodyAndListsBodies) {
  const TDateTime start = TDateTime::Encode(2024, 5, 1, 12, 0, 0);
  TScopedFakeClock clock{start};
  const auto levels = LoadSimLevels(QStringLiteral("miyagi"), start);
  ASSERT_TRUE(levels);
  TSimSite site(levels, 1500);
  auto request = [&](const QByteArray& method, const QByteArray& body) {
    TSimRequest r;
    r.Method = method;
    r.Target = "/_sim/echo";
    r.Headers = {{"Content-Type", "application/json"}};
    r.Body = body;
    r.Arrival = Clock().NowJst();
    return site.Handle(r);
  };
  const TSimAnswer first = request("POST", R"({"event":"eew.first"})");
  EXPECT_EQ(first.Status, 200);
  EXPECT_EQ(first.Body, R"({"event":"eew.first"})");
  EXPECT_EQ(first.ContentType, "application/json");
  // The line break inside this body comes back as a space in the list, which keeps one body to one
  // line.
  request("POST", "{\n\"event\":\"eew.final\"}");
  EXPECT_EQ(request("GET", {}).Body, "{\"event\":\"eew.first\"}\n{ \"event\":\"eew.final\"}\n");
  EXPECT_EQ(request("PUT", "x").Status, 405);
  // One byte over the limit is enough for a 413.
  EXPECT_EQ(request("POST", QByteArray(TSimEcho::MaxBodyBytes + 1, 'x')).Status, 413);
}

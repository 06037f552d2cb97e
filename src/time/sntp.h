#pragma once
// SNTP (RFC 4330): one request and its reply over UDP. A reply counts only when it comes from the
// server asked, answers our request (its originate timestamp is our transmit timestamp), is a
// synchronised server's (mode 4, stratum 1 to 15, leap indicator not 3) and gives an offset
// within the bound.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

#include "common/date_time.h"

struct TSntpConfig {
  QString Host;  // NetAccess.NTPServerURL
  int Port = 123;  // NetAccess.NTPPort
  int TimeoutMs = 3000;  // name look-up and the wait for the reply, each
  // A larger offset is refused as a broken or forged answer.
  int64_t MaxOffsetMs = 3'600'000;
};

struct TSntpResult {
  bool Ok = false;
  int64_t OffsetMs = 0;  // local clock minus server clock
  int64_t DelayMs = 0;   // round trip less the server's own time
  QString Error;
};

constexpr int SntpPacketSize = 48;

// NTP timestamps (seconds since 1900 UTC in the high 32 bits, fraction in the low 32) to and from
// Japan clock time. Seconds with the top bit clear are read in the era that starts in 2036.
uint64_t ToNtpTimestamp(TDateTime jst);
TDateTime FromNtpTimestamp(uint64_t timestamp);

// A client request (version 4, mode 3) carrying transmit as its transmit timestamp.
QByteArray BuildSntpRequest(uint64_t transmit);

// Checks a reply to the request sent with transmit at local time t1 and received at t4.
TSntpResult ParseSntpReply(const QByteArray& reply, uint64_t transmit, TDateTime t1, TDateTime t4,
                           int64_t maxOffsetMs);
// True when the reply's originate timestamp is transmit (the reply answers that request).
bool SntpReplyAnswers(const QByteArray& reply, uint64_t transmit);

// Looks the host up, sends one request and waits for its reply. Replies from elsewhere and
// replies to other requests are ignored. Setting cancel abandons the exchange within 50 ms.
TSntpResult SntpExchange(const TSntpConfig& config, const std::atomic<bool>* cancel = nullptr);

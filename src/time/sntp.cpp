/*
 * Measures how far the local Japan-time clock is from a time server with a single UDP exchange.
 * SntpExchange resolves the host, sends a request carrying a transmit value, drops datagrams that
 * do not match it, and hands the first match to ParseSntpReply with the local send and receive
 * times. Failures come back as text in Error with Ok left false. Waiting is cut into slices of at
 * most 50 ms, so that the cancel flag is noticed quickly.
 */
#include "time/sntp.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <cstdlib>

#include "common/clock.h"

namespace {
// 1900-01-01 00:00 UTC is 1900-01-01 09:00 in Japan: two days and nine hours after the TDateTime epoch.
constexpr int64_t NtpEpochJstMs = 2 * TDateTime::MsPerDay + 9 * 3'600'000LL;
constexpr int64_t EraSeconds = int64_t(1) << 32;
constexpr int PollSliceMs = 50;

// Does no bounds check: the packet must hold at least offset + 8 bytes, so callers test the size
// against SntpPacketSize first. In a reply, offset 24 is the originate, 32 the receive and 40 the
// transmit timestamp.
uint64_t ReadTimestamp(const QByteArray& packet, int offset) {
  return qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(packet.constData()) + offset);
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// Resolves a name on the calling thread with a local event loop, so that a stop does not wait
// for a slow name server.
QHostAddress Resolve(const QString& host, int timeoutMs, const std::atomic<bool>* cancel, QString& error) {
  QHostAddress literal;
  if (literal.setAddress(host)) return literal;
  QEventLoop loop;
  QHostInfo info;
  bool done = false;
  // With loop as the context object, the callback runs on this thread and may write to the locals
  // it captures by reference.
  const int id = QHostInfo::lookupHost(host, &loop, [&](const QHostInfo& result) {
    info = result;
    done = true;
    loop.quit();
  });
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (Cancelled(cancel) || elapsed.hasExpired(timeoutMs)) loop.quit();
  });
  tick.start(PollSliceMs);
  // A quit that comes before exec has no effect, so the loop is entered only while the result is
  // still outstanding.
  if (!done) loop.exec();
  if (!done) {
    QHostInfo::abortHostLookup(id);
    error = Cancelled(cancel) ? QStringLiteral("cancelled") : QStringLiteral("name look-up timed out: ") + host;
    return {};
  }
  if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
    error = QStringLiteral("host not found: ") + host;
    return {};
  }
  // IPv4 is preferred; an IPv6 address is used only when the name has no IPv4 one.
  for (const QHostAddress& a : info.addresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol) return a;
  return info.addresses().first();
}
}  // namespace

uint64_t ToNtpTimestamp(TDateTime jst) {
  const int64_t ms = jst.Ms() - NtpEpochJstMs;
  // Rounds down for times before 1900 as well, so that rest stays within 0 to 999: ms = -1 gives
  // seconds -1 and rest 999.
  const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const int64_t rest = ms - seconds * 1000;
  // Scales milliseconds to units of 1/2^32 second: 500 becomes 2^31. The mask below lets the
  // seconds wrap at the end of an era.
  const uint64_t fraction = (uint64_t(rest) << 32) / 1000;
  return (uint64_t(seconds & 0xFFFFFFFF) << 32) | (fraction & 0xFFFFFFFF);
}

TDateTime FromNtpTimestamp(uint64_t timestamp) {
  int64_t seconds = int64_t(timestamp >> 32);
  if (!(seconds & 0x80000000)) seconds += EraSeconds;
  // Adding half a unit rounds to the nearest millisecond and undoes the truncation in
  // ToNtpTimestamp: 1 ms is stored as 4294967, which would otherwise read back as 0.
  const int64_t ms = ((timestamp & 0xFFFFFFFF) * 1000 + (uint64_t(1) << 31)) >> 32;
  return TDateTime::FromMs(NtpEpochJstMs + seconds * 1000 + ms);
}

QByteArray BuildSntpRequest(uint64_t transmit) {
  QByteArray packet(SntpPacketSize, '\0');
  packet[0] = char((0 << 6) | (4 << 3) | 3);  // no leap warning, version 4, client
  // Bytes 40 to 47 are the transmit field; a server copies them into the originate field of its
  // reply, which is what SntpReplyAnswers compares.
  qToBigEndian<quint64>(transmit, reinterpret_cast<uchar*>(packet.data()) + 40);
  return packet;
}

bool SntpReplyAnswers(const QByteArray& reply, uint64_t transmit) {
  return reply.size() >= SntpPacketSize && ReadTimestamp(reply, 24) == transmit;
}

TSntpResult ParseSntpReply(const QByteArray& reply, uint64_t transmit, TDateTime t1, TDateTime t4,
                           int64_t maxOffsetMs) {
  TSntpResult r;
  if (reply.size() < SntpPacketSize) {
    r.Error = QStringLiteral("short reply (%1 bytes)").arg(reply.size());
    return r;
  }
  const uint8_t first = uint8_t(reply[0]);
  const int leap = first >> 6;
  const int version = (first >> 3) & 7;
  const int mode = first & 7;
  const int stratum = uint8_t(reply[1]);
  // The first failing test names the error. Stratum 0 comes before the leap test, so a refusal is
  // reported with its kiss code even if the leap indicator is 3 as well.
  if (mode != 4) {
    r.Error = QStringLiteral("not a server reply (mode %1)").arg(mode);
  } else if (version < 1 || version > 4) {
    r.Error = QStringLiteral("unknown version %1").arg(version);
  } else if (stratum == 0) {
    r.Error = QStringLiteral("refused (kiss code %1)").arg(QString::fromLatin1(reply.mid(12, 4)));
  } else if (stratum > 15) {
    r.Error = QStringLiteral("server not synchronised (stratum %1)").arg(stratum);
  } else if (leap == 3) {
    r.Error = QStringLiteral("server clock not synchronised (leap indicator 3)");
  } else if (ReadTimestamp(reply, 24) != transmit) {
    // SntpExchange has already filtered on this, but the function can also be called directly.
    r.Error = QStringLiteral("reply does not answer our request");
  } else if (ReadTimestamp(reply, 32) == 0 || ReadTimestamp(reply, 40) == 0) {
    r.Error = QStringLiteral("reply without server time");
  }
  if (!r.Error.isEmpty()) return r;

  const TDateTime t2 = FromNtpTimestamp(ReadTimestamp(reply, 32));
  const TDateTime t3 = FromNtpTimestamp(ReadTimestamp(reply, 40));
  // Server minus local, the mean of the two legs; the delay is the round trip less the server's time.
  const int64_t serverAhead = ((t2 - t1).count() + (t3 - t4).count()) / 2;
  // Example: t1 = 0, t2 = 110, t3 = 120, t4 = 30 gives a server 100 ms ahead, so OffsetMs is -100
  // and DelayMs is 30 - 10 = 20.
  r.DelayMs = (t4 - t1).count() - (t3 - t2).count();
  r.OffsetMs = -serverAhead;
  // On this refusal OffsetMs and DelayMs stay filled in, so callers must look at Ok before using
  // them.
  if (std::llabs(r.OffsetMs) > maxOffsetMs) {
    r.Error = QStringLiteral("offset %1 ms beyond the bound").arg(r.OffsetMs);
    return r;
  }
  r.Ok = true;
  return r;
}

TSntpResult SntpExchange(const TSntpConfig& config, const std::atomic<bool>* cancel) {
  TSntpResult r;
  if (config.Host.trimmed().isEmpty() || config.Port <= 0 || config.Port > 65535) {
    r.Error = QStringLiteral("no server set");
    return r;
  }
  const QHostAddress server = Resolve(config.Host.trimmed(), config.TimeoutMs, cancel, r.Error);
  if (server.isNull()) return r;

  QUdpSocket socket;
  // UDP to the NTP server goes direct; this also spares the system proxy look-up.
  socket.setProxy(QNetworkProxy::NoProxy);
  // The local address must be of the server's family; port 0 lets the system pick a free one.
  const QHostAddress any = server.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                              : QHostAddress(QHostAddress::AnyIPv4);
  if (!socket.bind(any, 0)) {
    r.Error = QStringLiteral("cannot open a socket: ") + socket.errorString();
    return r;
  }
  // The low bits of the fraction are random, so that a stranger cannot guess what to answer.
  const TDateTime t1 = Clock().NowJst();
  // The 22 changed bits are worth less than 1 ms. The offset is computed from t1 itself, so they
  // do not affect the result.
  const uint64_t transmit = ToNtpTimestamp(t1) ^ (QRandomGenerator::system()->generate() & 0x3FFFFF);
  if (socket.writeDatagram(BuildSntpRequest(transmit), server, quint16(config.Port)) != SntpPacketSize) {
    r.Error = QStringLiteral("cannot send: ") + socket.errorString();
    return r;
  }

  QString ignored;
  QElapsedTimer elapsed;
  elapsed.start();
  while (!elapsed.hasExpired(config.TimeoutMs)) {
    if (Cancelled(cancel)) {
      r.Error = QStringLiteral("cancelled");
      return r;
    }
    // The last slice shrinks to the time left. At least 1 ms is passed on, because a negative wait
    // would mean no time limit to Qt.
    const int wait = int(std::min<int64_t>(PollSliceMs, config.TimeoutMs - elapsed.elapsed()));
    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(std::max(wait, 1))) continue;
    while (socket.hasPendingDatagrams()) {
      const QNetworkDatagram datagram = socket.receiveDatagram(1024);
      // Taken right after the read, so that the checks below do not count as network delay.
      const TDateTime t4 = Clock().NowJst();
      QHostAddress sender = datagram.senderAddress();
      bool isV4 = false;
      const quint32 v4 = sender.toIPv4Address(&isV4);
      // A mapped IPv6 form of an IPv4 sender is reduced to plain IPv4, so that it compares equal
      // to the resolved address.
      if (isV4) sender = QHostAddress(v4);
      if (sender != server || datagram.senderPort() != config.Port) {
        ignored = QStringLiteral("reply from another address");
        continue;
      }
      if (datagram.data().size() < SntpPacketSize) {
        ignored = QStringLiteral("short reply (%1 bytes)").arg(datagram.data().size());
        continue;
      }
      if (!SntpReplyAnswers(datagram.data(), transmit)) {
        // A late answer to an earlier request, or a forged one: keep waiting for ours.
        ignored = QStringLiteral("reply does not answer our request");
        continue;
      }
      // The first matching reply ends the exchange, even when ParseSntpReply refuses it.
      return ParseSntpReply(datagram.data(), transmit, t1, t4, config.MaxOffsetMs);
    }
  }
  r.Error = QStringLiteral("no reply within %1 ms").arg(config.TimeoutMs);
  // Only the last reason for ignoring a datagram is kept, to tell a silent server from unusable
  // replies.
  if (!ignored.isEmpty()) r.Error += QStringLiteral(" (ignored: ") + ignored + QLatin1Char(')');
  return r;
}

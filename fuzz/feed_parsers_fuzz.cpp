// Fuzzing of the parsers that read what the network sends and what the user's INI holds: the
// first byte picks the parser, the rest is its input (for an NTP reply, the request it answers is
// taken from the reply's own originate timestamp, so the checks past that one are reached too). A parser may refuse anything, but never
// reads outside its data or crashes; the INI image is stable: its text, read again, gives the
// same text.
#include <QByteArray>
#include <QPointF>
#include <QtEndian>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/log.h"
#include "eew/eew_json.h"
#include "eew/eew_relay.h"
#include "geo/tables.h"
#include "history/hist_parse.h"
#include "options/ini_file.h"
#include "time/sntp.h"

namespace {

const std::vector<TEpicenterRec>& Epicenters() {
  static const std::vector<TEpicenterRec> list = PrepareEpicenterList();
  return list;
}

void IniIsStable(const QString& text) {
  TIniFile first;
  first.SetText(text);
  TIniFile second;
  second.SetText(first.Text());
  if (second.Text() != first.Text()) {
    std::fprintf(stderr, "feed_parsers_fuzz: the INI text changes when read again\n");
    std::abort();
  }
  for (const QString& section : first.Sections())
    for (const QString& key : first.Keys(section)) (void)first.ReadInteger(section, key, 0);
}

void SntpReplyIsSound(const QByteArray& reply) {
  const uint64_t transmit =
      reply.size() >= 32 ? qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(reply.constData()) + 24) : 0;
  const TDateTime t1 = TDateTime::Encode(2024, 1, 1, 16, 10, 0);
  const TSntpResult r = ParseSntpReply(reply, transmit, t1, t1 + std::chrono::milliseconds(20), 3'600'000);
  if (r.Ok == !r.Error.isEmpty() || (r.Ok && std::llabs(r.OffsetMs) > 3'600'000)) {
    std::fprintf(stderr, "feed_parsers_fuzz: an NTP reply result that contradicts itself\n");
    std::abort();
  }
}

}  // namespace

// No log thread drains the queue here: closed, it drops the parsers' log lines.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogQueue().Close();
  (void)Epicenters();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const QString text = QString::fromUtf8(bytes);
  QPointF pos;
  QString depth;
  switch (data[0] % 11) {
    case 0:
      try {
        (void)JsonParse(text, Epicenters());
      } catch (const std::runtime_error&) {
        // a JSON value that is not an object: refused as documented
      }
      break;
    case 1: (void)RelayParse(TEEWRelayKind::P2P, bytes, Epicenters()); break;
    case 2: (void)RelayParse(TEEWRelayKind::Wolfx, bytes, Epicenters()); break;
    case 3: (void)ParseHinetPage(text, QStringLiteral("https://example.invalid/map/")); break;
    case 4: (void)ParseAquaPage(text, QStringLiteral("https://example.invalid/")); break;
    case 5: (void)ParseJmaIndex(text), (void)ParseAquaEpicentre(text); break;
    case 6: (void)ParseJmaDetail(text, QStringLiteral("https://example.invalid/20240101160610.html"),
                                 QStringLiteral("https://example.invalid/quake/")); break;
    case 7: (void)ParseJmaList(bytes); break;
    case 8: (void)ParseJmaQuakeDocument(bytes), (void)ParseIso6709(text, pos, depth); break;
    case 10: SntpReplyIsSound(bytes); break;
    default: IniIsStable(text); break;
  }
  return 0;
}

// Fuzzing of the GIF block analyser: any bytes are decoded without a read outside the data, and a
// decoding that went to the end is stable: its encoding decodes again completely to the same
// blocks, so the written file is the same when written a second time. Any other outcome aborts
// with its reason, and libFuzzer keeps the input.
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "capture/gif_analyze.h"
#include "common/log.h"

namespace {

[[noreturn]] void Fail(const char* reason) {
  std::fprintf(stderr, "gif_analyze_fuzz: %s\n", reason);
  std::abort();
}

}  // namespace

// No log thread drains the queue here: closed, it drops the analyser's log lines instead of
// keeping every one of them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogQueue().Close();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  TGifAnalyze first;
  first.LoadBytes(bytes);
  if (!first.Complete() || first.BlockCount() == 0) return 0;
  const QByteArray written = first.Encode();
  if (written.size() > bytes.size()) Fail("the encoding is longer than the input");
  TGifAnalyze second;
  second.LoadBytes(written);
  if (!second.Complete()) Fail("the encoding does not decode completely");
  if (second.Encode() != written) Fail("a second pass changes the encoding");
  return 0;
}

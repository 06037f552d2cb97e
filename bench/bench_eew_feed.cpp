// Cost of the early-warning feed's work per document: the parse of a report (the 2018-10-26
// 宮城県沖 warning as the site sent it) and the EEW.log text of the record.
#include <benchmark/benchmark.h>

#include "eew/eew_json.h"
#include "geo/tables.h"

namespace {
const QString Report = QString::fromUtf8(
    R"({"result":{"status":"success","message": "","is_auth":true},"report_time":"2018/10/26 03:36:42",)"
    R"("region_code":"","request_time":"20181026033646","region_name":"宮城県沖","longitude":"142",)"
    R"("is_cancel":false,"depth":"40km","calcintensity":"4","is_final":false,"is_training":false,)"
    R"("latitude":"38.2","origin_time":"20181026033608","security":{"realm":"/kyoshin_monitor/static/jsondata/eew_est/",)"
    R"("hash":"b61e4d95a8c42e004665825c098a6de4"},"magunitude":"5.8","report_num":"11","request_hypo_type":"eew",)"
    R"("report_id":"20181026033619","alertflg":"警報"})");
}  // namespace

static void BM_EEWJsonParse(benchmark::State& state) {
  const std::vector<TEpicenterRec> epicenters = PrepareEpicenterList();
  for (auto _ : state) {
    PEEWRec rec = JsonParse(Report, epicenters);
    benchmark::DoNotOptimize(rec.get());
  }
}
BENCHMARK(BM_EEWJsonParse);

static void BM_EEWDumpText(benchmark::State& state) {
  const PEEWRec rec = JsonParse(Report, PrepareEpicenterList());
  for (auto _ : state) benchmark::DoNotOptimize(JsonTestOutText(*rec));
}
BENCHMARK(BM_EEWDumpText);

BENCHMARK_MAIN();

/*
 * Turns enum values into text through tables indexed by the value itself, and copies station lists
 * into records that already exist.
 */
#include "common/records.h"

#include <QStringList>

namespace {
// The order follows TKyoshinIndex; the last entry repeats acmap_s because shifted_acmap_s uses the
// same word.
const char* const IndexNames[KyoshinIndexCount] = {
    "acmap_s",   "acmap_b",   "jma_s",     "jma_b",     "vcmap_s",   "vcmap_b",   "dcmap_s",
    "dcmap_b",   "rsp0125_s", "rsp0125_b", "rsp0250_s", "rsp0250_b", "rsp0500_s", "rsp0500_b",
    "rsp1000_s", "rsp1000_b", "abrspmx_s", "abrsp1s_s", "abrsp2s_s", "abrsp3s_s", "abrsp4s_s",
    "abrsp5s_s", "abrsp6s_s", "abrsp7s_s", "acmap_s"};

const char* const IndexCaptions[KyoshinIndexCount] = {
    "地表最大加速度", "地中最大加速度", "地表リアルタイム震度", "地中リアルタイム震度",
    "地表最大速度", "地中最大速度", "地表最大変位", "地中最大変位",
    "地表 0.125Hz 速度応答", "地中 0.125Hz 速度応答", "地表 0.25Hz 速度応答", "地中 0.25Hz 速度応答",
    "地表 0.5Hz 速度応答", "地中 0.5Hz 速度応答", "地表 1.0Hz 速度応答", "地中 1.0Hz 速度応答",
    "長周期地震動階級", "階級データ（周期1秒台）", "階級データ（周期2秒台）", "階級データ（周期3秒台）",
    "階級データ（周期4秒台）", "階級データ（周期5秒台）", "階級データ（周期6秒台）", "階級データ（周期7秒台）",
    "タイムシフト モード"};

const char* const TypeNames[] = {"KyoshinA", "ktKyoshinB", "ktKyoshinC", "ktKyoshinL", "ktKyoshinS"};
}  // namespace

QString KyoshinIndexName(TKyoshinIndex index) {
  return index < KyoshinIndexCount ? QString::fromLatin1(IndexNames[index]) : QString();
}

QString KyoshinIndexCaption(TKyoshinIndex index) {
  return index < KyoshinIndexCount ? QString::fromUtf8(IndexCaptions[index]) : QString();
}

QString KyoshinTypeName(TKyoshinType type) {
  // ktTimeShift is the last value, so it bounds TypeNames; a larger one gives a null string.
  return type <= ktTimeShift ? QString::fromLatin1(TypeNames[type]) : QString();
}

bool CopyKMList(const TKMList& from, TKMList& to) {
  // Records are paired by position; on a length mismatch the target stays untouched.
  if (from.Items.size() != to.Items.size()) return false;
  for (size_t i = 0; i < from.Items.size(); ++i) {
    // Assigning the record overwrites every field, so the target's own NameAlpha is set aside
    // first and put back after.
    QString alpha = std::move(to.Items[i].NameAlpha);
    to.Items[i] = from.Items[i];
    to.Items[i].NameAlpha = std::move(alpha);
  }
  return true;
}

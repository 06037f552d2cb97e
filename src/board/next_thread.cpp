/*
 * Ranks candidate threads by how much of a given title their own titles repeat. SearchPatterns()
 * cuts the title into runs of characters of equal weight, ScoreTitle() adds up the runs found in a
 * candidate, and RankThreads() sorts by that sum.
 */
#include "next_thread.h"

#include <algorithm>

namespace {

// The weight of a character's class; 0 for anything that ends a run.
int ClassWeight(char32_t c) {
  const QChar::Script script = QChar::script(c);
  if (script == QChar::Script_Han) return 10;
  // The long-vowel mark belongs to Unicode's Common script, so it is tested by itself; otherwise
  // it would split Katakana words.
  if (script == QChar::Script_Katakana || c == U'ー') return 8;
  if (script == QChar::Script_Hiragana) return 5;
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return 7;
  if (c >= U'0' && c <= U'9') return 5;
  return 0;
}

}  // namespace

// "Quake 速報" gives "quake" with 5 * 7 = 35 and "速報" with 2 * 10 = 20; the space has weight 0 and
// only ends a run.
std::vector<TSearchPattern> SearchPatterns(const QString& title) {
  std::vector<TSearchPattern> out;
  const QList<uint> chars = title.toLower().toUcs4();
  int runWeight = 0;
  QString run;
  auto flush = [&] {
    if (!run.isEmpty()) out.push_back({run, int(run.toUcs4().size()) * runWeight});
    run.clear();
  };
  for (const uint c : chars) {
    const int w = ClassWeight(c);
    if (w != runWeight) {
      flush();
      runWeight = w;
    }
    if (w > 0) {
      const char32_t ch = c;
      run += QString::fromUcs4(&ch, 1);
    }
  }
  // The last run has no following character to end it.
  flush();
  return out;
}

int ScoreTitle(const std::vector<TSearchPattern>& patterns, const QString& candidate) {
  const QString lower = candidate.toLower();
  // A run that occurs twice in the title is two patterns and counts twice.
  int score = 0;
  for (const TSearchPattern& p : patterns)
    if (lower.contains(p.Text)) score += p.APoint;
  return score;
}

QString PatternsText(const std::vector<TSearchPattern>& patterns) {
  QString out;
  for (const TSearchPattern& p : patterns) out += p.Text + QLatin1Char('(') + QString::number(p.APoint) + QStringLiteral("),");
  return out;
}

std::vector<TThreadEntry> RankThreads(std::vector<TThreadEntry> threads, const QString& title) {
  const auto patterns = SearchPatterns(title);
  std::vector<std::pair<int, TThreadEntry>> scored;
  for (TThreadEntry& t : threads) scored.emplace_back(ScoreTitle(patterns, t.Title), std::move(t));
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<TThreadEntry> out;
  for (auto& [score, t] : scored) out.push_back(std::move(t));
  return out;
}

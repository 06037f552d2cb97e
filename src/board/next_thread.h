#pragma once
// The next-thread finder: the runs of one script in a title become weighted patterns (Han 10,
// Katakana 8, Latin letters 7, Hiragana 5, digits 5 per character); a candidate title scores the
// weights of the patterns it contains, case-insensitive.

#include <QString>
#include <vector>

#include "board/board_parse.h"

struct TSearchPattern {
  QString Text;  // lower-cased
  int APoint = 0;
};

std::vector<TSearchPattern> SearchPatterns(const QString& title);
int ScoreTitle(const std::vector<TSearchPattern>& patterns, const QString& candidate);
// "text(weight)," for each pattern, for the debug log.
QString PatternsText(const std::vector<TSearchPattern>& patterns);
// Threads sorted by score for the title, highest first; equal scores keep their order.
std::vector<TThreadEntry> RankThreads(std::vector<TThreadEntry> threads, const QString& title);

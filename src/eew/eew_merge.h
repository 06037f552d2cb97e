#pragma once
// How reports of several sources (the monitor feed, the relays) are merged into one tracked
// earthquake: which earthquake a report belongs to, and what a cancellation without the
// earthquake's figures keeps of it.

#include <chrono>

#include "eew/eew_rec.h"

// Without an event id on both sides, reports whose origins are this close in time and place are
// of one earthquake.
constexpr std::chrono::seconds EEWSameOriginSpan{5};
constexpr double EEWSameEpicentreKm = 100;

// rec belongs to the earthquake whose latest report is last: the same event id where both give
// one, else origins within the spans above.
bool SameEarthquake(const TEEWRec& rec, const TEEWRec& last);

// A cancellation that names no origin (P2P sends none) keeps the earthquake's time, place and
// figures, so that the panel and the voice still say which earthquake was cancelled.
void CompleteCancellation(TEEWRec& cancel, const TEEWRec& last);

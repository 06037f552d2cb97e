#pragma once
// Stand-ins for the location helper's keyless services, so that the helper works offline: plain
// map tiles (/xyz/std/Z/X/Y.png), GSI's address search and reverse geocoder for a few known
// places, and J-SHIS's mesh information with an amplification that follows the position.

#include <QString>
#include <optional>

#include "sim/sim_site.h"

// The answer for a path and query of one of these services; nothing for any other path.
std::optional<TSimAnswer> SimLocateAnswer(const QString& path, const QString& query);

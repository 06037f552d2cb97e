#pragma once
// The value below which a share p (0..1) of the samples lie; 0 for no samples.

#include <algorithm>
#include <cstdint>
#include <vector>

inline int64_t Percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

#pragma once
// Carrying and borrowing worked out on the decimal texts, column by column, as a pupil does: the
// tests' own reading, apart from the program's.
#include <algorithm>
#include <string>

namespace testsupport {

// True when some column, read from the right on the decimal texts (a missing digit counts as 0),
// satisfies `test`.
template <typename Test>
bool someColumn(long long a, long long b, Test test) {
  std::string sa = std::to_string(a), sb = std::to_string(b);
  const size_t n = std::max(sa.size(), sb.size());
  sa.insert(0, n - sa.size(), '0');
  sb.insert(0, n - sb.size(), '0');
  for (size_t i = 0; i < n; ++i)
    if (test(sa[i] - '0', sb[i] - '0')) return true;
  return false;
}
inline bool columnCarries(long long a, long long b) {
  return someColumn(a, b, [](int x, int y) { return x + y >= 10; });
}
inline bool columnBorrows(long long a, long long b) {
  return someColumn(a, b, [](int x, int y) { return x < y; });
}

}  // namespace testsupport

// Table rows of wrappers that pass their arguments and result through: each called with
// distinct arguments, and what the host must see of the call.
#pragma once

#include <functional>

#include "tests/library/library_fixtures.h"

struct PassThroughRow {
  const char* entry;
  std::function<uint32_t()> call;  // the wrapper's result as a word (0 for none)
  std::vector<uint64_t> expectedArgs;
};

// Each row reaches its entry once, with exactly its arguments, and hands back the entry's result.
inline void expectRowsPassThrough(sim::Host& host, const std::vector<PassThroughRow>& rows) {
  for (auto& row : rows) {
    host.clearEvents();
    host.setResult(row.entry, 0xCAFEF00D);
    uint32_t result = row.call();
    auto calls = host.calls();
    ASSERT_EQ(calls.size(), 1u) << row.entry;
    EXPECT_EQ(calls[0].name, row.entry);
    EXPECT_EQ(calls[0].args, row.expectedArgs) << row.entry;
    if (result != 0) {
      EXPECT_EQ(result, 0xCAFEF00Du) << row.entry << ": the result was changed";
    }
    // Its own cell: asked for on its first call, whatever other rows resolved, and never again.
    EXPECT_EQ(host.lookups(row.entry), 1) << row.entry;
    row.call();
    EXPECT_EQ(host.lookups(row.entry), 1) << row.entry << ": asked again once resolved";
    EXPECT_EQ(host.callCount(row.entry), 2) << row.entry;
  }
}

// On a host without the entries: every row gives 0 or does nothing, and asks again next time.
inline void expectRowsUnresolved(sim::Host& host, const std::vector<PassThroughRow>& rows) {
  for (auto& row : rows) EXPECT_EQ(row.call(), 0u) << row.entry;
  for (auto& row : rows) row.call();
  EXPECT_TRUE(host.calls().empty());
  for (auto& row : rows) EXPECT_EQ(host.lookups(row.entry), 2) << row.entry << " stopped asking";
}

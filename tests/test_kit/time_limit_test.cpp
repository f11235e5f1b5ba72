// The time limit the environment gives (RBPLUGIN_TIME_LIMIT): seconds from 0, which is none, to a
// day; anything else is the default of 5.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "testkit/supervision/supervisor.h"

namespace {

TEST(TimeLimit, FromTheEnvironmentIsSecondsFromNoneToADay) {
  const struct {
    const char* text;
    double seconds;
  } cases[] = {{"0", 0}, {"2.5", 2.5}, {"86400", 86400}, {"86401", 5}, {"-1", 5}, {"1s", 5}, {"", 5}, {"nan", 5}, {nullptr, 5}};
  const char* given = getenv("RBPLUGIN_TIME_LIMIT");
  std::string before = given ? given : "";
  for (const auto& c : cases) {
    if (c.text) setenv("RBPLUGIN_TIME_LIMIT", c.text, 1);
    else unsetenv("RBPLUGIN_TIME_LIMIT");
    EXPECT_EQ(sim::defaultTimeLimit(), c.seconds) << (c.text ? c.text : "(unset)");
  }
  if (given) setenv("RBPLUGIN_TIME_LIMIT", before.c_str(), 1);
  else unsetenv("RBPLUGIN_TIME_LIMIT");
}

}  // namespace

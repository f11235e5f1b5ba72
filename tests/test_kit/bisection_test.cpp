// Bisecting a failing argument, over every edge value and many drawn ones of each kind, whichever
// way each try comes out: every value tried lies between the one that passed and the one that
// failed, on the failing one's side of 0, and the bisection ends.
#include <gtest/gtest.h>
#include <math.h>

#include "testkit/calls/call_notation.h"
#include "testkit/fuzzing/fuzz_values.h"
#include <rbplugin/testkit/host.h>

namespace {

using sim::Value;

// Strictly between: nearer the passing value than the failing one is, farther than the passing.
template <typename Number>
bool numberBetween(Number passing, Number failing, Number tried) {
  return passing < failing ? passing < tried && tried < failing : failing < tried && tried < passing;
}
bool floatingBetween(double passing, double failing, double tried) {
  return !isnan(tried) && (tried == 0 || signbit(tried) == signbit(failing)) && fabs(passing) < fabs(tried) &&
         fabs(tried) < fabs(failing);
}

::testing::AssertionResult liesBetween(const Value& passing, const Value& failing, const Value& tried) {
  bool between = false;
  if (tried.index() != failing.index()) return ::testing::AssertionFailure() << "of another kind";
  if (auto* f = std::get_if<int32_t>(&failing)) between = numberBetween(std::get<int32_t>(passing), *f, std::get<int32_t>(tried));
  if (auto* f = std::get_if<int64_t>(&failing)) between = numberBetween(std::get<int64_t>(passing), *f, std::get<int64_t>(tried));
  if (auto* f = std::get_if<sim::Color>(&failing))
    between = numberBetween(std::get<sim::Color>(passing).rgb, f->rgb, std::get<sim::Color>(tried).rgb);
  if (auto* f = std::get_if<double>(&failing)) between = floatingBetween(std::get<double>(passing), *f, std::get<double>(tried));
  if (auto* f = std::get_if<float>(&failing)) between = floatingBetween(std::get<float>(passing), *f, std::get<float>(tried));
  auto prefixBetween = [](const std::string& passing, const std::string& failing, const std::string& tried) {
    return failing.compare(0, tried.size(), tried) == 0 && passing.size() < tried.size() && tried.size() < failing.size();
  };
  if (auto* f = std::get_if<std::string>(&failing))
    between = prefixBetween(std::get<std::string>(passing), *f, std::get<std::string>(tried));
  if (auto* f = std::get_if<sim::EncodedString>(&failing)) {
    const sim::EncodedString& t = std::get<sim::EncodedString>(tried);
    between = t.encoding == f->encoding && prefixBetween(std::get<sim::EncodedString>(passing).bytes, f->bytes, t.bytes);
  }
  if (between) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not between the passing and the failing value";
}

TEST(Bisection, EveryValueTriedLiesBetweenThePassingAndTheFailingOne) {
  uint64_t coin = 0x2545F4914F6CDD1Dull;
  auto flip = [&] {
    coin ^= coin << 13, coin ^= coin >> 7, coin ^= coin << 17;
    return (coin & 1) != 0;
  };
  for (std::string type : {"integer", "int64", "color", "double", "single", "string"}) {
    sim::Declaration d{"Take", {{"p", type}}, ""};
    std::vector<sim::Argument> values = sim::edgeValues(type);
    for (uint64_t seed : {1ull, 5ull, 31ull})
      for (long i = long(values.size()); i < 300; ++i) values.push_back(sim::fuzzArguments(d, seed, i)[0]);
    for (const sim::Argument& start : values) {
      std::optional<Value> simplest = sim::simplestOf(start.value);
      if (!simplest) continue;
      // The start is the failing value; any run of passes and failures after it.
      Value passing = *simplest, failing = start.value;
      int tries = 0;
      for (std::optional<Value> tried; (tried = sim::between(passing, failing)); ++tries) {
        ASSERT_LT(tries, 200) << type << " " << sim::showValue(sim::host(), start.value);
        ASSERT_TRUE(liesBetween(passing, failing, *tried))
            << type << ": between " << sim::showValue(sim::host(), passing) << " and " << sim::showValue(sim::host(), failing)
            << " came " << sim::showValue(sim::host(), *tried) << " (from " << sim::showValue(sim::host(), start.value) << ")";
        (flip() ? failing : passing) = *tried;
      }
    }
  }
}

}  // namespace

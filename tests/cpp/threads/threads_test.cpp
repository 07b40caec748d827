/*
 * Checks how a requested worker count becomes a thread count, how the text of an online processor
 * list is counted, and how the errors read. Counting back and list parsing are called with fixed
 * input, so their results do not depend on the machine. Only the request for all processors is
 * held against live values, and there as a range.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "diagnostics/system_io_error.hpp"
#include "threads/threads.hpp"

namespace brevantis::threads::platform_threads {
namespace {

TEST(ThreadCount, PositiveRequestsAreUsedAsGivenAndOthersCountBack) {
  // A std::expected that holds an error never equals a plain number, so these lines also check for
  // success.
  EXPECT_EQ(num_threads_to_use(4), 4);
  EXPECT_EQ(num_threads_to_use(1), 1);
  // With eight available, -1 leaves 8 - 1 = 7. For -8 and -100 the sum would be 0 and -92, and
  // both are raised to 1 so that there is always a worker.
  const struct {
    int32_t requested;
    int32_t threads;
  } on_eight[] = {{0, 8}, {-1, 7}, {-7, 1}, {-8, 1}, {-100, 1}, {3, 3}};
  for (const auto& c : on_eight) EXPECT_EQ(count_back(8, c.requested), c.threads) << c.requested;

  // Counting back negates the request, and 2147483648 is one more than int32_t can hold, so this
  // value gives an error and not a count.
  auto overflow = num_threads_to_use(std::numeric_limits<int32_t>::min());
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().kind(), "UndefinedSignedNegation");
  EXPECT_EQ(overflow.error().message(),
            "a worker count of -2147483648 has no negation");
  EXPECT_EQ(overflow.error().cause(), nullptr);

  // "All" is what this process may use, never more than is online.
  const auto all = num_threads_to_use(0);
  // The process may be limited to some of the online processors, so the two counts need not be
  // equal.
  const auto online = online_cpu_count();
  ASSERT_TRUE(all.has_value() && online.has_value());
  EXPECT_GE(*all, 1);
  EXPECT_LE(static_cast<uint32_t>(*all), *online);
}

TEST(ThreadCount, ParsesTheOnlineProcessorList) {
  // Intervals include both ends: "0-3,8,10-11" is 4 + 1 + 2 = 7. Blanks and a line feed around the
  // list are accepted.
  const struct {
    std::string text;
    uint32_t count;
  } valid[] = {{"0-3,8,10-11", 7}, {"0,2-3\n", 3}, {"0-7", 8}, {" 5 ", 1}};
  for (const auto& c : valid) {
    auto r = parse_cpu_online_list(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.count) << c.text;
  }
  // Segments are numbered from 0, and the message names the one where parsing stopped. In the last
  // row both ids fit in 32 bits but the interval holds 4294967296 processors, one too many; that
  // is reported at segment 0, before the empty segment after the comma.
  const struct {
    std::string text;
    std::string message;
  } invalid[] = {
      {"0-3,2-5", "invalid CPU online list at segment 1: CPU intervals overlap or are unordered"},
      {"3,1", "invalid CPU online list at segment 1: CPU intervals overlap or are unordered"},
      {"5-2", "invalid CPU online list at segment 0: CPU interval is reversed"},
      {"0-1-2", "invalid CPU online list at segment 0: CPU interval has more than one separator"},
      {"0,,2", "invalid CPU online list at segment 1: CPU id must contain decimal digits"},
      {"0,x", "invalid CPU online list at segment 1: CPU id exceeds u32"},
      {"4294967296", "invalid CPU online list at segment 0: CPU id exceeds u32"},
      {"0-4294967295,", "invalid CPU online list at segment 0: CPU count exceeds u32"},
  };
  for (const auto& c : invalid) {
    auto r = parse_cpu_online_list(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(ThreadCountErrors, MessagesAndDebugTexts) {
  // The message is a sentence for the reader, while the debug text spells out the variant with its
  // fields and puts strings in quotes.
  const struct {
    ThreadCountError error;
    const char* message;
    const char* debug;
  } cases[] = {
      {ThreadCountError::ObservationIo{diagnostics::system_io_error(ENOENT)},
       "CPU online observation failed: No such file or directory (os error 2)",
       "ObservationIo(IoError { message: \"No such file or directory (os error 2)\", code: Some(2) })"},
      {ThreadCountError::InvalidCpuList{2, "CPU interval is reversed"},
       "invalid CPU online list at segment 2: CPU interval is reversed",
       "InvalidCpuList { segment: 2, reason: \"CPU interval is reversed\" }"},
      {ThreadCountError::AutomaticObservationUnavailable{"wasm"},
       "source-backed automatic hardware count unavailable on wasm; use an explicit positive thread count",
       "AutomaticObservationUnavailable { platform: \"wasm\" }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
  }
  // The arithmetic error of multi-conformer runs reads its one name both ways.
  const ThreadCountArithmeticError arithmetic = ThreadCountArithmeticError::UndefinedSignedNegation{};
  EXPECT_EQ(arithmetic.message(), "UndefinedSignedNegation");
  EXPECT_EQ(arithmetic.debug_text(), "UndefinedSignedNegation");
  EXPECT_EQ(arithmetic.cause(), nullptr);
}

}  // namespace
}  // namespace brevantis::threads::platform_threads

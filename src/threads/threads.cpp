/*
 * Turns a signed thread request into a worker count. A positive request returns without touching
 * the system; any other reads the kernel's online list, narrows that count by the affinity mask
 * and the cgroup quota, and subtracts from the result. Failing to read or parse the list is an
 * error handed up to the caller, while an unavailable mask or quota merely leaves the count as it
 * was.
 */
#include "threads/threads.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "diagnostics/system_io_error.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::threads::platform_threads {
namespace {

constexpr std::string_view kOnlineList = "/sys/devices/system/cpu/online";

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

ThreadCountError invalid(size_t segment, const char* message) {
  return ThreadCountError::InvalidCpuList{segment, message};
}

std::expected<uint32_t, ThreadCountError> cpu_id(std::string_view s, size_t segment) {
  if (s.empty()) return std::unexpected(invalid(segment, "CPU id must contain decimal digits"));
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::unexpected(invalid(segment, "CPU id exceeds u32"));
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so the value stays below 2^32 and the next multiplication by ten
    // cannot wrap 64 bits.
    if (value > std::numeric_limits<uint32_t>::max())
      return std::unexpected(invalid(segment, "CPU id exceeds u32"));
  }
  return static_cast<uint32_t>(value);
}

std::expected<std::string, ThreadCountError> read_file(std::string_view path) {
  std::ifstream in{std::string(path)};
  if (!in) return std::unexpected(ThreadCountError::ObservationIo{diagnostics::system_io_error(errno)});
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(ThreadCountError::ObservationIo{diagnostics::system_io_error(errno)});
  return std::move(text).str();
}

// The cgroup v2 quota "max PERIOD" or "QUOTA PERIOD", rounded up to whole
// processors; nothing when unlimited or unreadable.
std::optional<uint32_t> cgroup_quota() {
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string quota, period;
  if (!(in >> quota >> period) || quota == "max") return std::nullopt;
  const double q = std::strtod(quota.c_str(), nullptr), p = std::strtod(period.c_str(), nullptr);
  if (!(q > 0) || !(p > 0)) return std::nullopt;
  // A quota of 150000 over a period of 100000 gives 2; the floor of 1 keeps a fraction of a
  // processor usable.
  return static_cast<uint32_t>(std::max(1.0, std::ceil(q / p)));
}

}  // namespace

std::expected<uint32_t, ThreadCountError> parse_cpu_online_list(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return 0;
  uint64_t count = 0;
  std::optional<uint32_t> last;
  size_t segment = 0;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    const size_t dash = part.find('-');
    if (dash != std::string_view::npos && part.find('-', dash + 1) != std::string_view::npos)
      return std::unexpected(invalid(segment, "CPU interval has more than one separator"));
    // Without a dash the substring is the whole part, and a single id is an interval of one. An
    // empty part, as after a trailing comma, fails here.
    const uint32_t lo = BV_TRY(cpu_id(part.substr(0, dash), segment));
    uint32_t hi = lo;
    if (dash != std::string_view::npos) {
      hi = BV_TRY(cpu_id(part.substr(dash + 1), segment));
      if (lo > hi) return std::unexpected(invalid(segment, "CPU interval is reversed"));
    }
    // Strictly rising intervals count no processor twice: "0-3,3" is refused.
    if (last && lo <= *last)
      return std::unexpected(invalid(segment, "CPU intervals overlap or are unordered"));
    last = hi;
    // Summed in 64 bits because "0-4294967295" alone holds 2^32 ids, one more than the result can
    // carry. "0-3,8,10-11" adds 4, 1 and 2 for 7.
    count += uint64_t{hi} - lo + 1;
    if (count > std::numeric_limits<uint32_t>::max())
      return std::unexpected(invalid(segment, "CPU count exceeds u32"));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    ++segment;
  }
  return static_cast<uint32_t>(count);
}

std::expected<uint32_t, ThreadCountError> online_cpu_count() {
  const std::string text = BV_TRY(read_file(kOnlineList));
  return parse_cpu_online_list(text);
}

std::expected<uint32_t, ThreadCountError> usable_cpu_count() {
  uint32_t count = BV_TRY(online_cpu_count());
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks for the calling thread's own mask.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (allowed > 0) count = std::min(count, static_cast<uint32_t>(allowed));
  }
  if (const auto quota = cgroup_quota()) count = std::min(count, *quota);
  return count;
}

std::expected<int32_t, ThreadCountError> num_threads_to_use(int32_t requested) {
  if (requested > 0) return requested;
  // The lowest int32 has no positive counterpart in its type, so it is refused before anything is
  // read.
  if (requested == std::numeric_limits<int32_t>::min())
    return std::unexpected(ThreadCountError::UndefinedSignedNegation{});
  return count_back(BV_TRY(usable_cpu_count()), requested);
}

// The held error is the record's one unnamed item.
void thread_selection_error_debug(DebugWriter& w, const ThreadSelectionError& e) {
  debug_tuple(w, "ThreadSelectionError", e.source);
}

int32_t count_back(uint32_t usable, int32_t requested) {
  if (requested > 0) return requested;
  // Widened before negating, so even the lowest int32 is defined here.
  const uint32_t back = static_cast<uint32_t>(-static_cast<int64_t>(requested));
  // The strict comparison keeps the unsigned subtraction from wrapping: 8 usable and a request of
  // -3 give 5, while 2 usable fall through to 1.
  if (usable > back)
    return static_cast<int32_t>(std::min<uint32_t>(usable - back, std::numeric_limits<int32_t>::max()));
  return 1;
}

}  // namespace brevantis::threads::platform_threads

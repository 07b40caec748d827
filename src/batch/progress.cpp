/*
 * Draws a one-line progress bar on stderr. The constructor parses a template into parts once; each
 * draw takes a snapshot of the counters, renders the parts to a line and overwrites the previous
 * one. `inc` may run on several threads: the position is atomic, redraws are limited to one per
 * interval, and a mutex guards the drawing itself. `finish` forces a last draw and ends the line,
 * and the destructor calls it if nobody has.
 */
#include "batch/progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "strings/utf8.hpp"

namespace brevantis::batch {
namespace {

constexpr std::string_view kTemplate =
    "{spinner:.green} {msg} [{elapsed_precise}] [{wide_bar:.cyan/blue}] {pos}/{len}";
constexpr std::string_view kFallbackTemplate = "{wide_bar} {pos}/{len}";
constexpr const char* kSpinner[] = {"⠁", "⠂", "⠄", "⡀", "⢀", "⠠", "⠐", "⠈"};
constexpr int64_t kRedrawNs = 50'000'000;  // 20 a second

std::string colour_code(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kColours[] = {
      {"black", "30"}, {"red", "31"},     {"green", "32"}, {"yellow", "33"},
      {"blue", "34"},  {"magenta", "35"}, {"cyan", "36"},  {"white", "37"}};
  for (const auto& [n, code] : kColours) {
    if (n == name) return std::string(code);
  }
  // An unknown or empty colour name gives no code, and `coloured` then writes the text plain.
  return {};
}

void coloured(std::string& out, std::string_view text, std::string_view colour, bool on) {
  const std::string code = on ? colour_code(colour) : std::string();
  if (code.empty()) {
    out += text;
    return;
  }
  out += "\x1b[" + code + "m";
  out += text;
  out += "\x1b[0m";
}

size_t terminal_width() {
  winsize ws{};
  // A terminal may report 0 columns, which is treated like a failed query.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// Counts characters, not bytes, so the bar fills the line exactly.
size_t columns(std::string_view text) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a three-byte block
  // character counts as one column.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::optional<std::vector<TemplatePart>> parse_progress_template(std::string_view text) {
  using K = TemplatePart::Kind;
  static constexpr std::pair<std::string_view, K> kKeys[] = {
      {"spinner", K::Spinner}, {"msg", K::Message},      {"elapsed_precise", K::Elapsed},
      {"bar", K::Bar},         {"wide_bar", K::WideBar}, {"pos", K::Position},
      {"len", K::Length}};
  std::vector<TemplatePart> parts;
  std::string literal;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Doubled braces must be tested before single ones: "{{x}}" is the literal text "{x}".
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      literal += c;
      i += 2;
      continue;
    }
    // A lone closing brace, an opening brace without its end and an unknown key each reject the
    // whole template.
    if (c == '}') return std::nullopt;
    if (c != '{') {
      literal += c;
      ++i;
      continue;
    }
    const size_t close = text.find('}', i);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view body = text.substr(i + 1, close - i - 1);
    std::string_view key = body, style;
    // "wide_bar:.cyan/blue" splits into the key "wide_bar" and the style "cyan/blue"; "bar:40" has
    // no dot, so its style is left empty.
    if (const size_t colon = body.find(':'); colon != std::string_view::npos) {
      key = body.substr(0, colon);
      style = body.substr(colon + 1);
      // A width or alignment before the style is accepted and ignored.
      if (const size_t dot = style.find('.'); dot != std::string_view::npos) {
        style = style.substr(dot + 1);
      } else {
        style = {};
      }
    }
    std::optional<K> kind;
    for (const auto& [name, k] : kKeys) {
      if (name == key) kind = k;
    }
    if (!kind) return std::nullopt;
    // Pending text goes in ahead of the key to keep the template's order, and `exchange` leaves
    // the buffer empty for the next run.
    if (!literal.empty()) parts.push_back({K::Literal, std::exchange(literal, {}), {}});
    parts.push_back({*kind, {}, std::string(style)});
    i = close + 1;
  }
  if (!literal.empty()) parts.push_back({K::Literal, std::move(literal), {}});
  return parts;
}

std::string render_progress(const std::vector<TemplatePart>& parts, const ProgressState& s) {
  using K = TemplatePart::Kind;
  // Everything but the wide bar first; the bar takes the columns left.
  std::vector<std::string> pieces(parts.size());
  size_t used = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    const TemplatePart& p = parts[k];
    std::string& out = pieces[k];
    switch (p.kind) {
      case K::Literal:
        out = p.text;
        break;
      case K::Spinner:
        coloured(out, kSpinner[s.tick % std::size(kSpinner)], p.style, s.colour);
        break;
      case K::Message:
        out = s.message;
        break;
      case K::Elapsed: {
        const auto t = s.elapsed.count();
        char buf[32];
        // Hours are not wrapped at a day: 3725 seconds print as 01:02:05, and 100 hours take three
        // digits.
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(t / 3600),
                      static_cast<long long>(t / 60 % 60), static_cast<long long>(t % 60));
        out = buf;
        break;
      }
      case K::Position:
        out = std::to_string(s.position);
        break;
      case K::Length:
        out = std::to_string(s.length);
        break;
      case K::Bar:
      case K::WideBar:
        continue;
    }
  }
  // Colour codes take no columns.
  for (size_t k = 0; k < parts.size(); ++k) {
    // The spinner's piece may contain colour codes, which `columns` would count as text, so its
    // width is fixed at one.
    if (parts[k].kind == K::Spinner) {
      used += 1;
    } else if (parts[k].kind != K::Bar && parts[k].kind != K::WideBar) {
      used += columns(pieces[k]);
    }
  }
  std::string line;
  for (size_t k = 0; k < parts.size(); ++k) {
    const TemplatePart& p = parts[k];
    if (p.kind != K::Bar && p.kind != K::WideBar) {
      line += pieces[k];
      continue;
    }
    // The comparison keeps the unsigned subtraction from wrapping when the text already fills the
    // line; the bar then shrinks to one column.
    const size_t width = p.kind == K::Bar ? 20 : (s.width > used ? s.width - used : 1);
    // Clamped so that `done` never exceeds `width`, even if more steps are counted than announced.
    const uint64_t pos = std::min(s.position, s.length);
    // A length of 0 shows a full bar and avoids dividing by zero. Otherwise it rounds down: 3 of 8
    // over 50 columns fills 150 / 8 = 18, so the bar is full only at the end.
    const size_t done = s.length == 0 ? width : static_cast<size_t>(width * pos / s.length);
    std::string_view done_colour = p.style, rest_colour;
    // The style is "filled/rest"; without a slash it colours the filled part only.
    if (const size_t slash = p.style.find('/'); slash != std::string::npos) {
      done_colour = std::string_view(p.style).substr(0, slash);
      rest_colour = std::string_view(p.style).substr(slash + 1);
    }
    std::string filled, rest;
    for (size_t i = 0; i < done; ++i) filled += "█";
    for (size_t i = done; i < width; ++i) rest += "░";
    coloured(line, filled, done_colour, s.colour);
    coloured(line, rest, rest_colour, s.colour);
  }
  return line;
}

bool progress_target_visible() {
  if (::isatty(STDERR_FILENO) != 1) return false;
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  std::string_view t(term);
  return strings::is_valid_utf8(t) && t != "dumb";
}

ProgressBar::ProgressBar(uint64_t length, std::string_view message, bool visible)
    : length_(length), message_(message), visible_(visible), start_(std::chrono::steady_clock::now()) {
  auto parts = parse_progress_template(kTemplate);
  // The fallback's result is used without a test, so `kFallbackTemplate` must always parse. The
  // parts have to be in place before the first draw below.
  parts_ = parts ? std::move(*parts) : *parse_progress_template(kFallbackTemplate);
  draw(true);
}

ProgressBar::~ProgressBar() {
  if (!finished_) finish();
}

void ProgressBar::inc() {
  // Relaxed order is enough because the count is only displayed and orders no other data.
  position_.fetch_add(1, std::memory_order_relaxed);
  draw(false);
}

void ProgressBar::finish() {
  // Shows the bar as complete whatever was counted, also when the destructor ends it early.
  position_.store(length_, std::memory_order_relaxed);
  finished_ = true;
  draw(true);
  if (visible_) {
    // Taken only after `draw` has returned, because `draw` locks the same mutex.
    std::lock_guard lock(draw_mutex_);
    std::fputs("\n", stderr);
    std::fflush(stderr);
  }
}

void ProgressBar::draw(bool force) {
  if (!visible_) return;
  const auto now = std::chrono::steady_clock::now();
  const int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
  if (!force) {
    int64_t last = last_draw_ns_.load(std::memory_order_relaxed);
    if (now_ns - last < kRedrawNs) return;
    // When several threads pass the interval test together, the exchange lets one draw and sends
    // the others back to work.
    if (!last_draw_ns_.compare_exchange_strong(last, now_ns)) return;
  } else {
    last_draw_ns_.store(now_ns, std::memory_order_relaxed);
  }
  std::unique_lock lock(draw_mutex_, std::defer_lock);
  // A forced draw waits its turn so that the first and last states are shown; an ordinary one
  // gives up, so a worker is not held up by another's terminal output.
  if (force) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return;
  }
  ProgressState state;
  // Read under the lock, so a draw that had to wait shows the current count.
  state.position = position_.load(std::memory_order_relaxed);
  state.length = length_;
  state.message = message_;
  state.elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start_);
  state.tick = tick_++;
  state.width = terminal_width();
  const std::string line = render_progress(parts_, state);
  // Returns to the first column and erases the line, so a shorter line leaves no remains of a
  // longer one.
  std::fputs("\r\x1b[2K", stderr);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<ProgressBar> progress_bar(uint64_t length, std::string_view message) {
  return std::make_unique<ProgressBar>(length, message, progress_target_visible());
}

}  // namespace brevantis::batch

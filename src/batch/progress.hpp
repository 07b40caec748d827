#pragma once

// The progress bar of a batch call on standard error: a length, an atomic
// position and a message, drawn from a small template language
// ("{spinner:.green} {msg} [{elapsed_precise}] [{wide_bar:.cyan/blue}]
// {pos}/{len}"). It draws only when standard error is a terminal and TERM is
// set and not "dumb"; otherwise it counts silently.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevantis::batch {

// One piece of a parsed template: literal text or a placeholder with its
// style ("green", "cyan/blue" for a bar's done and remaining parts).
struct TemplatePart {
  enum class Kind : uint8_t { Literal, Spinner, Message, Elapsed, Bar, WideBar, Position, Length };
  Kind kind = Kind::Literal;
  std::string text;   // the literal
  std::string style;  // the colour, or "done/remaining" for a bar
};

// The parts of a template, or none when it names an unknown key or leaves a
// brace open.
std::optional<std::vector<TemplatePart>> parse_progress_template(std::string_view text);

struct ProgressState {
  uint64_t position = 0;
  uint64_t length = 0;
  std::string_view message;
  std::chrono::seconds elapsed{0};
  size_t tick = 0;    // the spinner's frame
  size_t width = 80;  // the terminal's columns
  bool colour = true;
};

// One line drawn from the parts, fitted to the width by the wide bar.
std::string render_progress(const std::vector<TemplatePart>& parts, const ProgressState& state);

class ProgressBar {
 public:
  // A bar drawn once at once. `visible` false never draws.
  ProgressBar(uint64_t length, std::string_view message, bool visible);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Adds one to the position, from any thread; redraws at most 20 times a
  // second.
  void inc();
  // Position set to the length, the final state drawn and left on screen.
  void finish();
  uint64_t position() const { return position_.load(std::memory_order_relaxed); }
  uint64_t length() const { return length_; }
  bool finished() const { return finished_; }

 private:
  void draw(bool force);

  uint64_t length_;
  std::string message_;
  bool visible_;
  std::vector<TemplatePart> parts_;
  std::atomic<uint64_t> position_{0};
  std::chrono::steady_clock::time_point start_;
  std::atomic<int64_t> last_draw_ns_{0};
  std::mutex draw_mutex_;
  size_t tick_ = 0;
  bool finished_ = false;
};

// Whether bars may draw: standard error is a terminal and TERM is set, valid
// text and not "dumb".
bool progress_target_visible();

// The bar of a call: created and drawn once.
std::unique_ptr<ProgressBar> progress_bar(uint64_t length, std::string_view message);

}  // namespace brevantis::batch

// Live progress of a headless run on standard error: one line per started strategy with its
// state, current slice, traded against planned volume with a bar, average price and the orders
// and cancels so far, under a header line with the clock.
//
// On a terminal the block is redrawn in place (ANSI: cursor up over the previous block, each line
// cleared before it is written); elsewhere (a file, a pipe) each Show appends a plain block, and
// the caller shows it only periodically and when a state changes.
// Thread safety: none; the runner calls it on its message-loop thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace twap::cli {

struct StrategyProgress {
  int32_t id = 0;
  std::string code;
  char direction = 0;
  int32_t state = 0;
  int32_t curSlice = -1;   // index of the current slice, -1 when none
  size_t sliceCount = 0;
  int64_t planned = 0;
  int64_t traded = 0;
  double avgPrice = 0;
  int64_t orders = 0;
  int64_t cancels = 0;
};

// Short English name of a state number ("running", "finished", "auto-paused", ...).
const char* StateKey(int32_t state);
// "[#####.....]" of `width` cells; full when planned <= traded, empty when planned <= 0.
std::string ProgressBar(int64_t traded, int64_t planned, int width);
// One strategy's line (no newline).
std::string ProgressLine(const StrategyProgress& p);
// The block of one Show: header and lines. `previousLines` is how many lines the terminal shows
// from the previous block (0 at the first draw); in terminal mode the block first moves the cursor
// up over them and clears every line it writes.
std::string RenderProgressBlock(const std::vector<StrategyProgress>& rows, const std::string& clockText,
                                bool terminal, int previousLines);

class ProgressDisplay {
 public:
  // `out` is not owned (stderr). `terminal`: redraw in place.
  ProgressDisplay(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}
  bool Terminal() const { return m_terminal; }
  void Show(const std::vector<StrategyProgress>& rows, const std::string& clockText);
  // Prints a line of its own (a message box text): on a terminal the block is wiped first and
  // drawn again below the line at the next Show.
  void Note(const std::string& line);

 private:
  std::FILE* m_out;
  bool m_terminal;
  int m_shownLines = 0;
};

}  // namespace twap::cli

// Live progress of a headless run on standard error, in one of three forms:
// - on a terminal, one status block (a header line with the clock, one line per started strategy
//   with its state, current slice, traded against planned volume with a bar, average price and
//   the orders and cancels so far) redrawn in place (ANSI: cursor up over the previous block,
//   each line cleared before it is written), at most every kTerminalRedrawMs of real time
//   whatever the clock's speed;
// - elsewhere (a file, a pipe), one plain line per change of a strategy's state or current slice;
// - with --quiet, nothing.
// The display is fed with the strategies' states and decides itself whether anything is to be
// shown: Due() is cheap, so that the caller builds the full rows only when they will be printed.
// Thread safety: none; the runner calls it on its message-loop thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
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

// What a plain line follows: a change of the state or of the current slice is printed.
struct ProgressMark {
  int32_t id = 0;
  int32_t state = 0;
  int32_t curSlice = -1;
};

// Short English name of a state number ("running", "finished", "auto-paused", ...).
const char* StateKey(int32_t state);
// "[#####.....]" of `width` cells; full when planned <= traded, empty when planned <= 0.
std::string ProgressBar(int64_t traded, int64_t planned, int width);
// One strategy's line of the terminal block (no newline).
std::string ProgressLine(const StrategyProgress& p);
// One strategy's plain line (no newline): "10:00:00 strategy 1 SH600000 buy: running, slice 2/3,
// traded 20000/50000 (40.0%)".
std::string ChangeLine(const StrategyProgress& p, const std::string& clockText);
// The block of one redraw: header and lines. `previousLines` is how many lines the terminal shows
// from the previous block (0 at the first draw); in terminal mode the block first moves the cursor
// up over them and clears every line it writes.
std::string RenderProgressBlock(const std::vector<StrategyProgress>& rows, const std::string& clockText,
                                bool terminal, int previousLines);

class ProgressDisplay {
 public:
  enum class Mode { kTerminal, kLines, kQuiet };
  // Real time between two redraws of the terminal block.
  static constexpr int64_t kTerminalRedrawMs = 250;

  // `out` is not owned (stderr). `realMs` reads the machine's real elapsed time (milliseconds):
  // the terminal's redraws follow the reader's time, not the trading clock.
  ProgressDisplay(std::FILE* out, Mode mode, std::function<int64_t()> realMs);
  Mode DisplayMode() const { return m_mode; }
  bool Terminal() const { return m_mode == Mode::kTerminal; }

  // Whether Show would print anything for strategies now at `marks`.
  bool Due(const std::vector<ProgressMark>& marks) const;
  // Prints what is due: the redrawn block, or a line for every strategy whose state or slice
  // changed since its last line. `last`: the run is over; the terminal block is drawn whatever
  // the time since the previous redraw.
  void Show(const std::vector<StrategyProgress>& rows, const std::string& clockText, bool last = false);
  // Prints a line of its own (a message box text): on a terminal the block is wiped first and
  // drawn again below the line at the next Show. Printed with --quiet too.
  void Note(const std::string& line);

 private:
  bool Changed(int32_t id, int32_t state, int32_t curSlice) const;

  std::FILE* m_out;
  Mode m_mode;
  std::function<int64_t()> m_realMs;
  int m_shownLines = 0;
  bool m_drawn = false;
  int64_t m_lastDrawMs = 0;
  // Per strategy number: the state and slice of its last plain line.
  std::map<int32_t, std::pair<int32_t, int32_t>> m_printed;
};

// The form for standard error: nothing with --quiet, the redrawn block on a terminal, else lines.
ProgressDisplay::Mode ProgressModeOf(bool quiet);

}  // namespace twap::cli

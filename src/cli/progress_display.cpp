/*
 * Turns snapshots of strategy progress into text and writes them to a stream in one of three ways:
 * a block redrawn in place on a terminal, a line per change, or nothing when quiet. Due tells from
 * short marks whether a display is worth preparing; Show tests the same conditions again on the
 * full rows, so it can also be called directly. Both depend on what earlier calls left behind: the
 * state and slice last printed per strategy, the time of the last draw and the number of block
 * lines above the cursor. Note shares that line count, because it has to clear the block before it
 * writes.
 */
#include "cli/progress_display.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>

#include "cli/run_report.h"
#include "platform/string_table.h"

namespace twap::cli {

const char* StateKey(int32_t state) {
  switch (state) {
    case 0: return "not-started";
    case 1: return "running";
    case -1: return "stopped";
    case -2: return "finished";
    case -3: return "user-stopped";
    case -4: return "paused";
    case -5: return "auto-paused";
    default: return "unknown";
  }
}

// The division rounds down, so the last mark appears only when all is traded: 999 of 1000 at width
// 20 gives 19. Trading beyond the plan is clamped to a full bar, and a plan of zero gives an empty
// one.
std::string ProgressBar(int64_t traded, int64_t planned, int width) {
  int filled = 0;
  if (planned > 0) {
    int64_t done = std::clamp<int64_t>(traded, 0, planned);
    filled = static_cast<int>(done * width / planned);
  }
  std::string bar(static_cast<size_t>(width) + 2, '.');
  bar.front() = '[';
  bar.back() = ']';
  bar.replace(1, static_cast<size_t>(filled), static_cast<size_t>(filled), '#');
  return bar;
}

// Slices count from zero and are shown from one; a negative index means no current slice. Unlike
// the bar, the percentage is not clamped and can pass 100.
std::string ProgressLine(const StrategyProgress& p) {
  std::string slice = p.curSlice >= 0 ? StrFormat("%d/%zu", p.curSlice + 1, p.sliceCount) : std::string("-");
  double percent = p.planned > 0 ? 100.0 * static_cast<double>(p.traded) / static_cast<double>(p.planned) : 0.0;
  return StrFormat("%8d %-10s %-11s %-12s slice %-5s %s %10" PRId64 "/%-10" PRId64 " %5.1f%% avg %9.4f orders %5" PRId64
                   " cancels %5" PRId64,
                   p.id, p.code.c_str(), DirectionKey(p.direction), StateKey(p.state), slice.c_str(),
                   ProgressBar(p.traded, p.planned, 20).c_str(), p.traded, p.planned, percent, p.avgPrice, p.orders,
                   p.cancels);
}

std::string ChangeLine(const StrategyProgress& p, const std::string& clockText) {
  std::string slice = p.curSlice >= 0 ? StrFormat(", slice %d/%zu", p.curSlice + 1, p.sliceCount) : std::string();
  double percent = p.planned > 0 ? 100.0 * static_cast<double>(p.traded) / static_cast<double>(p.planned) : 0.0;
  return StrFormat("%s strategy %d %s %s: %s%s, traded %" PRId64 "/%" PRId64 " (%.1f%%)", clockText.c_str(), p.id,
                   p.code.c_str(), DirectionKey(p.direction), StateKey(p.state), slice.c_str(), p.traded, p.planned,
                   percent);
}

std::string RenderProgressBlock(const std::vector<StrategyProgress>& rows, const std::string& clockText,
                                bool terminal, int previousLines) {
  size_t running = 0;
  for (const StrategyProgress& p : rows) running += p.state == 1 ? 1 : 0;
  std::vector<std::string> lines;
  lines.push_back(StrFormat("twap-run %s  running %zu of %zu", clockText.c_str(), running, rows.size()));
  for (const StrategyProgress& p : rows) lines.push_back(ProgressLine(p));

  std::string out;
  // The cursor rests on the line below the old block, so moving up by its line count reaches the
  // heading.
  if (terminal && previousLines > 0) out += StrFormat("\033[%dA", previousLines);
  for (const std::string& l : lines) {
    // Clearing first keeps the tail of a longer old line from showing behind a shorter new one.
    if (terminal) out += "\r\033[2K";
    out += l;
    out += '\n';
  }
  // A shorter block than the previous one leaves no stale lines below it.
  if (terminal && previousLines > static_cast<int>(lines.size())) out += "\033[J";
  return out;
}

ProgressDisplay::ProgressDisplay(std::FILE* out, Mode mode, std::function<int64_t()> realMs)
    : m_out(out), m_mode(mode), m_realMs(std::move(realMs)) {}

// A strategy never printed counts as changed; traded volume alone does not.
bool ProgressDisplay::Changed(int32_t id, int32_t state, int32_t curSlice) const {
  auto it = m_printed.find(id);
  return it == m_printed.end() || it->second != std::make_pair(state, curSlice);
}

bool ProgressDisplay::Due(const std::vector<ProgressMark>& marks) const {
  switch (m_mode) {
    case Mode::kQuiet: return false;
    case Mode::kTerminal: return !m_drawn || m_realMs() - m_lastDrawMs >= kTerminalRedrawMs;
    case Mode::kLines:
      for (const ProgressMark& m : marks) {
        if (Changed(m.id, m.state, m.curSlice)) return true;
      }
      return false;
  }
  return false;
}

void ProgressDisplay::Show(const std::vector<StrategyProgress>& rows, const std::string& clockText, bool last) {
  if (m_mode == Mode::kQuiet) return;
  if (m_mode == Mode::kLines) {
    std::string out;
    for (const StrategyProgress& p : rows) {
      if (!Changed(p.id, p.state, p.curSlice)) continue;
      m_printed[p.id] = {p.state, p.curSlice};
      out += ChangeLine(p, clockText);
      out += '\n';
    }
    if (!out.empty()) {
      std::fputs(out.c_str(), m_out);
      std::fflush(m_out);
    }
    return;
  }
  const int64_t now = m_realMs();
  // The last call skips the redraw interval, so the final figures are shown.
  if (!last && m_drawn && now - m_lastDrawMs < kTerminalRedrawMs) return;
  std::string block = RenderProgressBlock(rows, clockText, true, m_shownLines);
  std::fputs(block.c_str(), m_out);
  std::fflush(m_out);
  // One heading plus one line per row, matching RenderProgressBlock; the next redraw moves up by
  // this count.
  m_shownLines = static_cast<int>(rows.size()) + 1;
  m_drawn = true;
  m_lastDrawMs = now;
}

void ProgressDisplay::Note(const std::string& line) {
  if (m_mode == Mode::kTerminal && m_shownLines > 0) std::fprintf(m_out, "\033[%dA\r\033[J", m_shownLines);
  // With the count at zero, the next block is drawn below the note instead of over it.
  m_shownLines = 0;
  std::fprintf(m_out, "%s\n", line.c_str());
  std::fflush(m_out);
}

// The terminal test looks at standard error, so the mode suits a display that writes there.
ProgressDisplay::Mode ProgressModeOf(bool quiet) {
  if (quiet) return ProgressDisplay::Mode::kQuiet;
  return isatty(STDERR_FILENO) != 0 ? ProgressDisplay::Mode::kTerminal : ProgressDisplay::Mode::kLines;
}

}  // namespace twap::cli

// The day report: one self-contained HTML page (no scripts, no network resources, print styles for
// A4) of a run's execution, built from what the run wrote: the report's records and the fills
// file's lines, as their files hold them (so that the page shows whatever those files say), and the
// strategy file's slices for the schedule. First the account's summary and one line per strategy,
// then per strategy its schedule against what it traded (the noon break shaded), its fills over the
// market's price with the market's VWAP and TWAP (SVG charts of svg_chart.h), and its execution
// figures with their formulas, linked to the figures' documentation.
//
// twap-run run --html FILE writes it at the end of a run; twap-run html makes it afterwards from
// a working directory's report, fills and strategy file.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/run_report.h"
#include "engine/pacing_schedule.h"
#include "strategy/strategy_types.h"

namespace twap::cli {

// One record of the report or one line of the fills file: field name to its text as the file has it
// (numbers as written, strings without quotes; a null or empty field is absent).
using ReportFields = std::map<std::string, std::string>;

// The "strategies" records of a report file's JSON; false with a reason when it is not one.
bool ParseReportRecords(const std::string& json, std::vector<ReportFields>* records, std::string* error);
// The lines of a fills file, by its header's names; false with a reason when the header is missing.
bool ParseFillsLines(const std::string& csv, std::vector<ReportFields>* lines, std::string* error);

struct DayReportInput {
  std::string account;  // shown in the heading when not empty
  std::string date;     // "YYYY-MM-DD", shown when not empty
  std::vector<ReportFields> strategies;
  std::vector<ReportFields> fills;
  // Per strategy number: its slices (times as clock ticks of one day, as the strategy file reads),
  // for the schedule: the pacing rule's child orders of a run started before its first slice.
  std::map<int32_t, std::vector<TimeSlice>> slices;
  // Per strategy number: the schedule the run measured it against (its child orders with their
  // variation draws), when the page is made at the end of the run; without it the schedule is the
  // pacing rule's walk over the slices on the grid.
  std::map<int32_t, std::vector<PlannedOrder>> plans;
  // Where the figures' documentation is (docs/execution-figures.md, installed or in the source).
  std::string figuresDoc = "execution-figures.md";
};

std::string RenderDayReport(const DayReportInput& input);
// Writes the page atomically; false with a reason.
bool WriteDayReportFile(const std::string& path, const DayReportInput& input, std::string* error);

// The page's input at the end of a run: its report and fills as their files would hold them (the
// same text, read back), the slices the strategies ran with and the schedules they were measured
// against, the account and today's date.
DayReportInput DayReportOfRun(const std::vector<StrategyReport>& reports, const std::vector<FillLine>& fills,
                              std::map<int32_t, std::vector<TimeSlice>> slices,
                              std::map<int32_t, std::vector<PlannedOrder>> plans, const std::string& account);

// Where the links of the figures go: the documentation installed with the program
// (<prefix>/share/doc/twap/execution-figures.md) when it is there, else the file's name.
std::string FiguresDocLink();

}  // namespace twap::cli

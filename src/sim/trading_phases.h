// The exchange's day for one security: the trading phase at each time, the opening and closing
// call auctions, and the windows in which the exchange takes no cancels.
//
// The day of a security with auctions (every board but connect, unless `auctions = off`):
//   before 09:15     '0' closed: orders refused
//   09:15-09:25      '1' opening call auction: limit orders collect; cancels until 09:20
//   09:25:00         the opening auction matches at one price
//   09:25-09:30      '1' orders accepted and held until 09:30; no cancels
//   09:30-11:30      '2' continuous trading
//   11:30-13:00      '3' noon break: orders accepted and held
//   13:00-14:57      '2' continuous trading
//   14:57-15:00      '4' closing call auction: limit orders collect; no cancels
//   15:00:00         the closing auction matches at one price; from then '0'
// Without auctions the continuous trading runs until 15:00 and cancels are always taken; a
// security with a fixed `phase` keeps that phase all day.
//
// Pure functions of the security and the time of day (milliseconds); no clock, no locking.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario.h"

namespace twap::sim {

// Trading phase characters of the snapshots.
inline constexpr char kPhaseClosed = '0';
inline constexpr char kPhaseAuction = '1';
inline constexpr char kPhaseContinuous = '2';
inline constexpr char kPhaseBreak = '3';
inline constexpr char kPhaseClosingAuction = '4';

constexpr int64_t DayMs(int h, int m, int s = 0) { return (h * 3600 + m * 60 + s) * int64_t{1000}; }
inline constexpr int64_t kOpenAuctionMs = DayMs(9, 15);
inline constexpr int64_t kOpenNoCancelMs = DayMs(9, 20);
inline constexpr int64_t kOpenMatchMs = DayMs(9, 25);
inline constexpr int64_t kMorningOpenMs = DayMs(9, 30);
inline constexpr int64_t kMorningCloseMs = DayMs(11, 30);
inline constexpr int64_t kAfternoonOpenMs = DayMs(13, 0);
inline constexpr int64_t kClosingAuctionMs = DayMs(14, 57);
inline constexpr int64_t kCloseMs = DayMs(15, 0);

// Whether the security follows the auction day (auctions on and no fixed phase).
bool HasAuctions(const SecuritySpec& s);
// The phase the schedule gives at `msOfDay` (faults aside).
char ScheduledPhase(const SecuritySpec& s, int64_t msOfDay);
// The first auction match strictly after `afterMs` (09:25:00 or 15:00:00), or -1.
int64_t NextAuctionMs(const SecuritySpec& s, int64_t afterMs);
bool IsAuctionMatch(const SecuritySpec& s, int64_t msOfDay);
// The counter's text when the exchange takes no cancel at `msOfDay`, otherwise empty.
std::string CancelWindowRefusal(const SecuritySpec& s, int64_t msOfDay);

// One buy or sell interest collected by a call auction.
struct AuctionInterest {
  double price = 0;
  int64_t volume = 0;
  int64_t seq = 0;  // time priority: lower first (the market's own book 0)
};

struct AuctionResult {
  double price = 0;    // 0: nothing crosses
  int64_t volume = 0;  // matched volume
  std::vector<int64_t> buyFilled;   // per buy interest, in the order given
  std::vector<int64_t> sellFilled;  // per sell interest, in the order given
};

// The auction price: the price that matches the most volume; among those the one leaving the
// smallest surplus, then the one nearest `reference`, then the lower. Every buy above and every
// sell below the price trades in full; at the price, interests trade in time priority.
AuctionResult RunCallAuction(const std::vector<AuctionInterest>& buys, const std::vector<AuctionInterest>& sells,
                             double reference);

}  // namespace twap::sim

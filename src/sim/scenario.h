// The scenario of the simulated broker: one simulated trading day read from an INI file (clock,
// accounts, securities with their quote models, fees, price-step rows, repurchase rows, faults).
//
// Contract: LoadScenario either fills the whole Scenario and returns true, or returns false with
// one message naming the file, the section and the key of the first impossible thing (a missing
// file, an unreadable value, a position in an unknown security, a fault at an invalid time...).
// Nothing here reads the clock; defaults that depend on the time ([clock] start) stay "unset"
// (-1) for the caller to decide.
//
// Thread safety: a Scenario is a plain value; build it on one thread, then read it anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace twap::sim {

// Price limits and lot rules of a board.
enum class Board { kMain, kSt, kChinext, kStar, kBj, kConnect };
enum class ModelKind { kStatic, kWalk, kReplay };
// The fronts a process connects to; faults name them.
enum class Front { kTrade, kCredit, kMarketData, kValue };

inline constexpr int kLevels = 5;

// One row of a replay file (times in milliseconds of the day).
struct ReplayRow {
  int64_t msOfDay = 0;
  double last = 0;
  double bid[kLevels] = {};
  double ask[kLevels] = {};
  int64_t bidVol[kLevels] = {};
  int64_t askVol[kLevels] = {};
  double volume = 0;
  double turnover = 0;
};

struct SecuritySpec {
  std::string marketKey;  // SH600000, SZH00700
  char exchange = '1';    // '1' Shanghai, '2' Shenzhen, '4' Beijing
  std::string code;       // as the exchange knows it: 600000, 00700
  std::string name;
  Board board = Board::kMain;
  double preclose = 0;
  double last = 0;
  int lot = 100;
  double tick = 0.01;
  int maxLimitBuy = 1000000;
  int maxLimitSell = 1000000;
  int maxMarket = 1000000;
  int minimumOrder = 0;     // STAR: 200
  double upperLimit = 0;    // 0 for connect securities (no limit prices)
  double lowerLimit = 0;
  ModelKind model = ModelKind::kStatic;
  double bid[kLevels] = {};  // starting book (static model: every book)
  double ask[kLevels] = {};
  int64_t depth[2 * kLevels] = {};  // bid 1-5 then ask 1-5
  int64_t everyMs = 3000;
  double volatility = 0.0005;
  std::vector<ReplayRow> replay;
  char phase = 0;            // 0: by the trading hours; otherwise every snapshot carries it
  char productKind = '0';    // 'i' for STAR shares
  char securityType = '0';   // '*' STAR share (stock records; credit records say 'i'), 'y' connect
  // Exchange rules of the day (all but connect securities have them unless switched off).
  bool auctions = true;      // opening and closing call auctions with their no-cancel windows
  double cage = 0;           // price cage of limit orders in continuous trading (0.02: 2 %); 0 none
  bool volumeRules = true;   // Beijing minimum and single-share steps, STAR maxima, odd-lot sells
};

struct PositionSpec {
  std::string marketKey;
  int64_t balance = 0;
  int64_t sellable = 0;
  double cost = 0;  // total cost; default balance x preclose
};

struct LastLoginSpec {
  std::string date;  // YYYYMMDD
  std::string time;  // HH:MM:SS
  std::string ip;
  std::string mac;
};

struct AccountSpec {
  std::string id;
  std::string password;
  bool credit = false;
  double funds = 0;
  double bank = 0;
  double fast = 0;
  double creditLimit = 0;  // credit accounts: financing available to credit buys
  std::vector<std::pair<char, std::string>> shareholders;  // exchange code, shareholder account
  std::vector<PositionSpec> positions;
  std::vector<PositionSpec> lending;  // credit accounts: shares that may be sold short ('j')
  std::vector<LastLoginSpec> lastLogins;
};

struct FeeSpec {
  double commission = 0.00025;  // of the traded amount, both sides
  double minCommission = 5;     // per order
  double stampTax = 0.0005;     // of the sold amount
  double transferFee = 0.00001; // of the traded amount, both sides
};

struct PriceStepSpec {
  std::string kindKey;  // e.g. 0_1
  double lower = 0;
  double upper = 0;
  double step = 0;
};

struct RepoSpec {
  std::string date;  // YYYYMMDD of the due date
  double amount = 0;
  double interest = 0;
};

enum class FaultKind {
  kDisconnect,
  kRefuseOrders,
  kRefuseCancels,
  kDelayReports,
  kAbnormal,
  kLimitUp,
  kLimitDown,
  kPhase,
  kRefuseLogin,  // the next N trading logins are refused with the text
  kQueryError,   // the next answer to a named query is an error with the text
  kDropAnswer,   // the next request of a named query is never answered
  kStale,
  kDuplicateReports,
};

// Names of the trader queries that query_error and drop_answer accept.
bool IsFaultQueryName(const std::string& name);

struct FaultSpec {
  std::string key;        // the key in [faults], for messages
  int64_t msOfDay = 0;    // when it fires
  FaultKind kind = FaultKind::kDisconnect;
  Front front = Front::kTrade;  // disconnect
  int64_t durationMs = 0;       // disconnect, limit_up/down, phase, stale, duplicate_reports: how long;
                                // delay_reports: FOR
  int64_t delayMs = 0;          // delay_reports: SECONDS
  int count = 0;                // refuse_orders, refuse_cancels, refuse_login, abnormal: N
  std::string text;             // m_refuse*, query_error: the error text
  std::string query;            // query_error, drop_answer: the query's name
  std::string marketKey;        // abnormal, m_limit*, phase, stale
  char phase = 0;               // phase
};

// [clock] journal: off (every process starts the day afresh), on (the day is kept in a journal
// beside the scenario and continued by the next process on the same day), fresh (kept, but every
// process starts the day afresh).
enum class JournalMode { kOff, kOn, kFresh };

struct ClockSpec {
  int startSecond = -1;  // seconds of the day; -1: the current local time
  double speed = 1;
  // speed = max: a virtual clock that jumps to the next moment anything is due once all the work
  // of the moment is done (the headless runner drives it; `speed` is then unused).
  bool virtualTime = false;
  uint64_t seed = 1;
  JournalMode journal = JournalMode::kOff;
};

struct Scenario {
  std::string path;  // absolute path of the file
  ClockSpec clock;
  std::vector<AccountSpec> accounts;
  std::vector<SecuritySpec> securities;
  FeeSpec fees;
  std::vector<PriceStepSpec> priceSteps;
  std::vector<RepoSpec> repos;
  std::vector<FaultSpec> faults;  // sorted by time, file order within a time

  const SecuritySpec* FindSecurity(const std::string& marketKey) const;
  const SecuritySpec* FindSecurity(char exchange, const std::string& code) const;
  const AccountSpec* FindAccount(const std::string& id) const;
};

// Reads `path` (made absolute against the working directory).
bool LoadScenario(const std::string& path, Scenario* out, std::string* error);
// Parses a scenario given as text; `path` names it in messages and anchors relative replay files.
bool ParseScenarioText(const std::string& utf8Text, const std::string& path, Scenario* out, std::string* error);

// "SH600000" -> exchange '1', code "600000"; "SZH00700" -> '2', "00700". False when malformed.
bool SplitMarketKey(const std::string& marketKey, char* exchange, std::string* code);
// The store's key: "SH"/"SZ"/"BJ", "H" for a five-character code, then the code.
std::string MakeMarketKey(char exchange, const std::string& code);
// Rounds a price to its tick (half away from zero).
double RoundToTick(double price, double tick);
// Limit fraction of a board (0 for connect).
double BoardLimit(Board board);

}  // namespace twap::sim

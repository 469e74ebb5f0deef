/*
 * Turns the ini text of a scenario into a Scenario, or refuses it with one message that names the
 * section and mostly the key at fault. LoadScenario reads and decodes the file, and
 * ParseScenarioText then fills a local Scenario part by part and hands it over only when the whole
 * text was sound. The parts share one Reader, which keeps the first error, while the replay file's
 * parser reports through a string of its own, so both are checked between parts. Securities are
 * read before accounts and faults because those are checked against them. Within a security the
 * order matters too: the board gives the defaults, the tick rounds the prices, and the rounded
 * last price shapes the book.
 */
#include "sim/scenario.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/ini_file.h"

namespace twap::sim {
namespace {

// Largest volume of one book level (shares), configured or replayed; far above any real book,
// exact in a double, and leaves room for the model's spread of up to one and a half times.
constexpr int64_t kMaxLevelVolume = 1'000'000'000'000'000;

// Longest duration a scenario may give (snapshot spacing, fault lengths): one day.
constexpr double kSecondsPerDay = 86400;

// Text of blanks only gives an empty string, as the first loop then stops at the end. The casts to
// unsigned char are needed because isspace is undefined for negative values, which bytes of
// non-ASCII text can be.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Works on single bytes, so it suits the keywords compared here. Names and error texts that are
// shown to the user are kept as written and do not pass through it.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Empty items are kept: "a,,b" gives three items and "a," gives two, so a stray separator reaches
// the caller as an empty item it can refuse.
std::vector<std::string> SplitList(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(Trim(cur));
  // Blank text has produced one empty item by now. Dropping it lets an optional key such as
  // `positions` or `shareholders` mean "no entries" when it is missing or empty.
  if (out.size() == 1 && out[0].empty()) out.clear();
  return out;
}

std::vector<std::string> SplitBlanks(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The whole trimmed text must be one number, and `*v` is written only on success, so a caller's
// preset value survives a failure.
bool ParseDouble(const std::string& text, double* v) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  // Three refusals: nothing was converted, something follows the number ("12abc"), or the result
  // is not finite. The last is needed because strtod accepts "inf" and "nan" and returns infinity
  // for a number too large for a double.
  if (end == t.c_str() || *end != '\0' || !std::isfinite(d)) return false;
  *v = d;
  return true;
}

// Whole numbers in base 10 only: "010" is ten, while "1e5" and "3.0" are refused because the
// conversion stops before the end of the text. `*v` is left alone on failure.
bool ParseInt64(const std::string& text, int64_t* v) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  long long n = std::strtoll(t.c_str(), &end, 10);
  if (end == t.c_str() || *end != '\0') return false;
  *v = n;
  return true;
}

// Collects the first error; every Get* returns false once an error is set.
class Reader {
 public:
  Reader(const IniFile& ini, std::string file) : m_ini(ini), m_file(std::move(file)) {}

  // Returns false whatever happens, so a reader can report and leave in one statement. Only the
  // first message is kept, since later failures may merely follow from the first. An empty `key`
  // gives a message about the section as a whole.
  bool Fail(const std::string& section, const std::string& key, const std::string& what) {
    if (m_error.empty()) {
      m_error = "scenario " + m_file + ": [" + section + "]" + (key.empty() ? "" : " " + key) + ": " + what;
    }
    return false;
  }
  // The readers below judge their own key alone, so one of them can return true after an earlier
  // failure. Callers that ignore the single results, such as ReadClock and ReadFees, depend on
  // this test afterwards.
  bool ok() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }
  bool Has(const std::string& s, const std::string& k) const { return m_ini.HasKey(s, k); }
  std::string Str(const std::string& s, const std::string& k, const std::string& def = "") const {
    return m_ini.GetString(s, k, def);
  }

  // A missing key stores `def` without a range check, so a default may lie outside what a written
  // value is allowed. A written value is stored before its range is checked, so after a false
  // return `*v` must not be used.
  bool Double(const std::string& s, const std::string& k, double def, double* v, bool positive = false) {
    if (!m_ini.HasKey(s, k)) {
      *v = def;
      return true;
    }
    std::string t = m_ini.GetString(s, k);
    if (!ParseDouble(t, v)) return Fail(s, k, "\"" + t + "\" is not a number");
    if (*v < 0 || (positive && *v <= 0)) return Fail(s, k, "\"" + t + "\" must be " + (positive ? "above 0" : "0 or more"));
    return true;
  }
  // on/off (also yes/no, true/false, 1/0).
  bool Switch(const std::string& s, const std::string& k, bool def, bool* v) {
    *v = def;
    if (!m_ini.HasKey(s, k)) return true;
    std::string t = Lower(Trim(m_ini.GetString(s, k)));
    if (t == "on" || t == "yes" || t == "true" || t == "1") *v = true;
    else if (t == "off" || t == "no" || t == "false" || t == "0") *v = false;
    else return Fail(s, k, "\"" + t + "\" is not on or off");
    return true;
  }
  // Both bounds are inclusive and apply to written values only. As in Double, `*v` may already
  // hold the refused number when this returns false.
  bool Int(const std::string& s, const std::string& k, int64_t def, int64_t* v, int64_t min = 0,
           int64_t max = std::numeric_limits<int64_t>::max()) {
    if (!m_ini.HasKey(s, k)) {
      *v = def;
      return true;
    }
    std::string t = m_ini.GetString(s, k);
    if (!ParseInt64(t, v)) return Fail(s, k, "\"" + t + "\" is not a whole number");
    if (*v < min) return Fail(s, k, "\"" + t + "\" must be at least " + std::to_string(min));
    if (*v > max) return Fail(s, k, "\"" + t + "\" must be at most " + std::to_string(max));
    return true;
  }

 private:
  const IniFile& m_ini;
  std::string m_file;
  std::string m_error;
};

// The price cage a board has unless the scenario says otherwise: 2 % on the main boards, ChiNext
// and STAR, 5 % on the Beijing exchange, none for connect securities.
double DefaultCage(Board board) {
  // The values are fractions of the reference price (0.02 is 2 %), and 0 means no cage, the same
  // value that `cage = off` stores.
  switch (board) {
    case Board::kBj: return 0.05;
    case Board::kConnect: return 0;
    default: return 0.02;
  }
}

// `cage = off` or a percentage above 0 and below 100 (`cage = 2` is 2 %).
bool ReadCage(Reader& r, const std::string& section, double def, double* cage) {
  *cage = def;
  if (!r.Has(section, "cage")) return true;
  std::string t = Trim(r.Str(section, "cage"));
  if (Lower(t) == "off") {
    *cage = 0;
    return true;
  }
  double pct = 0;
  // Zero is refused here, which leaves `off` as the one way to switch the cage off. The number is
  // a percentage: `cage = 5` ends up as 0.05.
  if (!ParseDouble(t, &pct) || pct <= 0 || pct >= 100) {
    return r.Fail(section, "cage", "\"" + t + "\" is not off or a percentage above 0 and below 100");
  }
  *cage = pct / 100;
  return true;
}

bool ParseBoard(const std::string& t, Board* b) {
  static const std::pair<const char*, Board> kBoards[] = {{"main", Board::kMain}, {"st", Board::kSt},
                                                          {"chinext", Board::kChinext}, {"star", Board::kStar},
                                                          {"bj", Board::kBj}, {"connect", Board::kConnect}};
  for (auto& [name, board] : kBoards) {
    if (Lower(t) == name) {
      *b = board;
      return true;
    }
  }
  return false;
}

bool ParseFront(const std::string& t, Front* f) {
  std::string l = Lower(t);
  if (l == "trade") *f = Front::kTrade;
  else if (l == "credit") *f = Front::kCredit;
  else if (l == "md") *f = Front::kMarketData;
  else if (l == "value") *f = Front::kValue;
  else return false;
  return true;
}

// Reads items such as SH600000:1000:400:9800, separated by commas: market key, balance, sellable
// part and cost. Without the third field the whole balance is sellable. The market key is only
// copied here; ReadAccounts checks it against the securities and replaces it with the scenario's
// own spelling.
bool ParsePositionList(Reader& r, const std::string& section, const std::string& key, const std::string& text,
                       std::vector<PositionSpec>* out) {
  for (const std::string& item : SplitList(text, ',')) {
    std::vector<std::string> parts = SplitList(item, ':');
    PositionSpec p;
    int64_t bal = 0, sell = 0;
    // The order of the tests matters: the field count comes first so that parts[1] and parts[2]
    // exist, and the balance is parsed before the sellable part is compared with it. An empty
    // third field, as in SH600000:1000::9800, is refused because an empty text is not a number.
    if (parts.size() < 2 || parts.size() > 4 || !ParseInt64(parts[1], &bal) || bal < 0 ||
        (parts.size() >= 3 && (!ParseInt64(parts[2], &sell) || sell < 0 || sell > bal))) {
      return r.Fail(section, key, "\"" + item + "\" is not MARKETKEY:BALANCE:SELLABLE with SELLABLE <= BALANCE");
    }
    p.marketKey = parts[0];
    p.balance = bal;
    p.sellable = parts.size() >= 3 ? sell : bal;
    // Marks a cost that was not given. A written cost below zero is refused just below, so the
    // mark cannot be mistaken for one; ReadAccounts later replaces it for positions.
    p.cost = -1;
    if (parts.size() == 4 && (!ParseDouble(parts[3], &p.cost) || p.cost < 0)) {
      return r.Fail(section, key, "\"" + item + "\" has no valid cost");
    }
    out->push_back(p);
  }
  return true;
}

// Appends the rows of a comma-separated snapshot file to `rows`, which the caller passes empty.
// Errors go to `error` rather than to the Reader because they name the replay file and its line as
// well as the section.
bool ParseReplayFile(const std::string& file, const std::string& scenarioFile, const std::string& section,
                     std::vector<ReplayRow>* rows, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) {
    *error = "scenario " + scenarioFile + ": [" + section + "] file: cannot read \"" + file + "\"";
    return false;
  }
  std::istringstream in(bytes);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number in a message is the line
    // an editor shows.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    std::vector<std::string> f = SplitList(t, ',');
    int sec = f.empty() ? -1 : ParseClockText(f[0]);
    // Only the first physical line may lack a valid time, and it is then passed over as column
    // titles. Titles placed below a comment line are refused like any other row without a time.
    if (sec < 0 && lineNo == 1) continue;  // a header line
    auto bad = [&](const std::string& what) {
      *error = "scenario " + scenarioFile + ": [" + section + "] file: " + file + " line " + std::to_string(lineNo) +
               ": " + what;
      return false;
    };
    if (sec < 0) return bad("the first field is not HH:MM:SS");
    // The time, the last price, five bid and five ask prices, five bid and five ask volumes, the
    // traded volume and the turnover make 1 + 1 + 10 + 10 + 2 = 24.
    if (f.size() != 24) return bad("expected 24 fields, found " + std::to_string(f.size()));
    ReplayRow row;
    row.msOfDay = int64_t{sec} * 1000;
    // The fields after the time: v[0] is the last price, v[1] to v[5] the bids, v[6] to v[10] the
    // asks, v[11] to v[15] the bid volumes, v[16] to v[20] the ask volumes, v[21] the volume and
    // v[22] the turnover. The fixed offsets below hold for five levels.
    double v[23];
    for (int i = 0; i < 23; ++i) {
      // Messages count fields from 1 with the time as field 1, so v[i] is field i + 2: the first
      // bid volume, v[11], is field 13. Negative values are refused with the same message.
      if (!ParseDouble(f[i + 1], &v[i]) || v[i] < 0) return bad("field " + std::to_string(i + 2) + " is not a number");
    }
    // Level volumes become whole share counts: a value beyond any real book (or beyond what a
    // 64-bit count holds) is refused rather than converted into nonsense.
    for (int i = 11; i < 21; ++i) {
      if (v[i] > static_cast<double>(kMaxLevelVolume)) {
        return bad("field " + std::to_string(i + 2) + " is not a volume");
      }
    }
    row.last = v[0];
    for (int i = 0; i < kLevels; ++i) {
      row.bid[i] = v[1 + i];
      row.ask[i] = v[6 + i];
      // The cast drops any fraction, so 100.7 becomes 100 shares. The bound checked above keeps
      // the value within what the integer can hold.
      row.bidVol[i] = static_cast<int64_t>(v[11 + i]);
      row.askVol[i] = static_cast<int64_t>(v[16 + i]);
    }
    row.volume = v[21];
    row.turnover = v[22];
    // Rows must be strictly later than the one before. Times are whole seconds here, so a file
    // holds at most one row a second.
    if (!rows->empty() && rows->back().msOfDay >= row.msOfDay) return bad("times must increase");
    rows->push_back(row);
  }
  // A file with nothing but titles, comments or blank lines ends here, so a replay security has at
  // least one row.
  if (rows->empty()) {
    *error = "scenario " + scenarioFile + ": [" + section + "] file: \"" + file + "\" has no rows";
    return false;
  }
  return true;
}

// The market key, name and board, and whether the code's length fits the board.
bool ReadSecurityIdentity(Reader& r, const std::string& section, const std::string& marketKey, SecuritySpec* s) {
  s->marketKey = marketKey;
  // Fills `exchange` and `code` together. The board is checked against the code's length below, so
  // this has to come first.
  if (!SplitMarketKey(marketKey, &s->exchange, &s->code)) {
    return r.Fail(section, "", "\"" + marketKey + "\" is not a market key like SH600000, SZ000001, BJ430090 or SZH00700");
  }
  s->name = r.Str(section, "name", s->code);
  std::string board = r.Str(section, "board", "main");
  if (!ParseBoard(board, &s->board)) return r.Fail(section, "board", "\"" + board + "\" is not main, st, chinext, star, bj or connect");
  // Together with the next check this ties the board to the form of the key: SZH00700 needs `board
  // = connect` written out, because the default is main, and a six-digit code cannot be a connect
  // security.
  if (s->board == Board::kConnect && s->code.size() != 5) return r.Fail(section, "board", "connect securities have five-digit codes");
  if (s->board != Board::kConnect && s->code.size() == 5) return r.Fail(section, "board", "a five-digit code must be a connect security");
  return true;
}

// The switches, the cage, the lot, the tick and the order volume limits.
bool ReadSecurityTradingRules(Reader& r, const std::string& section, SecuritySpec* s) {
  // Needs the board, because most defaults below depend on it, and must run before any price is
  // rounded, because it sets the tick.
  const bool star = s->board == Board::kStar;
  const bool connect = s->board == Board::kConnect;
  if (!r.Switch(section, "auctions", !connect, &s->auctions)) return false;
  // Read before the lot, the maxima and the minimum, since it takes part in choosing their
  // defaults.
  if (!r.Switch(section, "volume_rules", true, &s->volumeRules)) return false;
  if (!ReadCage(r, section, DefaultCage(s->board), &s->cage)) return false;
  // Beijing shares: at least 100 an order, single shares above; STAR: at least 200, single
  // shares above, at most 100,000 a limit order and 50,000 a market order.
  const bool bj = s->board == Board::kBj && s->volumeRules;
  // With `volume_rules = off` a STAR share gets the general maxima of 1,000,000 but keeps lot 1
  // and minimum 200, while a Beijing share falls back to lot 100 and no minimum. Keys written in
  // the scenario win over these defaults in either case.
  const bool starMaxima = star && s->volumeRules;
  int64_t v = 0;
  // Lot and minimum are 32-bit fields of the security record.
  constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();
  if (!r.Int(section, "lot", star || bj ? 1 : 100, &v, 1, kMaxInt)) return false;
  s->lot = static_cast<int>(v);
  if (!r.Double(section, "tick", connect ? 0.001 : 0.01, &s->tick, true)) return false;
  const int64_t limitMax = starMaxima ? 100000 : 1000000;
  if (!r.Int(section, "max_limit_buy", limitMax, &v, 1)) return false;
  // A larger maximum is lowered to 2,000,000,000 instead of being refused: 3,000,000,000 in the
  // file gives 2,000,000,000. That is below the 32-bit limit of 2,147,483,647, so the cast keeps
  // the value.
  s->maxLimitBuy = static_cast<int>(std::min<int64_t>(v, 2000000000));
  if (!r.Int(section, "max_limit_sell", limitMax, &v, 1)) return false;
  s->maxLimitSell = static_cast<int>(std::min<int64_t>(v, 2000000000));
  if (!r.Int(section, "max_market", starMaxima ? 50000 : 1000000, &v, 1)) return false;
  s->maxMarket = static_cast<int>(std::min<int64_t>(v, 2000000000));
  if (!r.Int(section, "minimum", star ? 200 : bj ? 100 : 0, &v, 0, kMaxInt)) return false;
  s->minimumOrder = static_cast<int>(v);
  return true;
}

// The five bid and ask prices (a tick apart around the last price unless given) and the depth.
bool ReadSecurityBook(Reader& r, const std::string& section, SecuritySpec* s) {
  // With a last price of 10.00 and a tick of 0.01 the bids run from 9.99 down to 9.95 and the asks
  // from 10.00 up to 10.04, so ask 1 equals the last price. `last` and `tick` must be set before
  // this point.
  for (int i = 0; i < kLevels; ++i) {
    s->bid[i] = RoundToTick(s->last - (i + 1) * s->tick, s->tick);
    s->ask[i] = RoundToTick(s->last + i * s->tick, s->tick);
  }
  for (const char* side : {"bid", "ask"}) {
    if (!r.Has(section, side)) continue;
    std::vector<std::string> items = SplitList(r.Str(section, side), ',');
    if (items.empty() || items.size() > kLevels) return r.Fail(section, side, "give one to five prices");
    double* dst = std::string(side) == "bid" ? s->bid : s->ask;
    // A side given in the scenario replaces all its default levels. Clearing first means that `bid
    // = 9.98, 9.97` leaves three levels at 0, which stands for "no level", instead of mixing them
    // with default prices.
    for (int i = 0; i < kLevels; ++i) dst[i] = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!ParseDouble(items[i], &dst[i]) || dst[i] <= 0) return r.Fail(section, side, "\"" + items[i] + "\" is not a price");
    }
  }
  std::vector<std::string> depth = SplitList(r.Str(section, "depth", "100000"), ',');
  if (depth.size() != 1 && depth.size() != 2 * kLevels) return r.Fail(section, "depth", "give one number or ten");
  for (int i = 0; i < 2 * kLevels; ++i) {
    // One number is used for every level of both sides; otherwise there are exactly ten and each
    // has its own place. A depth of 0 is accepted.
    const std::string& t = depth.size() == 1 ? depth[0] : depth[i];
    if (!ParseInt64(t, &s->depth[i]) || s->depth[i] < 0 || s->depth[i] > kMaxLevelVolume) {
      return r.Fail(section, "depth", "\"" + t + "\" is not a volume");
    }
  }
  return true;
}

// The quotation rhythm, the walk's volatility and the replay file.
bool ReadSecurityQuotations(Reader& r, const std::string& section, const std::string& folder,
                            const std::string& scenarioFile, SecuritySpec* s, std::string* error) {
  double every = 3;
  if (!r.Double(section, "every", 3, &every, true)) return false;
  // Tested before the conversion to milliseconds, so the product below stays small enough for the
  // integer.
  if (every > kSecondsPerDay) return r.Fail(section, "every", "must be at most a day (86400 seconds)");
  // A spacing above zero can still round to nothing: 0.0001 s is 0.1 ms and rounds to 0. The lower
  // bound of 1 ms keeps the spacing positive.
  s->everyMs = std::max<int64_t>(1, static_cast<int64_t>(std::llround(every * 1000)));
  if (!r.Double(section, "volatility", 0.0005, &s->volatility)) return false;
  if (s->model == ModelKind::kReplay) {
    std::string file = r.Str(section, "file");
    if (file.empty()) return r.Fail(section, "file", "missing (the replay model needs a file)");
    std::filesystem::path p(file);
    // A relative path is taken from the scenario's folder, not from the working directory, so a
    // scenario and its replay file can be moved together.
    if (p.is_relative()) p = std::filesystem::path(folder) / p;
    // A failure here sets `error` and leaves the Reader without one. The callers therefore have to
    // look at both before going on.
    if (!ParseReplayFile(p.string(), scenarioFile, section, &s->replay, error)) return false;
  }
  return true;
}

// The trading phase and the product and security kinds; STAR and connect have their own defaults.
bool ReadSecurityKinds(Reader& r, const std::string& section, SecuritySpec* s) {
  // Without the key the security keeps the phase its record starts with. The character is stored
  // as written, with its case.
  std::string phase = r.Str(section, "phase");
  if (!phase.empty()) {
    if (phase.size() != 1) return r.Fail(section, "phase", "\"" + phase + "\" is not one character");
    s->phase = phase[0];
  }
  // The board's kinds are set first and the `kind` and `type` keys are read after them, so a
  // written character wins. In the reverse order it would be overwritten for STAR and connect
  // securities.
  if (s->board == Board::kStar) {
    s->productKind = 'i';
    s->securityType = '*';
  } else if (s->board == Board::kConnect) {
    s->securityType = 'y';
  }
  std::string kind = r.Str(section, "kind");
  if (kind.size() == 1) s->productKind = kind[0];
  std::string type = r.Str(section, "type");
  if (type.size() == 1) s->securityType = type[0];
  return true;
}

// Runs the partial readers in the order their results are needed and stops at the first failure.
// `s` may then be half filled, and the caller drops it. The cause is in `r`, or in `error` when
// the replay file was at fault.
bool ReadSecurity(Reader& r, const std::string& section, const std::string& marketKey, const std::string& folder,
                  const std::string& scenarioFile, SecuritySpec* s, std::string* error) {
  if (!ReadSecurityIdentity(r, section, marketKey, s)) return false;
  double preclose = 0, last = 0;
  // One of the two prices is enough, as each stands in for the other: `last = 10.5` alone also
  // gives a previous close of 10.5.
  if (!r.Has(section, "preclose") && !r.Has(section, "last")) return r.Fail(section, "preclose", "missing (give preclose or last)");
  if (!r.Double(section, "last", 0, &last)) return false;
  if (!r.Double(section, "preclose", last, &preclose, true)) return false;
  if (!r.Has(section, "last")) last = preclose;
  // Catches a written `last = 0`, which the reader above accepts. It also covers a previous close
  // that took this zero as its default, because defaults are not range-checked.
  if (last <= 0) return r.Fail(section, "last", "must be above 0");
  if (!ReadSecurityTradingRules(r, section, s)) return false;
  // Possible only now that the tick is known. The limit prices and the default book are built from
  // these rounded values.
  s->preclose = RoundToTick(preclose, s->tick);
  s->last = RoundToTick(last, s->tick);
  double lim = BoardLimit(s->board);
  // A board without a price limit skips this block and keeps the limit fields as the record starts
  // them.
  if (lim > 0) {
    // On the main board a previous close of 10.03 with a tick of 0.01 gives 11.033, rounded to
    // 11.03, and 9.027, rounded to 9.03.
    s->upperLimit = RoundToTick(s->preclose * (1 + lim), s->tick);
    s->lowerLimit = RoundToTick(s->preclose * (1 - lim), s->tick);
    // The small allowance absorbs binary rounding noise, so a last price exactly at a limit is
    // accepted.
    if (s->last > s->upperLimit + 1e-9 || s->last < s->lowerLimit - 1e-9) {
      return r.Fail(section, "last", "outside the limit prices of the board");
    }
  }
  std::string model = Lower(r.Str(section, "model", "static"));
  if (model == "static") s->model = ModelKind::kStatic;
  else if (model == "walk") s->model = ModelKind::kWalk;
  else if (model == "replay") s->model = ModelKind::kReplay;
  else return r.Fail(section, "model", "\"" + model + "\" is not static, walk or replay");

  if (!ReadSecurityBook(r, section, s)) return false;
  if (!ReadSecurityQuotations(r, section, folder, scenarioFile, s, error)) return false;
  return ReadSecurityKinds(r, section, s);
}

// Checks the form of an account's section. Whether the securities it names exist is left to
// ReadAccounts, which has the scenario at hand.
bool ReadAccount(Reader& r, const std::string& section, const std::string& id, AccountSpec* a) {
  a->id = id;
  if (id.empty() || id.size() > 15) return r.Fail(section, "", "an account id has 1 to 15 characters");
  if (!r.Has(section, "password")) return r.Fail(section, "password", "missing");
  a->password = r.Str(section, "password");
  std::string kind = Lower(r.Str(section, "kind", "stock"));
  if (kind == "credit") a->credit = true;
  else if (kind != "stock") return r.Fail(section, "kind", "\"" + kind + "\" is not stock or credit");
  if (!r.Double(section, "funds", 0, &a->funds)) return false;
  if (!r.Double(section, "bank", 0, &a->bank)) return false;
  if (!r.Double(section, "fast", 0, &a->fast)) return false;
  if (!r.Double(section, "credit_limit", 0, &a->creditLimit)) return false;
  for (const std::string& item : SplitList(r.Str(section, "shareholders"), ',')) {
    std::vector<std::string> parts = SplitList(item, ':');
    // The lengths are tested before the first character is read, so an empty part cannot be
    // indexed. The exchange characters are the ones SplitMarketKey gives: 1 for SH, 2 for SZ and 4
    // for BJ.
    if (parts.size() != 2 || parts[0].size() != 1 || (parts[0][0] != '1' && parts[0][0] != '2' && parts[0][0] != '4') ||
        parts[1].empty() || parts[1].size() > 10) {
      return r.Fail(section, "shareholders", "\"" + item + "\" is not EXCHANGE:ACCOUNT with exchange 1, 2 or 4");
    }
    a->shareholders.emplace_back(parts[0][0], parts[1]);
  }
  if (!ParsePositionList(r, section, "positions", r.Str(section, "positions"), &a->positions)) return false;
  if (!ParsePositionList(r, section, "lending", r.Str(section, "lending"), &a->lending)) return false;
  for (const std::string& item : SplitList(r.Str(section, "last_login"), ',')) {
    // Commas separate the logins and blanks their four words, so no part of a login can contain
    // either.
    std::vector<std::string> w = SplitBlanks(item);
    if (w.size() != 4 || w[0].size() != 8 || ParseClockText(w[1]) < 0) {
      return r.Fail(section, "last_login", "\"" + item + "\" is not YYYYMMDD HH:MM:SS IP MAC");
    }
    a->lastLogins.push_back({w[0], w[1], w[2], w[3]});
  }
  return true;
}

// One line of the faults section split into words, with the readers of its arguments. Every
// reader records its own error in the scenario's reader and returns false.
class FaultLine {
 public:
  // Keeps references to the key, the value and the scenario, so it must not outlive them;
  // ReadFault uses it within one call. Word 0 is the time, word 1 the fault's name, and the
  // arguments start at word 2.
  FaultLine(Reader& r, const std::string& key, const std::string& value, const Scenario& sc, FaultSpec* f)
      : m_reader(r), m_key(key), m_value(value), m_scenario(sc), m_fault(f), m_words(SplitBlanks(value)) {}

  bool Fail(const std::string& what) { return m_reader.Fail("faults", m_key, what); }
  const std::vector<std::string>& Words() const { return m_words; }
  // The fault's name in lower case.
  const std::string& What() const { return m_what; }
  // Must be called before an argument reader runs, because the messages of the readers contain the
  // name.
  void SetWhat(std::string what) { m_what = std::move(what); }
  FaultSpec* Fault() const { return m_fault; }
  const SecuritySpec* FindSecurity(const std::string& marketKey) const { return m_scenario.FindSecurity(marketKey); }

  // Stores milliseconds: "1.5" becomes 1500. A missing word is refused like an unreadable one, and
  // the limit of one day keeps the conversion in range. The number in the message is i - 1, so
  // word 2 is reported as argument 1.
  bool Seconds(size_t i, int64_t* ms, bool allowZero) {
    double s = 0;
    if (i >= m_words.size() || !ParseDouble(m_words[i], &s) || s < 0 || (!allowZero && s <= 0) || s > kSecondsPerDay) {
      return Fail("argument " + std::to_string(i - 1) + " of " + m_what + " is not a number of seconds");
    }
    *ms = static_cast<int64_t>(std::llround(s * 1000));
    return true;
  }
  // The upper bound of 1,000,000,000 fits an int, so the cast cannot change the number.
  bool Count(size_t i) {
    int64_t n = 0;
    if (i >= m_words.size() || !ParseInt64(m_words[i], &n) || n <= 0 || n > 1000000000) {
      return Fail("argument " + std::to_string(i - 1) + " of " + m_what + " is not a count above 0");
    }
    m_fault->count = static_cast<int>(n);
    return true;
  }
  bool Security(size_t i) {
    if (i >= m_words.size()) return Fail(m_what + " needs a market key");
    if (!m_scenario.FindSecurity(m_words[i])) return Fail("\"" + m_words[i] + "\" is not a security of the scenario");
    // Stores the scenario's own spelling of the key instead of the typed one: "sh600000" is found
    // and kept as SH600000, so later comparisons can be plain string comparisons.
    m_fault->marketKey = m_scenario.FindSecurity(m_words[i])->marketKey;
    return true;
  }
  // The rest of the value after the first `from` words, as written.
  std::string RestText(size_t from) const {
    // Each turn steps over blanks and then over one word. For "09:31:00 refuse_orders 2 Not enough
    // funds" with `from` 3 the position ends behind the "2", and the result is "Not enough funds".
    // Working on the raw value keeps the spacing inside the text, which joining the split words
    // would lose.
    size_t pos = 0;
    for (size_t i = 0; i < from; ++i) {
      pos = m_value.find_first_not_of(" \t", pos);
      pos = m_value.find_first_of(" \t", pos);
      // The value ended with the word just skipped, so nothing is left; Text turns the empty
      // result into an error.
      if (pos == std::string::npos) return std::string();
    }
    return Trim(m_value.substr(pos));
  }
  // The error text that ends a refusal: required.
  bool Text(size_t from) {
    m_fault->text = RestText(from);
    if (m_fault->text.empty()) return Fail(m_what + " needs an error text");
    return true;
  }

 private:
  Reader& m_reader;
  const std::string& m_key;
  const std::string& m_value;
  const Scenario& m_scenario;
  FaultSpec* m_fault;
  std::vector<std::string> m_words;
  std::string m_what;
};

// The argument readers of the faults, one per name below.
bool ReadDisconnectFault(FaultLine& l) {
  const auto& w = l.Words();
  // The count of four includes the time and the fault's name. Unlike the other faults with a
  // duration, this one accepts 0 seconds.
  if (w.size() != 4 || !ParseFront(w[2], &l.Fault()->front)) return l.Fail("expected disconnect trade|credit|md|value SECONDS");
  return l.Seconds(3, &l.Fault()->durationMs, true);
}

// refuse_orders, refuse_cancels and refuse_login: a count and the error text.
bool ReadRefusalFault(FaultLine& l) { return l.Count(2) && l.Text(3); }

bool ReadDelayReportsFault(FaultLine& l) {
  if (l.Words().size() != 4) return l.Fail("expected delay_reports SECONDS FOR");
  // The first number is how long a report is held back, the second how long the fault stays in
  // force.
  return l.Seconds(2, &l.Fault()->delayMs, false) && l.Seconds(3, &l.Fault()->durationMs, false);
}

bool ReadAbnormalFault(FaultLine& l) {
  if (l.Words().size() != 4) return l.Fail("expected abnormal MARKETKEY N");
  return l.Security(2) && l.Count(3);
}

bool ReadLimitFault(FaultLine& l) {
  if (l.Words().size() != 4) return l.Fail("expected " + l.What() + " MARKETKEY SECONDS");
  if (!l.Security(2) || !l.Seconds(3, &l.Fault()->durationMs, false)) return false;
  // The lookup cannot return null here, because Security(2) has just found the same key. Connect
  // securities are refused because BoardLimit gives them no limit to move to.
  if (l.FindSecurity(l.Fault()->marketKey)->board == Board::kConnect) return l.Fail("connect securities have no limit prices");
  return true;
}

bool ReadPhaseFault(FaultLine& l) {
  const auto& w = l.Words();
  if (w.size() != 5 || w[3].size() != 1) return l.Fail("expected phase MARKETKEY CHAR SECONDS");
  // Taken from the words as written, so the case of the character counts; only the fault's name is
  // lowered.
  l.Fault()->phase = w[3][0];
  return l.Security(2) && l.Seconds(4, &l.Fault()->durationMs, false);
}

// query_error names the query and the error text; drop_answer only the query.
bool ReadQueryFault(FaultLine& l) {
  const auto& w = l.Words();
  if (w.size() < 3 || !IsFaultQueryName(Lower(w[2]))) {
    return l.Fail(l.What() + " needs a query name (funds, positions, shareholders, commissions, fees, orders, trades, price_ticks, repo, securities, margin, credit_info, new_share_info, new_share_quota, debts, eligible, financing, lending)");
  }
  l.Fault()->query = Lower(w[2]);
  // Relies on ReadFault having stored the kind before calling this reader. Both faults share the
  // query check, but only query_error goes on to read a text.
  if (l.Fault()->kind == FaultKind::kDropAnswer) {
    if (w.size() != 3) return l.Fail("expected drop_answer QUERY");
    return true;
  }
  return l.Text(3);
}

bool ReadStaleFault(FaultLine& l) {
  if (l.Words().size() != 4) return l.Fail("expected stale MARKETKEY SECONDS");
  return l.Security(2) && l.Seconds(3, &l.Fault()->durationMs, false);
}

bool ReadDuplicateReportsFault(FaultLine& l) {
  if (l.Words().size() != 3) return l.Fail("expected duplicate_reports SECONDS");
  return l.Seconds(2, &l.Fault()->durationMs, false);
}

// Ties a fault's name to its kind and to the function that reads its arguments. Several names may
// share a function, which then works with the words, the name or the kind.
struct FaultReader {
  const char* name;
  FaultKind kind;
  bool (*read)(FaultLine&);
};
// The names are in lower case because they are compared with the lowered word. A new fault needs a
// row here, and its name belongs in the list of the message at the end of ReadFault too.
const FaultReader kFaultReaders[] = {
    {"disconnect", FaultKind::kDisconnect, ReadDisconnectFault},
    {"refuse_orders", FaultKind::kRefuseOrders, ReadRefusalFault},
    {"refuse_cancels", FaultKind::kRefuseCancels, ReadRefusalFault},
    {"delay_reports", FaultKind::kDelayReports, ReadDelayReportsFault},
    {"abnormal", FaultKind::kAbnormal, ReadAbnormalFault},
    {"limit_up", FaultKind::kLimitUp, ReadLimitFault},
    {"limit_down", FaultKind::kLimitDown, ReadLimitFault},
    {"phase", FaultKind::kPhase, ReadPhaseFault},
    {"refuse_login", FaultKind::kRefuseLogin, ReadRefusalFault},
    {"query_error", FaultKind::kQueryError, ReadQueryFault},
    {"drop_answer", FaultKind::kDropAnswer, ReadQueryFault},
    {"stale", FaultKind::kStale, ReadStaleFault},
    {"duplicate_reports", FaultKind::kDuplicateReports, ReadDuplicateReportsFault},
};

// The key is only a label for messages; everything about the fault is in the value, for example
// "09:31:00 abnormal SH600000 5". The securities must already be in `sc`. After a failure `f` may
// be partly filled and is dropped by the caller.
bool ReadFault(Reader& r, const std::string& key, const std::string& value, const Scenario& sc, FaultSpec* f) {
  f->key = key;
  FaultLine line(r, key, value, sc, f);
  const std::vector<std::string>& w = line.Words();
  if (w.size() < 2) return line.Fail("expected HH:MM:SS WHAT ARGUMENTS");
  int sec = ParseClockText(w[0]);
  if (sec < 0) return line.Fail("\"" + w[0] + "\" is not a valid time HH:MM:SS");
  f->msOfDay = int64_t{sec} * 1000;
  line.SetWhat(Lower(w[1]));
  for (const FaultReader& reader : kFaultReaders) {
    if (line.What() != reader.name) continue;
    // Set before the call, since a reader shared by two faults looks at it.
    f->kind = reader.kind;
    return reader.read(line);
  }
  return line.Fail("\"" + w[1] + "\" is not a fault (disconnect, refuse_orders, refuse_cancels, delay_reports, abnormal, limit_up, limit_down, phase, refuse_login, query_error, drop_answer, stale, duplicate_reports)");
}

}  // namespace

// The comparison is exact, so the caller lowers the name first. The same names are spelled out in
// ReadQueryFault's message, and a change to one list needs the other changed as well.
bool IsFaultQueryName(const std::string& name) {
  static const char* const kNames[] = {"funds",  "positions",  "shareholders", "commissions",    "fees",
                                       "orders", "trades",     "price_ticks",  "repo",           "securities",
                                       "margin", "credit_info", "new_share_info", "new_share_quota", "debts",
                                       "eligible", "financing", "lending"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// A fraction of the previous close, up and down alike. 0 means that the board has no limit prices,
// and callers test for it before computing any.
double BoardLimit(Board board) {
  switch (board) {
    case Board::kMain: return 0.10;
    case Board::kSt: return 0.05;
    case Board::kChinext: return 0.20;
    case Board::kStar: return 0.20;
    case Board::kBj: return 0.30;
    case Board::kConnect: return 0;
  }
  return 0;
}

// Rounds to the nearest multiple of the tick, halves upward. A tick of zero or less returns the
// price as it is, which also avoids dividing by zero.
double RoundToTick(double price, double tick) {
  if (tick <= 0) return price;
  // The 1e-9 catches halves that binary division leaves slightly short: 10.005 / 0.01 may come out
  // just under 1000.5, yet it still gives 1001 steps and so 10.01.
  double n = std::floor(price / tick + 0.5 + 1e-9);
  // Printing-friendly: round away the binary noise of n * tick.
  return std::round(n * tick * 1e6) / 1e6;
}

// Splits SH600000 into '1' and "600000", and SZH00700 into '2' and "00700". The prefix may be in
// either case. `*code` is written only on success, but `*exchange` may already be set when the
// rest of the key is refused.
bool SplitMarketKey(const std::string& marketKey, char* exchange, std::string* code) {
  if (marketKey.size() < 3) return false;
  std::string prefix = marketKey.substr(0, 2);
  for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (prefix == "SH") *exchange = '1';
  else if (prefix == "SZ") *exchange = '2';
  else if (prefix == "BJ") *exchange = '4';
  else return false;
  std::string rest = marketKey.substr(2);
  // Six characters are required behind the prefix in both forms. A leading H is dropped and leaves
  // a five-character code, which is how the rest of the code recognises a connect security.
  if (rest.size() == 6 && (rest[0] == 'H' || rest[0] == 'h')) rest = rest.substr(1);
  else if (rest.size() != 6) return false;
  for (char c : rest) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  // The form with H exists only behind SZ, so SHH00700 is refused.
  if (rest.size() == 5 && *exchange != '2') return false;
  *code = rest;
  return true;
}

// The reverse of SplitMarketKey: '2' with "00700" gives SZH00700, the H being put back because of
// the five digits. An exchange other than 1, 2 or 4 adds no market prefix.
std::string MakeMarketKey(char exchange, const std::string& code) {
  std::string key = exchange == '1' ? "SH" : exchange == '2' ? "SZ" : exchange == '4' ? "BJ" : "";
  if (code.size() == 5) key += "H";
  return key + code;
}

// Null both for a malformed key and for a security the scenario does not have. The pointer leads
// into the `securities` vector, so it holds only as long as that vector is not changed.
const SecuritySpec* Scenario::FindSecurity(const std::string& marketKey) const {
  char ex = 0;
  std::string code;
  if (!SplitMarketKey(marketKey, &ex, &code)) return nullptr;
  return FindSecurity(ex, code);
}

const SecuritySpec* Scenario::FindSecurity(char exchange, const std::string& code) const {
  std::string c = code;
  // Accepts a connect code with its H as well as the bare five digits under which it is stored.
  if (c.size() == 6 && c[0] == 'H') c = c.substr(1);
  for (const SecuritySpec& s : securities) {
    if (s.exchange == exchange && s.code == c) return &s;
  }
  return nullptr;
}

// The id must match exactly, including case. As with securities, the pointer is good only while
// `accounts` stays unchanged.
const AccountSpec* Scenario::FindAccount(const std::string& id) const {
  for (const AccountSpec& a : accounts) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

namespace {

// Returns nothing: errors stay in the Reader, and ParseScenarioText looks at them before it reads
// the accounts.
void ReadClock(Reader& r, const IniFile& ini, Scenario* sc) {
  if (ini.HasKey("clock", "start")) {
    std::string t = ini.GetString("clock", "start");
    sc->clock.startSecond = ParseClockText(t);
    if (sc->clock.startSecond < 0) r.Fail("clock", "start", "\"" + t + "\" is not a time HH:MM:SS");
  }
  // `speed = max` is a word, not a number, so it has to be caught before the numeric reader would
  // refuse it. It switches to virtual time and leaves the speed field at its initial value.
  if (r.Has("clock", "speed") && Lower(r.Str("clock", "speed")) == "max") {
    sc->clock.virtualTime = true;
  } else {
    r.Double("clock", "speed", 1, &sc->clock.speed, true);
  }
  int64_t seed = 1;
  // The lower bound of 0 makes the cast to an unsigned seed below keep the value.
  r.Int("clock", "seed", 1, &seed, 0);
  sc->clock.seed = static_cast<uint64_t>(seed);
  if (r.Has("clock", "journal")) {
    const std::string j = Lower(r.Str("clock", "journal"));
    if (j == "off") sc->clock.journal = JournalMode::kOff;
    else if (j == "on") sc->clock.journal = JournalMode::kOn;
    else if (j == "fresh") sc->clock.journal = JournalMode::kFresh;
    else r.Fail("clock", "journal", "\"" + j + "\" is not off, on or fresh");
  }
}

// Securities first: accounts and faults refer to them.
void ReadSecurities(Reader& r, const IniFile& ini, const std::string& folder, const std::string& fileName, Scenario* sc,
                    std::string* err2) {
  for (const std::string& section : ini.Sections()) {
    if (!r.ok()) break;
    std::string l = Lower(section);
    if (l.rfind("security.", 0) != 0) continue;
    // Cuts off the nine characters of "security." from the name as written. The untouched section
    // name goes on to the readers, which look the keys up under it; only the market key is put in
    // upper case.
    std::string key = section.substr(9);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SecuritySpec s;
    // The cause may be in the Reader or in `err2`; either way the loop ends and the half-read
    // security is dropped.
    if (!ReadSecurity(r, section, key, folder, fileName, &s, err2)) break;
    // Compares the exchange and the code, not the section's text, so two spellings of one market
    // key count as the same security.
    if (sc->FindSecurity(s.exchange, s.code)) {
      r.Fail(section, "", "the security is given twice");
      break;
    }
    sc->securities.push_back(std::move(s));
  }
}

void ReadAccounts(Reader& r, const IniFile& ini, Scenario* sc) {
  for (const std::string& section : ini.Sections()) {
    if (!r.ok()) break;
    std::string l = Lower(section);
    if (l.rfind("account.", 0) != 0) continue;
    AccountSpec a;
    // The id is the section's name behind the eight characters of "account.", taken from the
    // original and not the lowered text, so its case is kept.
    if (!ReadAccount(r, section, section.substr(8), &a)) break;
    if (sc->FindAccount(a.id)) {
      r.Fail(section, "", "the account is given twice");
      break;
    }
    // First pass: only checks that each security exists. The breaks leave just the inner loop, so
    // the error is tested once more before the second pass, which follows the found pointers
    // without a null test.
    for (const auto* list : {&a.positions, &a.lending}) {
      for (const PositionSpec& p : *list) {
        if (!r.ok()) break;
        const SecuritySpec* s = sc->FindSecurity(p.marketKey);
        if (!s) {
          r.Fail(section, list == &a.positions ? "positions" : "lending", "\"" + p.marketKey + "\" is not a security of the scenario");
        }
      }
    }
    if (!r.ok()) break;
    for (PositionSpec& p : a.positions) {
      const SecuritySpec* s = sc->FindSecurity(p.marketKey);
      p.marketKey = s->marketKey;
      // The cost is for the whole position, not for one share: 1000 shares with a previous close
      // of 10.5 get 10500.
      if (p.cost < 0) p.cost = p.balance * s->preclose;
    }
    // Only the key is replaced here; a lending entry without a cost keeps the -1 from
    // ParsePositionList.
    for (PositionSpec& p : a.lending) p.marketKey = sc->FindSecurity(p.marketKey)->marketKey;
    sc->accounts.push_back(std::move(a));
  }
}

void ReadFees(Reader& r, Scenario* sc) {
  // The present value of each field is passed as its own default, so a missing key leaves the rate
  // the record starts with.
  r.Double("fees", "commission", sc->fees.commission, &sc->fees.commission);
  r.Double("fees", "min_commission", sc->fees.minCommission, &sc->fees.minCommission);
  r.Double("fees", "stamp_tax", sc->fees.stampTax, &sc->fees.stampTax);
  r.Double("fees", "transfer_fee", sc->fees.transferFee, &sc->fees.transferFee);
}

void ReadPriceSteps(Reader& r, const IniFile& ini, Scenario* sc) {
  // The ini key only labels the row in messages. The row is in the value: "0_1 10 20 0.01" gives
  // kind key 0_1 a step of 0.01 between 10 and 20.
  for (const std::string& key : ini.Keys("price_steps")) {
    std::vector<std::string> w = SplitBlanks(ini.GetString("price_steps", key));
    PriceStepSpec row;
    if (w.size() != 4 || !ParseDouble(w[1], &row.lower) || !ParseDouble(w[2], &row.upper) ||
        !ParseDouble(w[3], &row.step) || row.step <= 0 || row.upper <= row.lower) {
      r.Fail("price_steps", key, "expected KINDKEY LOWER UPPER STEP with LOWER < UPPER and STEP > 0");
      break;
    }
    row.kindKey = w[0];
    sc->priceSteps.push_back(row);
  }
}

void ReadRepos(Reader& r, const IniFile& ini, Scenario* sc) {
  for (const std::string& key : ini.Keys("repo")) {
    std::vector<std::string> w = SplitBlanks(ini.GetString("repo", key));
    RepoSpec row;
    // The interest is optional and keeps the record's initial value when left out. The count is
    // checked first so that the words used after it exist.
    if (w.size() < 2 || w.size() > 3 || w[0].size() != 8 || !ParseDouble(w[1], &row.amount) ||
        (w.size() == 3 && !ParseDouble(w[2], &row.interest))) {
      r.Fail("repo", key, "expected YYYYMMDD AMOUNT [INTEREST]");
      break;
    }
    row.date = w[0];
    sc->repos.push_back(row);
  }
}

void ReadFaults(Reader& r, const IniFile& ini, Scenario* sc) {
  for (const std::string& key : ini.Keys("faults")) {
    FaultSpec f;
    if (!ReadFault(r, key, ini.GetString("faults", key), *sc, &f)) break;
    sc->faults.push_back(std::move(f));
  }
  // Puts the faults in order of time. The sort is stable, so faults set for the same second keep
  // the order in which they were read.
  std::stable_sort(sc->faults.begin(), sc->faults.end(),
                   [](const FaultSpec& a, const FaultSpec& b) { return a.msOfDay < b.msOfDay; });
}

}  // namespace

// `out` is written only on success and `error` only on failure, so a caller's earlier scenario
// survives a text that is refused. `path` is not opened here; it appears in messages and gives the
// folder for relative replay files.
bool ParseScenarioText(const std::string& utf8Text, const std::string& path, Scenario* out, std::string* error) {
  IniFile ini;
  ini.LoadFromText(utf8Text);
  Scenario sc;
  sc.path = path;
  std::string fileName = path;
  std::string folder = std::filesystem::path(path).parent_path().string();
  Reader r(ini, fileName);
  std::string err2;

  ReadClock(r, ini, &sc);
  // Called even after a clock error, but its loop tests the Reader first and then reads nothing.
  ReadSecurities(r, ini, folder, fileName, &sc, &err2);
  // Each part is read only while everything before it was sound.
  if (r.ok() && err2.empty()) ReadAccounts(r, ini, &sc);
  if (r.ok() && err2.empty()) ReadFees(r, &sc);
  if (r.ok() && err2.empty()) ReadPriceSteps(r, ini, &sc);
  if (r.ok() && err2.empty()) ReadRepos(r, ini, &sc);
  if (r.ok() && err2.empty()) ReadFaults(r, ini, &sc);
  // At most one of the two errors is set, because reading stops at the first failure of either
  // kind. This one needs its own test, as the Reader still reports ok after a bad replay file.
  if (!err2.empty()) {
    *error = err2;
    return false;
  }
  if (!r.ok()) {
    *error = r.error();
    return false;
  }
  *out = std::move(sc);
  return true;
}

bool LoadScenario(const std::string& path, Scenario* out, std::string* error) {
  std::error_code ec;
  // Made absolute so that messages and the folder for replay files do not depend on the working
  // directory. If that fails, the path is used as it was given.
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  std::string file = ec ? path : abs.lexically_normal().string();
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) {
    *error = "scenario " + file + ": cannot read the file";
    return false;
  }
  // The text may be stored as UTF-8 or GBK; it is decoded first because the parser expects UTF-8.
  return ParseScenarioText(DecodeUtf8OrGbk(bytes), file, out, error);
}

}  // namespace twap::sim

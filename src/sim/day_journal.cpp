/*
 * Keeps a simulated day in a text journal, one line per event, and reads it back so that the day
 * can be continued. Each line holds escaped fields separated by tabs and ends in a CRC-32; the
 * first line is the header, the others are records. One set of Visit functions fixes the field
 * order for both FieldWriter and FieldReader. ParseDayJournal rebuilds the day from the bytes,
 * PlanDay chooses between continuing, starting anew and refusing, and DayJournalFile holds the
 * locked file and appends synced lines. The set of scenario paths already opened is shared by the
 * whole process.
 */
#include "sim/day_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/atomic_file.h"
#include "platform/clock.h"

namespace twap::sim {

namespace {

constexpr const char* kMagic = "twap-sim-journal";
// ParseHeader refuses a journal with any other version. The Visit functions carry no field names,
// so a change in their order or number makes existing lines unreadable or misread.
constexpr const char* kVersion = "1";
// Record times lie within two days of the day's opening (a scenario day ends at midnight).
constexpr int64_t kLongestDayTicks = 2LL * 24 * 3600 * 10'000'000;

// The scenario paths whose day this process has begun or continued: a fresh start holds for the
// first opening of a process only, whoever opens the day.
std::mutex g_openedMu;
std::set<std::string> g_opened;

// Each entry is the CRC step for one byte value, worked out at compile time. The constant is the
// CRC-32 polynomial with its bits reversed, which is why the shifts go right.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t Crc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  // The bytes are taken as unsigned: a negative char would be sign-extended and also change the
  // upper bits of c.
  for (unsigned char b : s) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// ---- Fields -------------------------------------------------------------------------------------

// Reads back to the same double; the reader takes no other form of a number.
std::string FormatDouble(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Every overload ends in the string one, which escapes tabs and line ends. A raw tab in a line is
// therefore always a separator, and a raw line feed always ends the line.
class FieldWriter {
 public:
  void operator()(const std::string& s) {
    Sep();
    for (char c : s) {
      switch (c) {
        case '\\': m_out += "\\\\"; break;
        case '\t': m_out += "\\t"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\0': m_out += "\\0"; break;
        default: m_out += c;
      }
    }
  }
  void operator()(char c) { (*this)(std::string(1, c)); }
  // The std::string wrapper is needed: a bare literal would convert to bool before it converts to
  // std::string, and this overload would call itself.
  void operator()(bool b) { (*this)(std::string(b ? "1" : "0")); }
  void operator()(int v) { (*this)(std::to_string(v)); }
  void operator()(int64_t v) { (*this)(std::to_string(v)); }
  void operator()(double v) { (*this)(FormatDouble(v)); }
  void Time(int64_t v) { v == kNotRunYet ? (*this)(std::string("-")) : (*this)(v); }
  // The line: the fields, a tab, the CRC-32 of the fields in hex, the line end.
  std::string Line() const {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", Crc32(m_out));
    return m_out + "\t" + crc + "\n";
  }

 private:
  // A flag is used instead of testing m_out for emptiness, because an empty first field leaves
  // m_out empty and the tab after it would be lost.
  void Sep() {
    if (!m_first) m_out += '\t';
    m_first = false;
  }
  std::string m_out;
  bool m_first = true;
};

// Takes the fields in the order FieldWriter wrote them. An error does not stop the reading but
// sticks in m_ok, so the values count only once Done has returned true.
class FieldReader {
 public:
  explicit FieldReader(std::vector<std::string> fields) : m_fields(std::move(fields)) {}
  void operator()(std::string& s) {
    if (const std::string* f = Next()) s = *f;
  }
  void operator()(char& c) {
    if (const std::string* f = Next()) {
      if (f->size() == 1) c = (*f)[0];
      else m_ok = false;
    }
  }
  void operator()(bool& b) {
    if (const std::string* f = Next()) {
      if (*f == "0" || *f == "1") b = *f == "1";
      else m_ok = false;
    }
  }
  void operator()(int& v) {
    // Stays 0 when the field is missing or malformed, so the range test below works on a defined
    // value.
    int64_t w = 0;
    (*this)(w);
    if (w < INT32_MIN || w > INT32_MAX) m_ok = false;
    v = static_cast<int>(w);
  }
  void operator()(int64_t& v) {
    const std::string* f = Next();
    if (!f) return;
    const std::string& t = *f;
    size_t i = t.size() > 1 && t[0] == '-' ? 1 : 0;
    // Refuses an empty field, a lone "-" and more than 19 digits. Nineteen digits can still be too
    // large, as 9999999999999999999 is; strtoll reports that with ERANGE.
    if (t.size() == i || t.size() - i > 19 || t.find_first_not_of("0123456789", i) != std::string::npos) {
      m_ok = false;
      return;
    }
    errno = 0;
    long long x = std::strtoll(t.c_str(), nullptr, 10);
    // Only the form the writer writes (no leading zeros, no "-0").
    if (errno == ERANGE || std::to_string(x) != t) m_ok = false;
    v = x;
  }
  void operator()(double& v) {
    const std::string* f = Next();
    if (!f) return;
    if (f->empty()) {
      m_ok = false;
      return;
    }
    char* end = nullptr;
    v = std::strtod(f->c_str(), &end);
    // Comparing with the written form leaves one spelling per value: 0.1 is written as
    // 0.10000000000000001, so a field "0.1" is refused.
    if (end != f->c_str() + f->size() || FormatDouble(v) != *f) m_ok = false;
  }
  void Time(int64_t& v) {
    // The marker has to be looked at before the number overload sees it, which would take "-" for
    // an error.
    if (m_pos < m_fields.size() && m_fields[m_pos] == "-") {
      ++m_pos;
      v = kNotRunYet;
      return;
    }
    (*this)(v);
    if (v == kNotRunYet) m_ok = false;  // written as "-"
  }
  // Every field read, none left over.
  bool Done() const { return m_ok && m_pos == m_fields.size(); }

 private:
  const std::string* Next() {
    if (m_pos >= m_fields.size()) {
      m_ok = false;
      return nullptr;
    }
    return &m_fields[m_pos++];
  }
  std::vector<std::string> m_fields;
  size_t m_pos = 0;
  bool m_ok = true;
};

// The fields of each part, in file order; one list serves writing and reading.
template <class V, class R>
void VisitOrderRequest(V& v, R& r) {
  v(r.accountId), v(r.credit), v(r.frontId), v(r.sessionId), v(r.requestId), v(r.orderRef), v(r.exchange);
  v(r.code), v(r.investor), v(r.shareholder), v(r.side), v(r.priceKind), v(r.timeCond), v(r.volCond);
  v(r.price), v(r.volume), v(r.remark), v(r.userInt);
}

template <class V, class R>
void VisitCancelRequest(V& v, R& r) {
  v(r.accountId), v(r.frontId), v(r.sessionId), v(r.orderRef), v(r.sysId);
}

// The order as the client sees it (the counter's own bookkeeping is rebuilt by the replay).
template <class V, class R>
void VisitOrderReport(V& v, R& o) {
  v(o.seq), v(o.accountId), v(o.credit), v(o.frontId), v(o.sessionId), v(o.orderRef), v(o.requestId);
  v(o.exchange), v(o.code), v(o.marketKey), v(o.investor), v(o.shareholder), v(o.side), v(o.priceKind);
  v(o.timeCond), v(o.volCond), v(o.price), v(o.volume), v(o.traded), v(o.tradedAmount), v(o.status);
  v(o.statusText), v(o.sysId), v(o.insertTime), v(o.cancelTime), v(o.updateTime), v(o.remark), v(o.userInt);
  v(o.fundsAfter);
}

template <class V, class R>
void VisitTradeReport(V& v, R& t) {
  v(t.accountId), v(t.credit), v(t.tradeId), v(t.sysId), v(t.frontId), v(t.sessionId), v(t.orderRef);
  v(t.exchange), v(t.code), v(t.investor), v(t.shareholder), v(t.remark), v(t.side), v(t.price), v(t.volume);
  v(t.fee), v(t.time);
}

// The kind must be set before the call, as it selects the fields. It is not visited here:
// EncodeJournalRecord writes it first and ParseRecord takes it off first.
template <class V, class R>
void VisitRecord(V& v, R& r) {
  using Kind = JournalRecord::Kind;
  switch (r.kind) {
    case Kind::kOrder: v.Time(r.ranUntil), v(r.at), VisitOrderRequest(v, r.order); break;
    case Kind::kCancel: v.Time(r.ranUntil), v(r.at), VisitCancelRequest(v, r.cancel); break;
    case Kind::kTransfer: v.Time(r.ranUntil), v(r.at), v(r.account), v(r.transferKind), v(r.amount); break;
    case Kind::kLogin: v(r.at), v(r.session), v(r.account), v(r.date), v(r.time), v(r.ip), v(r.mac); break;
    case Kind::kReached: v(r.at); break;
    case Kind::kOrderReport: VisitOrderReport(v, r.report); break;
    case Kind::kTradeReport: VisitTradeReport(v, r.trade); break;
  }
}

// strchr also finds the terminating zero of its string, hence the separate test for '\0'.
bool KnownKind(char c) { return std::strchr("OCXLMot", c) != nullptr && c != '\0'; }

// The two report kinds carry no `at`, so they neither undergo the day-range check nor move the
// reached time.
bool HasTime(JournalRecord::Kind k) {
  using Kind = JournalRecord::Kind;
  return k != Kind::kOrderReport && k != Kind::kTradeReport;
}

// Splits a whole line (without its line end) into its unescaped fields after checking its CRC.
bool SplitLine(const std::string& line, std::vector<std::string>* fields) {
  // Tabs inside fields are escaped, so the last tab is the one before the checksum.
  size_t tab = line.rfind('\t');
  if (tab == std::string::npos || line.size() - tab - 1 != 8) return false;
  const std::string body = line.substr(0, tab);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(body));
  if (line.compare(tab + 1, 8, crc) != 0) return false;
  // Starts with one empty field, since a body without tabs still holds one; each tab then adds the
  // next.
  fields->assign(1, "");
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\t') {
      fields->emplace_back();
    } else if (c == '\\') {
      if (++i >= body.size()) return false;
      switch (body[i]) {
        case '\\': fields->back() += '\\'; break;
        case 't': fields->back() += '\t'; break;
        case 'n': fields->back() += '\n'; break;
        case 'r': fields->back() += '\r'; break;
        case '0': fields->back() += '\0'; break;
        default: return false;
      }
    } else if (c == '\r' || c == '\0') {
      return false;  // the writer escapes these
    } else {
      fields->back() += c;
    }
  }
  return true;
}

// Expects magic, version, day, opening time and scenario hash. The day is checked only for being
// eight digits, and the opening time must be above 0, which ParseRecord's range check relies on.
bool ParseHeader(const std::vector<std::string>& f, DayJournal* out) {
  if (f.size() != 5 || f[0] != kMagic || f[1] != kVersion) return false;
  if (f[2].size() != 8 || f[2].find_first_not_of("0123456789") != std::string::npos) return false;
  if (f[4].size() != 16 || f[4].find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  FieldReader r({f[3]});
  r(out->openTicks);
  if (!r.Done() || out->openTicks <= 0) return false;
  out->day = f[2];
  out->scenarioHash = std::strtoull(f[4].c_str(), nullptr, 16);
  return true;
}

bool ParseRecord(std::vector<std::string> f, int64_t openTicks, JournalRecord* rec) {
  if (f.empty() || f[0].size() != 1 || !KnownKind(f[0][0])) return false;
  rec->kind = static_cast<JournalRecord::Kind>(f[0][0]);
  f.erase(f.begin());
  FieldReader r(std::move(f));
  VisitRecord(r, *rec);
  if (!r.Done()) return false;
  if (!HasTime(rec->kind)) return true;
  // The difference is formed only when t is not before the opening, and the opening is positive,
  // so it cannot overflow.
  const auto inDay = [&](int64_t t) { return t >= openTicks && t - openTicks <= kLongestDayTicks; };
  if (!inDay(rec->at)) return false;
  return rec->ranUntil == kNotRunYet || (inDay(rec->ranUntil) && rec->ranUntil <= rec->at);
}

}  // namespace

// `keep` can turn a journal on but never off, and `fresh` acts only on one that is on: with the
// scenario's journal off, `fresh` alone leaves it off, while `keep` and `fresh` together give
// kFresh.
JournalMode EffectiveJournalMode(const Scenario& scenario, const DayJournalOptions& o) {
  JournalMode m = scenario.clock.journal;
  if (m == JournalMode::kOff && o.keep) m = JournalMode::kOn;
  if (m == JournalMode::kOn && o.fresh) m = JournalMode::kFresh;
  return m;
}

std::string DayJournalPath(const std::string& scenarioPath) { return scenarioPath + ".journal"; }

uint64_t ScenarioHash(const std::string& bytes) {
  uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string EncodeJournalHeader(const DayJournal& j) {
  FieldWriter w;
  char hash[32];
  // Padded with zeros to 16 digits, the only length ParseHeader accepts.
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(j.scenarioHash));
  w(std::string(kMagic)), w(std::string(kVersion)), w(j.day), w(j.openTicks), w(std::string(hash));
  return w.Line();
}

std::string EncodeJournalRecord(const JournalRecord& record) {
  FieldWriter w;
  w(static_cast<char>(record.kind));
  VisitRecord(w, record);
  return w.Line();
}

// Reads whole lines up to a torn end. With a header, two records and half a line, it returns true
// with two records, and readableBytes stands just after the second. It returns false for a damaged
// line that is not the last, and for an intact line that is no valid header or record, even at the
// end.
bool ParseDayJournal(const std::string& bytes, DayJournal* out, bool* hasHeader, std::string* error) {
  *out = DayJournal{};
  *hasHeader = false;
  size_t pos = 0;
  int lineNo = 0;
  std::vector<std::string> fields;
  while (pos < bytes.size()) {
    const size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) break;  // torn last line
    ++lineNo;
    const std::string line = bytes.substr(pos, end - pos);
    // A line followed by a torn piece is not the last one, so damage in it is an error.
    const bool last = end + 1 >= bytes.size();
    JournalRecord rec;
    const bool whole = SplitLine(line, &fields);
    const bool good = whole && (lineNo == 1 ? ParseHeader(fields, out) : ParseRecord(fields, out->openTicks, &rec));
    if (!good) {
      // A damaged last line is a write the kill interrupted; anything earlier was whole once.
      if (last && !whole) break;
      *error = "line " + std::to_string(lineNo) + (whole ? " is not a record of the journal" : " is damaged");
      return false;
    }
    if (lineNo == 1) {
      *hasHeader = true;
      // A journal holding only its header has thus reached the day's opening, not 0.
      out->reachedTicks = out->openTicks;
    } else {
      if (HasTime(rec.kind)) out->reachedTicks = std::max(out->reachedTicks, rec.at);
      out->records.push_back(std::move(rec));
    }
    pos = end + 1;
    out->readableBytes = pos;
  }
  return true;
}

std::string FreshDayHint() {
  return "; to start the day afresh give twap-run run --fresh-day (or twap --fresh-day), or set [clock] journal = "
         "fresh";
}

// Returning true with continueDay unset means a new day starts, true with it set means the journal
// is continued, and false means the journal must not be touched and `error` says why. `today` has
// the header's form, YYYYMMDD.
bool PlanDay(const std::string& journalPath, const std::string& bytes, const std::string& scenarioBytes,
             const std::string& today, bool fresh, DayJournalPlan* plan, std::string* error) {
  *plan = DayJournalPlan{};
  if (fresh || bytes.empty()) return true;
  DayJournal j;
  bool hasHeader = false;
  std::string why;
  // A failure is not reported at once: j.day is already known if the header was good, and damage
  // in another day's journal does not matter because that day is replaced.
  const bool parsed = ParseDayJournal(bytes, &j, &hasHeader, &why);
  const std::string afresh = FreshDayHint();
  // Without a readable first line the day is unknown: a torn first line is a day that never got
  // going, anything else is not ours to overwrite.
  if (!hasHeader && parsed) return true;
  // A journal of another day is history: the new day replaces it.
  if (hasHeader && j.day != today) return true;
  if (!parsed) {
    *error = "journal " + journalPath + ": " + why + afresh;
    return false;
  }
  if (j.scenarioHash != ScenarioHash(scenarioBytes)) {
    *error = "journal " + journalPath + ": the scenario has changed since its day " + j.day + " began" + afresh;
    return false;
  }
  plan->continueDay = true;
  plan->journal = std::move(j);
  return true;
}

// The path is entered in every mode, so an opening that is not fresh also uses up the fresh start.
// With kFresh the first call for a path gives true and the second false.
bool TakeFreshStart(const std::string& scenarioPath, JournalMode mode) {
  std::lock_guard<std::mutex> lock(g_openedMu);
  const bool first = g_opened.insert(scenarioPath).second;
  return mode == JournalMode::kFresh && first;
}

// Tells what TakeFreshStart would answer without entering the path, so asking does not use up the
// fresh start.
bool PeekFreshStart(const std::string& scenarioPath, JournalMode mode) {
  std::lock_guard<std::mutex> lock(g_openedMu);
  return mode == JournalMode::kFresh && g_opened.count(scenarioPath) == 0;
}

// Leaves `reached` at -1 when there is no day to continue: journal off, a fresh start due, no
// readable journal, or one PlanDay would replace. Only a refusal by PlanDay returns false.
bool KeptDayReachedTicks(const Scenario& scenario, const DayJournalOptions& options, int64_t nowTicks, int64_t* reached,
                         std::string* error) {
  *reached = -1;
  const JournalMode mode = EffectiveJournalMode(scenario, options);
  if (mode == JournalMode::kOff || PeekFreshStart(scenario.path, mode)) return true;
  const std::string path = DayJournalPath(scenario.path);
  std::string bytes, scenarioBytes;
  if (!ReadWholeFile(path, &bytes)) return true;
  ReadWholeFile(scenario.path, &scenarioBytes);
  DayJournalPlan plan;
  if (!PlanDay(path, bytes, scenarioBytes, FormatLocal(nowTicks, "%Y%m%d"), false, &plan, error)) return false;
  if (plan.continueDay) *reached = plan.journal.reachedTicks;
  return true;
}

// ---- The file ---------------------------------------------------------------------------------

std::unique_ptr<DayJournalFile> DayJournalFile::Open(const std::string& path, std::string* bytes,
                                                     std::string* error) {
  // With O_APPEND each write goes to the current end of the file, also after Truncate, so no seek
  // is needed.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "journal " + path + " cannot be opened: " + std::strerror(errno);
    return nullptr;
  }
  // Taken before the file is read, so another holder of this lock cannot change it in between. It
  // lasts until the descriptor is closed, and LOCK_NB makes a second opener fail at once instead
  // of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = "journal " + path + " is in use by another process";
    ::close(fd);
    return nullptr;
  }
  bytes->clear();
  char buf[65536];
  for (off_t off = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "journal " + path + " cannot be read: " + std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
    if (n == 0) break;
    bytes->append(buf, static_cast<size_t>(n));
    off += n;
  }
  return std::unique_ptr<DayJournalFile>(new DayJournalFile(path, fd));
}

DayJournalFile::~DayJournalFile() {
  if (m_fd >= 0) ::close(m_fd);
}

// Like Append, it does nothing once an earlier write has failed; m_error is not cleared here.
bool DayJournalFile::Truncate(size_t size) {
  if (!m_error.empty()) return false;
  if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0 || ::fdatasync(m_fd) != 0) {
    m_error = std::strerror(errno);
    return false;
  }
  return true;
}

// After a failure nothing more is written. A line added behind a half-written one would join it,
// and with further lines behind them ParseDayJournal would find damage in the middle and refuse
// the journal.
bool DayJournalFile::Append(const std::string& line) {
  if (!m_error.empty()) return false;
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_error = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // True is returned only after the sync, so a caller that waits for it knows the line has been
  // handed to the disk.
  if (::fdatasync(m_fd) != 0) {
    m_error = std::strerror(errno);
    return false;
  }
  return true;
}

bool DayJournalFile::AppendRecord(const JournalRecord& record) {
  // m_lastTicks is the latest time of any timed record, m_ranTo the latest time known to have been
  // run to. A kReached record moves both, while an order moves m_ranTo only by its ranUntil.
  if (HasTime(record.kind)) m_lastTicks = std::max(m_lastTicks, record.at);
  if (record.kind == JournalRecord::Kind::kReached) m_ranTo = std::max(m_ranTo, record.at);
  if (HasTime(record.kind) && record.ranUntil != kNotRunYet) m_ranTo = std::max(m_ranTo, record.ranUntil);
  return Append(EncodeJournalRecord(record));
}

void DayJournalFile::MarkRanTo(int64_t ranUntil) {
  // Skips the line when an earlier record already covers this time.
  if (ranUntil == kNotRunYet || ranUntil <= m_ranTo) return;
  JournalRecord r;
  r.kind = JournalRecord::Kind::kReached;
  r.at = ranUntil;
  AppendRecord(r);
}

void DayJournalFile::MarkReached(int64_t ticks) {
  // INT64_MIN means no timed record yet and is tested first, as subtracting it would overflow. Any
  // timed record counts, so a busy journal gets few extra lines.
  if (m_lastTicks != INT64_MIN && ticks - m_lastTicks < kReachedEvery) return;
  JournalRecord r;
  r.kind = JournalRecord::Kind::kReached;
  r.at = ticks;
  AppendRecord(r);
}

}  // namespace twap::sim

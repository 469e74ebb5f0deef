/*
 * Keeps one strategy's slices, order keys, counters and texts, and copies them into pictures that
 * readers use without holding its locks. Setters change the live members only; a change reaches
 * Picture after the next PublishPicture, except that the first Picture call builds one itself.
 * m_pictureLock is the outer lock: it is held while TakePicture takes the slice, order-slice and
 * text locks in turn, so code that holds one of those must not ask for a picture.
 */
#include "strategy/strategy.h"

#include <algorithm>

#include "platform/event_log.h"
#include "strategy/slice_rules.h"

namespace twap {
namespace {

// Sum of the slices' total volumes (总任务量).
int64_t TotalVolumeOf(const std::vector<TimeSlice>& slices) {
  int64_t total = 0;
  for (const TimeSlice& s : slices) total += s.totalVolume;
  return total;
}

}  // namespace

// A code with none of the three prefixes, an empty one included, falls to '1', the same as "SH".
char ExchangeOfCode(const std::string& code) {
  if (code.compare(0, 2, "SH") == 0) return '1';
  if (code.compare(0, 2, "SZ") == 0) return '2';
  if (code.compare(0, 2, "BJ") == 0) return '4';
  return '1';
}

// The exchange is read from the full code because the last six characters have lost the prefix:
// "SZ000001" gives "000001_2" and "SZH00700" gives "H00700_2".
std::string CodeKeyOfStrategyCode(const std::string& code) {
  std::string six = code.size() > 6 ? code.substr(code.size() - 6) : code;
  return six + "_" + ExchangeOfCode(code);
}

Strategy::Strategy(std::string code, int32_t strategyId, WindowHandle parentWnd, const SecurityNameLookup& nameLookup)
    : m_parentWnd(std::move(parentWnd)), m_code(std::move(code)), m_strategyId(strategyId) {
  // Reads m_code, not `code`, which was moved from in the initialiser list.
  if (nameLookup) m_securityName = nameLookup(CodeKeyOfStrategyCode(m_code));
}

// The caller must hold m_sliceLock exclusively. The stable sort keeps slices with equal start
// times in the order they were added.
void Strategy::SortSlicesLocked() {
  std::stable_sort(m_slices.begin(), m_slices.end(),
                   [](const TimeSlice& a, const TimeSlice& b) { return a.start < b.start; });
  // This is the end of the slice that starts last, which is the latest end only while slices do
  // not overlap. An empty list gives 0.
  m_lastSliceEnd = m_slices.empty() ? int64_t{0} : m_slices.back().end;
}

void Strategy::SetSlices(std::vector<TimeSlice> slices) {
  {
    std::unique_lock<std::shared_mutex> lock(m_sliceLock);
    m_slices.swap(slices);
    SortSlicesLocked();
  }
  // `slices` now holds the old list and is freed here, outside the lock.
}

// Does not test for overlap; ValidateRow asks Overlaps before it gets here.
void Strategy::AddSlice(const TimeSlice& slice) {
  std::unique_lock<std::shared_mutex> lock(m_sliceLock);
  m_slices.push_back(slice);
  SortSlicesLocked();
}

std::vector<TimeSlice> Strategy::CopySlices() const {
  std::shared_lock<std::shared_mutex> lock(m_sliceLock);
  return m_slices;
}

size_t Strategy::SliceCount() const {
  std::shared_lock<std::shared_mutex> lock(m_sliceLock);
  return m_slices.size();
}

bool Strategy::Overlaps(int64_t start, int64_t end) const {
  std::shared_lock<std::shared_mutex> lock(m_sliceLock);
  for (const TimeSlice& s : m_slices) {
    if (SliceIntervalsOverlap(start, end, s.start, s.end)) return true;
  }
  return false;
}

int64_t Strategy::TotalVolume() const {
  std::shared_lock<std::shared_mutex> lock(m_sliceLock);
  return TotalVolumeOf(m_slices);
}

int64_t Strategy::CurrentSliceTotal() const {
  std::shared_lock<std::shared_mutex> lock(m_sliceLock);
  // Read under the slice lock so that the index is checked against the same list it is then used
  // on. A negative or too large index gives 0.
  int32_t cur = m_curSlice.load();
  if (cur < 0 || static_cast<size_t>(cur) >= m_slices.size()) return 0;
  return m_slices[cur].totalVolume;
}

// The three values are loaded one by one, so they form a matching set only when no SetChildOrders
// runs at the same time.
ChildOrderSettings Strategy::ChildOrders() const {
  return {m_participationCap.load(), m_timeVariation.load(), m_sizeVariation.load()};
}

void Strategy::SetChildOrders(const ChildOrderSettings& settings) {
  m_participationCap = settings.participationCap;
  m_timeVariation = settings.timeVariation;
  m_sizeVariation = settings.sizeVariation;
}

int64_t StrategyPicture::TotalVolume() const { return TotalVolumeOf(slices); }

// Each lock is held only for its own block and the counters are loaded afterwards, so the parts of
// a picture can come from slightly different moments. Do not derive exact balances between them.
std::shared_ptr<const StrategyPicture> Strategy::TakePicture() const {
  auto p = std::make_shared<StrategyPicture>();
  p->strategyId = m_strategyId;
  p->code = m_code;
  p->securityName = m_securityName;
  p->direction = m_direction;
  p->oneKey = m_oneKey;
  {
    std::shared_lock<std::shared_mutex> lock(m_sliceLock);
    p->slices = m_slices;
    p->curSlice = m_curSlice.load();
  }
  {
    std::shared_lock<std::shared_mutex> lock(m_orderSliceLock);
    // The sorted keys are copied only when the version has moved; otherwise successive pictures
    // share one constant list. The shared lock alone would not allow writing these two cache
    // members: both callers hold m_pictureLock, which admits one thread at a time.
    if (!m_pictureKeys || m_pictureKeysVersion != m_orderSliceVersion) {
      m_pictureKeys = std::make_shared<const std::vector<std::string>>(m_orderKeysInOrder);
      m_pictureKeysVersion = m_orderSliceVersion;
    }
    p->orderKeys = m_pictureKeys;
  }
  {
    std::lock_guard<std::mutex> lock(m_textLock);
    p->stateTime = m_stateTime;
    p->lastTip = m_lastTip;
  }
  p->state = m_state.load();
  p->lastSliceEnd = m_lastSliceEnd.load();
  p->anchorTime = m_anchorTime.load();
  p->plannedVolume = m_plannedVolume.load();
  p->tradedVolume = m_tradedVolume.load();
  p->orderedVolume = m_orderedVolume.load();
  p->cancelledVolume = m_cancelledVolume.load();
  p->offsetNumber = m_offsetNumber.load();
  p->missedVolume = m_missedVolume.load();
  p->avgTradePrice = m_avgTradePrice.load();
  p->tradeAmount = m_tradeAmount.load();
  p->earlierTradedVolume = m_earlierTradedVolume.load();
  p->childOrders = ChildOrders();
  p->childOrderSeed = m_childOrderSeed.load();
  p->lotSize = m_childOrderLot.load();
  p->capHeldVolume = m_capHeld.load() + m_capLeftVolume.load();
  p->earlierOrders = m_earlierOrders.load();
  p->dayOrderedVolume = m_earlierOrderedVolume.load() + m_ledger.OrderedVolume();
  p->owedAtEnd = m_owedAtEnd.load();
  p->endedShortBy = m_endedShortBy.load();
  p->refusedOrders = m_refusedOrders.load();
  p->crossedOrders = m_crossedOrders.load();
  return p;
}

std::shared_ptr<const StrategyPicture> Strategy::Picture() const {
  std::lock_guard<std::mutex> lock(m_pictureLock);
  // Building under the lock means that threads asking together for the first picture get the same
  // one. This build also counts as a publication.
  if (!m_picture) {
    m_picture = TakePicture();
    m_picturesPublished.fetch_add(1, std::memory_order_release);
  }
  return m_picture;
}

void Strategy::EnterOrderSlice(const std::string& orderKey, int32_t slice) {
  std::unique_lock<std::shared_mutex> lock(m_orderSliceLock);
  // Only a new key enters the sorted list, so it stays free of duplicates. Entering a known key
  // again just changes its slice.
  if (m_orderSlice.insert_or_assign(orderKey, slice).second) {
    m_orderKeysInOrder.insert(std::lower_bound(m_orderKeysInOrder.begin(), m_orderKeysInOrder.end(), orderKey),
                              orderKey);
  }
  ++m_orderSliceVersion;
}

void Strategy::EraseOrderSlice(const std::string& orderKey) {
  std::unique_lock<std::shared_mutex> lock(m_orderSliceLock);
  // An unknown key leaves the version alone, so the key list shared by the pictures stays valid
  // and is not copied again.
  if (m_orderSlice.erase(orderKey) == 0) return;
  auto it = std::lower_bound(m_orderKeysInOrder.begin(), m_orderKeysInOrder.end(), orderKey);
  // lower_bound may stop at the next greater key, so equality is tested before erasing.
  if (it != m_orderKeysInOrder.end() && *it == orderKey) m_orderKeysInOrder.erase(it);
  ++m_orderSliceVersion;
}

void Strategy::PublishPicture() {
  // Copied under the lock, so that of two publications on two threads the later copy stays.
  std::lock_guard<std::mutex> lock(m_pictureLock);
  m_picture = TakePicture();
  // Raised after the picture is in place, with release order, so a thread that acquires the new
  // count finds this picture or a later one.
  m_picturesPublished.fetch_add(1, std::memory_order_release);
}

void Strategy::AddOffset(int64_t n) {
  // fetch_add returns the value before the addition, so adding n gives this call's own result: 300
  // with n = 100 logs 400. Loading the member again could include another thread's addition.
  int64_t now = m_offsetNumber.fetch_add(n) + n;
  LogStamped(",[策略" + std::to_string(m_strategyId) + "]" + m_code + ",增加偏移量" + std::to_string(n) +
             ",m_offsetNumber=" + std::to_string(now));
}

void Strategy::RecordSent(const std::string& orderKey, std::string timeText) {
  std::lock_guard<std::mutex> lock(m_sentTimeLock);
  m_orderSentTime[orderKey] = std::move(timeText);
}

void Strategy::ForgetSent(const std::string& orderKey) {
  std::lock_guard<std::mutex> lock(m_sentTimeLock);
  m_orderSentTime.erase(orderKey);
}

bool Strategy::HasSendTime(const std::string& orderKey) const {
  std::lock_guard<std::mutex> lock(m_sentTimeLock);
  return m_orderSentTime.count(orderKey) != 0;
}

// A second summary for the same run replaces the first.
void Strategy::KeepRunSummary(int64_t run, std::vector<std::string> lines) {
  std::lock_guard<std::mutex> lock(m_textLock);
  m_runSummaries[run] = std::move(lines);
}

// Hands a summary out once: the entry is removed, so a second call for the same run returns false
// and leaves `lines` untouched.
bool Strategy::TakeRunSummary(int64_t run, std::vector<std::string>* lines) {
  std::lock_guard<std::mutex> lock(m_textLock);
  auto it = m_runSummaries.find(run);
  if (it == m_runSummaries.end()) return false;
  *lines = std::move(it->second);
  m_runSummaries.erase(it);
  return true;
}

// Returns a copy, because another thread may replace the text as soon as the lock is released.
std::string Strategy::StateTime() const {
  std::lock_guard<std::mutex> lock(m_textLock);
  return m_stateTime;
}

void Strategy::SetStateTime(std::string text) {
  std::lock_guard<std::mutex> lock(m_textLock);
  m_stateTime = std::move(text);
}

std::string Strategy::LastTip() const {
  std::lock_guard<std::mutex> lock(m_textLock);
  return m_lastTip;
}

void Strategy::SetLastTip(std::string text) {
  std::lock_guard<std::mutex> lock(m_textLock);
  m_lastTip = std::move(text);
}

WindowHandle Strategy::ParentWnd() const {
  std::lock_guard<std::mutex> lock(m_textLock);
  return m_parentWnd;
}

void Strategy::SetParentWnd(WindowHandle wnd) {
  std::lock_guard<std::mutex> lock(m_textLock);
  m_parentWnd = std::move(wnd);
}

}  // namespace twap

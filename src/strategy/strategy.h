// Strategy: one TWAP task on one security, its time slices and the run-time counters and order
// books that the execution engine fills.
//
// Ownership: strategies are shared-owned (std::shared_ptr<Strategy>). The strategy list holds one
// reference; the dispatch, the report routing and the strategy's run on the engine's sequence hold
// their own, so deleting a strategy from the list never frees one that is still in use. Never copied.
//
// What lives here: the members, the slice operations (set, add, copy, overlap, totals), the
// offset and the published picture the windows read (strategy_picture.h). Starting, stopping,
// pausing, InitParameters and the run itself (its order pass and cancel check) belong to the
// runner in src/engine, which implements them as free functions taking the strategy.
//
// Thread safety and locks:
//  - m_sliceLock (reader/writer) guards m_slices and the progress fields inside them. The slice
//    operations below take it themselves; never call Stop or cancel all while holding it.
//  - m_state, m_curSlice, the counters and the price doubles are atomics, read from any thread.
//  - m_orderSliceLock / m_orderRunLock guard m_orderSlice / m_orderRun (dispatch writes
//    exclusively, report handlers and the cancel checker read shared).
//  - m_orderBookMutex guards m_liveOrders and m_liveOrdersCredit. Nothing done under it takes it
//    again (a cancel or an order sent under it reaches the strategy again only through the engine's
//    sequence, never from within the call).
//  - m_cancelLock guards m_cancelRequested; m_sentTimeLock guards m_orderSentTime.
//  - m_pictureLock guards the published picture; a new one is copied from the members under it
//    (it is taken before the locks the copy takes, and never while holding one of them).
//  - m_textLock guards the texts written from several threads (m_stateTime, m_lastTip) and the
//    parent window handle; use the accessors.
//  - m_orderBookMutex also guards m_sysIdToKey and m_cancelHandled (the report routing writes
//    them on the engine's sequence, a start's take-over of earlier orders on the desk thread).
//  - m_replaceLock guards the post times of the last second and the re-places waiting for an order
//    slot; the remainder handling takes it inside m_orderBookMutex, and nothing is taken inside it.
//  No code path holds two of these locks at once, except where the cancel engine says so.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "gateway/api/broker_records.h"
#include "platform/messages.h"
#include "strategy/child_order_ledger.h"
#include "strategy/strategy_picture.h"
#include "strategy/strategy_types.h"

namespace twap {

// Security-name lookup that may be given to a new strategy: given the CodeKey text (for example
// "600000_1" or "H00700_2") it returns the security's name, or an empty text when the security is
// unknown. It is called on the thread that creates the strategy.
using SecurityNameLookup = std::function<std::string(const std::string& codeKey)>;

// Exchange character of a MarketKey code by its prefix: "SH" '1', "SZ" '2', "BJ" '4', else '1'.
char ExchangeOfCode(const std::string& code);
// CodeKey of the security of a strategy code: the last six characters, '_', the exchange character
// ("SH600000" -> "600000_1", "SZH00700" -> "H00700_2").
std::string CodeKeyOfStrategyCode(const std::string& code);

// Order books are keyed by the OrderKey text ("front_session_reference", see the store).
using SliceOrderBook = std::map<std::string, OrderRecord>;

// The remainder of a cancelled order waiting for a free order slot of its strategy (at most five
// orders a second, re-places included).
struct HeldReplace {
  OrderRecord order;       // the cancelled order, its chase number already set
  int32_t sliceIndex = 0;  // the order's own slice
  int64_t run = 0;         // run the order belongs to
  int64_t volume = 0;      // volume to place
};

class Strategy {
 public:
  // Creates a strategy in state 0 without slices; its security name is what `nameLookup` gives for
  // its CodeKey, empty without a lookup. `code` is in MarketKey form (SH600000, SZH00700).
  Strategy(std::string code, int32_t strategyId, WindowHandle parentWnd = {},
           const SecurityNameLookup& nameLookup = {});
  Strategy(const Strategy&) = delete;
  Strategy& operator=(const Strategy&) = delete;

  // ---- Slices (take m_sliceLock themselves) ----
  // Swaps `slices` in, sorts by start, sets m_lastSliceEnd; the old vector is freed after unlocking.
  void SetSlices(std::vector<TimeSlice> slices);
  // Appends one slice, sorts and updates m_lastSliceEnd.
  void AddSlice(const TimeSlice& slice);
  std::vector<TimeSlice> CopySlices() const;
  size_t SliceCount() const;
  // True when [start, end] overlaps a slice the strategy has (overlap rule of the slice checks).
  bool Overlaps(int64_t start, int64_t end) const;
  // Sum of totalVolume over all slices (总任务量).
  int64_t TotalVolume() const;
  // totalVolume of slice m_curSlice, 0 when the index designates no slice.
  int64_t CurrentSliceTotal() const;

  // m_offsetNumber += n and logs ",[策略N]CODE,增加偏移量n,m_offsetNumber=new". Any thread.
  void AddOffset(int64_t n);

  // ---- Send times (take m_sentTimeLock themselves; any thread) ----
  // An order is about to be sent (or was taken over): its send time is kept until it is final.
  void RecordSent(const std::string& orderKey, std::string timeText);
  // The order is final (or was never sent): its send time goes.
  void ForgetSent(const std::string& orderKey);
  // True while the order's send time is kept.
  bool HasSendTime(const std::string& orderKey) const;

  // ---- Run summaries (take m_textLock; any thread) ----
  // Keeps the summary lines of run `run` as they stood when it ended.
  void KeepRunSummary(int64_t run, std::vector<std::string> lines);
  // Takes the kept summary of run `run`; false when none was kept.
  bool TakeRunSummary(int64_t run, std::vector<std::string>* lines);

  // ---- The slice of each order sent or taken over (take m_orderSliceLock themselves) ----
  void EnterOrderSlice(const std::string& orderKey, int32_t slice);
  void EraseOrderSlice(const std::string& orderKey);

  // ---- What the windows show (any thread) ----
  // The picture published last; a strategy that never had one published gets its first now.
  std::shared_ptr<const StrategyPicture> Picture() const;
  // Copies the live members into a new picture and publishes it: the engine after a piece of work
  // for the strategy, the desk after a command, whoever changed a strategy that does not run.
  void PublishPicture();
  // How many pictures were published so far: a follower that read it before taking the picture
  // has seen the latest while it stays the same (read without a lock).
  uint64_t PicturesPublished() const { return m_picturesPublished.load(std::memory_order_acquire); }
  // A publication of the picture is on its way (the engine's deferred publisher sets and clears it).
  std::atomic<bool> m_picturePending{false};

  // ---- Guarded texts and the parent window (any thread) ----
  std::string StateTime() const;
  void SetStateTime(std::string text);
  std::string LastTip() const;
  void SetLastTip(std::string text);
  WindowHandle ParentWnd() const;
  void SetParentWnd(WindowHandle wnd);

  // ---- How the strategy shapes its child orders ----
  // Set by the import and the editor while the strategy does not run; the runner and the pictures
  // read them from other threads.
  ChildOrderSettings ChildOrders() const;
  void SetChildOrders(const ChildOrderSettings& settings);

  // ---- Members, in the documented order ----
  std::atomic<bool> m_oneKey{false};  // written on the desk thread, read by the engine and its pictures
  std::atomic<int64_t> m_startCount{0};
  std::atomic<int64_t> m_stopSeq{0};
  std::atomic<int64_t> m_pauseSeq{0};
  std::string m_stateTime;  // guarded by m_textLock: use StateTime()/SetStateTime()
  std::atomic<int64_t> m_lastSliceEnd{0};  // written under the exclusive m_sliceLock, read anywhere
  std::string m_lastTip;    // guarded by m_textLock: use LastTip()/SetLastTip()
  std::atomic<int64_t> m_anchorTime{0};  // pacing anchor; read by the views as well
  char m_direction = 0;     // written by the import and the editor before any run
  std::atomic<int32_t> m_curSlice{-1};
  WindowHandle m_parentWnd;  // guarded by m_textLock: use ParentWnd()/SetParentWnd()
  std::atomic<const QuoteSnapshot*> m_quote{nullptr};  // live snapshot in the store (never moves)
  const std::string m_code;
  const int32_t m_strategyId;
  std::string m_securityName;  // set at creation
  std::atomic<int32_t> m_state{kStateNeverStarted};
  std::atomic<double> m_avgTradePrice{0};
  std::atomic<double> m_tradeAmount{0};
  std::atomic<int64_t> m_orderedVolume{0};
  std::atomic<int64_t> m_cancelledVolume{0};
  std::atomic<int64_t> m_offsetNumber{0};
  std::atomic<int64_t> m_plannedVolume{0};
  std::atomic<int64_t> m_tradedVolume{0};
  // Volume of the slices already over when the last fresh run started (never traded).
  std::atomic<int64_t> m_missedVolume{0};
  // Orders of the strategy refused (by the risk limits or the broker) or not sent since its last
  // fresh start.
  std::atomic<int32_t> m_refusedOrders{0};
  // How much the last run ended short of the plan (finished or stopped by the engine); 0 when it
  // traded the plan, or has not ended.
  std::atomic<int64_t> m_endedShortBy{0};
  mutable std::mutex m_orderBookMutex;
  std::vector<TimeSlice> m_slices;
  mutable std::shared_mutex m_sliceLock;
  mutable std::shared_mutex m_orderSliceLock;
  std::map<std::string, int32_t> m_orderSlice;  // write through EnterOrderSlice / EraseOrderSlice
  uint64_t m_orderSliceVersion = 0;             // m_orderSliceLock: counts the writes of m_orderSlice
  // m_orderSliceLock: m_orderSlice's keys in its order, kept beside it so that a picture copies a
  // vector instead of walking the map.
  std::vector<std::string> m_orderKeysInOrder;
  mutable std::shared_mutex m_orderRunLock;
  std::map<std::string, int64_t> m_orderRun;
  std::map<std::string, OrderRecord> m_cancelRequested;
  mutable std::mutex m_cancelLock;
  std::map<std::string, std::string> m_orderSentTime;
  std::map<std::string, std::string> m_sysIdToKey;
  mutable std::mutex m_sentTimeLock;
  std::map<int32_t, SliceOrderBook> m_liveOrders;
  std::map<int32_t, SliceOrderBook> m_liveOrdersCredit;
  std::set<std::string> m_cancelHandled;
  std::atomic<double> m_lastGoodPrice{0};
  std::atomic<bool> m_gateArmed{true};
  std::atomic<bool> m_gatePassed{false};
  bool m_fullOffset = false;
  int32_t m_lotSize = 100;
  double m_tickSize = 0;

  // ---- Engine bookkeeping beyond the members above ----
  // Volume posted to the dispatch and not yet sent or given up (any thread).
  std::atomic<int64_t> m_queuedVolume{0};
  // Orders sent in this process that could trade at once against the book they were priced from
  // (market orders, limit orders at or through the opposite best price; the desk counts them).
  std::atomic<int64_t> m_crossedOrders{0};
  // Guards m_recentOrders, m_recentScheduled and m_heldReplaces.
  mutable std::mutex m_replaceLock;
  std::deque<int64_t> m_recentOrders;       // post times of the orders of the last second
  std::deque<int64_t> m_recentScheduled;    // post times of the scheduled orders of the last second
  std::deque<HeldReplace> m_heldReplaces;   // re-places waiting for a free order slot, oldest first

  // What the strategy had done today before its current run, as found at the broker when it was
  // started (or when the start-up queries ended): the views show it.
  std::atomic<int64_t> m_earlierTradedVolume{0};
  // Volume of the earlier orders found at a continued start that the ledger does not hold (those
  // already final then).
  std::atomic<int64_t> m_earlierOrderedVolume{0};
  // The offset when the strategy last stopped running (Stop keeps it before cancel all clears it).
  std::atomic<int64_t> m_owedAtEnd{0};
  std::atomic<int32_t> m_earlierOrders{0};
  // Every child order of the strategy today, from its send (or take-over) until it is final, and
  // each of its trades once: what is traded and what is still working is read from here.
  ChildOrderLedger m_ledger;
  // The run found its quotation too old to price on (logged and tipped once until a fresh one).
  std::atomic<bool> m_staleQuoteNoted{false};

  // The child-order settings (use ChildOrders / SetChildOrders).
  std::atomic<int32_t> m_participationCap{0};
  std::atomic<int32_t> m_timeVariation{0};
  std::atomic<int32_t> m_sizeVariation{0};
  // Seed of the variations of the current (or last) run and the lot they move in, set when the run
  // starts (the pictures read them on other threads).
  std::atomic<uint64_t> m_childOrderSeed{0};
  std::atomic<int32_t> m_childOrderLot{100};
  // The participation cap in the current run (the engine's sequence writes; the pictures read).
  std::atomic<int32_t> m_capSlice{-1};       // the slice whose start the market's volume was taken at
  std::atomic<double> m_capMarketBase{0};    // the market's cumulative volume then
  std::atomic<int64_t> m_capHeld{0};         // volume held back for the slice's next order
  std::atomic<int64_t> m_capLeftVolume{0};   // volume the cap left unsent in slices that ended

  mutable std::mutex m_textLock;
  // Summary lines of ended runs whose cancel checker has not written them yet (m_textLock).
  std::map<int64_t, std::vector<std::string>> m_runSummaries;

 private:
  std::shared_ptr<const StrategyPicture> TakePicture() const;
  mutable std::mutex m_pictureLock;
  mutable std::shared_ptr<const StrategyPicture> m_picture;  // m_pictureLock
  mutable std::atomic<uint64_t> m_picturesPublished{0};      // written under m_pictureLock
  // The order keys of the last picture and the m_orderSliceVersion they were copied at (m_pictureLock).
  mutable std::shared_ptr<const std::vector<std::string>> m_pictureKeys;
  mutable uint64_t m_pictureKeysVersion = 0;
  // Sorts m_slices by start and updates m_lastSliceEnd; the caller holds m_sliceLock exclusively.
  void SortSlicesLocked();
};

}  // namespace twap

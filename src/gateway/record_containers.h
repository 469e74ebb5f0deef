// Thread-safe containers of the store.
//
// Guarantees:
// - A record, once inserted, stays at the same address until the container is cleared (storage is a
//   std::deque, which never moves its elements on push_back). Readers may keep plain pointers.
// - Insertion on a callback thread is safe against lookups and iteration on other threads: each
//   container has its own reader-writer lock over its structure (list and maps).
// - A stored record's fields are written in place only under the record's lock (RecordLock). A
//   copy taken with CopyRecord holds the same lock, so it is never torn. Reading a single field
//   through a plain pointer is what the views do for display; anything that needs a consistent set
//   of fields (pricing from a quote, exports, the monitor) takes a copy.
// - Clear() is for the exit procedure and tests only, when no other thread uses the container.
//
// Errors: none; lookups return null or empty results.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twap {

// The lock guarding the content of the stored record at `record` (striped over a fixed table, so
// it costs no memory per record).
std::mutex& RecordLock(const void* record);

// A consistent copy of a stored record.
template <class T>
T CopyRecord(const T* record) {
  std::lock_guard<std::mutex> g(RecordLock(record));
  T copy;
  std::memcpy(static_cast<void*>(&copy), record, sizeof(T));
  return copy;
}

// A fixed-layout record in a few bytes: the runs of zero bytes (reserved areas, the unused ends
// of text fields) are kept as their lengths. Packing then unpacking gives the same bytes.
std::string PackZeroRuns(const void* record, size_t size);
// Writes the `size` bytes `packed` was made from.
void UnpackZeroRuns(std::string_view packed, void* record, size_t size);

// Packed records (PackZeroRuns) in large blocks of bytes, each in a slot with a little room to
// grow: a record refreshed into more bytes than its slot holds moves to a new slot (the old one
// stays unused). Not thread-safe; PackedKeyedRecords guards it.
class PackedArena {
 public:
  struct Slot {
    char* bytes = nullptr;
    uint16_t size = 0;
    uint16_t capacity = 0;
  };
  Slot Add(std::string_view packed);
  // Writes `packed` into the slot, moving it when it does not fit.
  void Replace(Slot& slot, std::string_view packed);
  void Clear() { m_blocks.clear(); m_used = 0; }

 private:
  std::vector<std::unique_ptr<char[]>> m_blocks;
  size_t m_used = 0;  // bytes used of the last block
};

// Records under a text key kept packed (PackZeroRuns), in arrival order and indexed by key:
// for records of which many are kept and few are read. Readers get copies; the records have no
// addresses of their own.
template <class T>
class PackedKeyedRecords {
  static_assert(sizeof(T) <= 16 * 1024, "a packed record's size must fit its slot's 16-bit size");

 public:
  // Inserts `incoming` under `key`, or, when the key is present, calls refresh(stored, incoming)
  // on a copy of the stored record and keeps the result. Returns whether it inserted.
  template <class Refresh>
  bool Upsert(const std::string& key, const T& incoming, Refresh&& refresh) {
    std::unique_lock<std::shared_mutex> w(m_lock);
    auto it = m_byKey.find(key);
    if (it == m_byKey.end()) {
      m_byKey.emplace(key, m_list.size());
      m_list.push_back(m_arena.Add(PackZeroRuns(&incoming, sizeof(T))));
      return true;
    }
    PackedArena::Slot& slot = m_list[it->second];
    T stored = Unpack(slot);
    refresh(stored, incoming);
    m_arena.Replace(slot, PackZeroRuns(&stored, sizeof(T)));
    return false;
  }
  std::optional<T> Find(std::string_view key) const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    auto it = m_byKey.find(key);
    if (it == m_byKey.end()) return std::nullopt;
    return Unpack(m_list[it->second]);
  }
  bool Contains(std::string_view key) const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    return m_byKey.find(key) != m_byKey.end();
  }
  size_t Size() const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    return m_list.size();
  }
  std::vector<T> InArrivalOrder() const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    std::vector<T> out;
    out.reserve(m_list.size());
    for (const PackedArena::Slot& slot : m_list) out.push_back(Unpack(slot));
    return out;
  }
  void Clear() {
    std::unique_lock<std::shared_mutex> w(m_lock);
    m_byKey.clear();
    m_list.clear();
    m_arena.Clear();
  }

 private:
  static T Unpack(const PackedArena::Slot& slot) {
    T record;
    UnpackZeroRuns(std::string_view(slot.bytes, slot.size), &record, sizeof(T));
    return record;
  }

  mutable std::shared_mutex m_lock;
  PackedArena m_arena;
  std::deque<PackedArena::Slot> m_list;
  std::map<std::string, size_t, std::less<>> m_byKey;
};

// Records under a text key, kept in arrival order and indexed by key.
template <class T>
class KeyedRecords {
 public:
  struct UpsertResult {
    T* record = nullptr;
    bool inserted = false;
  };

  // Inserts a copy of `incoming` under `key`, or, when the key is present, calls
  // refresh(stored, incoming) under the stored record's lock. Returns the stored record.
  template <class Refresh>
  UpsertResult Upsert(const std::string& key, const T& incoming, Refresh&& refresh) {
    if (T* found = Find(key)) {
      std::lock_guard<std::mutex> g(RecordLock(found));
      refresh(*found, incoming);
      return {found, false};
    }
    std::unique_lock<std::shared_mutex> w(m_lock);
    auto it = m_map.find(key);
    if (it != m_map.end()) {
      w.unlock();
      std::lock_guard<std::mutex> g(RecordLock(it->second));
      refresh(*it->second, incoming);
      return {it->second, false};
    }
    T* stored = &m_list.emplace_back(incoming);
    m_map.emplace(key, stored);
    return {stored, true};
  }

  T* Find(std::string_view key) const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : it->second;
  }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  size_t Size() const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    return m_list.size();
  }
  std::vector<T*> InArrivalOrder() const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    std::vector<T*> out;
    out.reserve(m_list.size());
    for (auto& rec : m_list) out.push_back(const_cast<T*>(&rec));
    return out;
  }
  std::vector<std::pair<std::string, T*>> InKeyOrder() const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    return {m_map.begin(), m_map.end()};
  }
  void Clear() {
    std::unique_lock<std::shared_mutex> w(m_lock);
    m_map.clear();
    m_list.clear();
  }

 private:
  mutable std::shared_mutex m_lock;
  std::deque<T> m_list;
  std::map<std::string, T*, std::less<>> m_map;
};

// Rows kept in arrival order; readers get copies.
template <class T>
class RowList {
 public:
  void Append(const T& row) {
    std::unique_lock<std::shared_mutex> w(m_lock);
    m_rows.push_back(row);
  }
  // Appends unless `same(present, row)` holds for a present row; returns whether it was appended.
  template <class Same>
  bool AppendUnless(const T& row, Same&& same) {
    std::unique_lock<std::shared_mutex> w(m_lock);
    for (const T& present : m_rows)
      if (same(present, row)) return false;
    m_rows.push_back(row);
    return true;
  }
  // Runs edit(rows) under the exclusive lock (for the insert rules that replace in place).
  template <class Fn>
  void Edit(Fn&& edit) {
    std::unique_lock<std::shared_mutex> w(m_lock);
    edit(m_rows);
  }
  std::vector<T> Copy() const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    return {m_rows.begin(), m_rows.end()};
  }
  template <class Pred>
  std::optional<T> FindFirst(Pred&& pred) const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    for (const T& row : m_rows)
      if (pred(row)) return row;
    return std::nullopt;
  }
  size_t Size() const {
    std::shared_lock<std::shared_mutex> r(m_lock);
    return m_rows.size();
  }
  void Clear() {
    std::unique_lock<std::shared_mutex> w(m_lock);
    m_rows.clear();
  }

 private:
  mutable std::shared_mutex m_lock;
  std::deque<T> m_rows;
};

// A single record read and written whole under a lock (funds, login responses, inquiry answers).
template <class T>
class GuardedRecord {
 public:
  GuardedRecord() : m_value{} {}
  T Get() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_value;
  }
  void Set(const T& value) {
    std::lock_guard<std::mutex> g(m_lock);
    m_value = value;
    m_present = true;
  }
  // Runs edit(value) under the lock.
  template <class Fn>
  void Update(Fn&& edit) {
    std::lock_guard<std::mutex> g(m_lock);
    edit(m_value);
  }
  // Whether Set has been called since construction or Reset.
  bool IsPresent() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_present;
  }
  void Reset() {
    std::lock_guard<std::mutex> g(m_lock);
    m_value = T{};
    m_present = false;
  }

 private:
  mutable std::mutex m_lock;
  T m_value;
  bool m_present = false;
};

// A text map or set under a lock, iterated in key order.
template <class V>
class GuardedMap {
 public:
  void Set(const std::string& key, V value) {
    std::lock_guard<std::mutex> g(m_lock);
    m_map[key] = std::move(value);
  }
  // Inserts only when absent; returns whether it inserted.
  bool Insert(const std::string& key, V value) {
    std::lock_guard<std::mutex> g(m_lock);
    return m_map.emplace(key, std::move(value)).second;
  }
  std::optional<V> Get(std::string_view key) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_map.find(key);
    if (it == m_map.end()) return std::nullopt;
    return it->second;
  }
  bool Contains(std::string_view key) const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_map.find(key) != m_map.end();
  }
  bool Erase(std::string_view key) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_map.find(key);
    if (it == m_map.end()) return false;
    m_map.erase(it);
    return true;
  }
  // Runs edit(value-or-null) under the lock; the map entry is created when `create` is set.
  template <class Fn>
  void Update(const std::string& key, bool create, Fn&& edit) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_map.find(key);
    if (it == m_map.end()) {
      if (!create) {
        edit(static_cast<V*>(nullptr));
        return;
      }
      it = m_map.emplace(key, V{}).first;
    }
    edit(&it->second);
  }
  std::vector<std::pair<std::string, V>> Copy() const {
    std::lock_guard<std::mutex> g(m_lock);
    return {m_map.begin(), m_map.end()};
  }
  size_t Size() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_map.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_map.clear();
  }

 private:
  mutable std::mutex m_lock;
  std::map<std::string, V, std::less<>> m_map;
};

}  // namespace twap

// A window that records every message posted to it, in order, and hands each on to `forward`
// when one is given (the desk, the connection reactions of the main window).
//
// Thread safety: messages arrive on the thread of the dispatcher's loop; read the records there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gateway/api/broker_records.h"
#include "platform/messages.h"

namespace twap::testing {

class RecordingWindow : public MessageTarget {
 public:
  explicit RecordingWindow(Dispatcher* d, std::function<void(Message&)> forward = {})
      : m_forward(std::move(forward)), m_endpoint(this, d) {}
  void HandleMessage(Message& msg) override {
    Seen s{msg.id, msg.wParam, msg.lParam, msg.storeRef, {}, 0};
    if (auto* tip = msg.Payload<std::string>()) s.tip = *tip;
    if (auto* entry = msg.Payload<OrderEntryRecord>()) s.entryRef = entry->m_orderRef;
    seen.push_back(s);
    if (m_forward) m_forward(msg);
  }
  WindowHandle Handle() const { return m_endpoint.Handle(); }
  struct Seen {
    uint32_t id;
    int64_t w, l;
    const void* ref;
    std::string tip;
    int entryRef;  // order reference of an order entry payload
  };
  std::vector<Seen> seen;
  // Messages `id` seen (with the small integer `w` when it is not negative).
  int Count(uint32_t id, int64_t w = -1) const {
    int n = 0;
    for (const auto& s : seen) n += s.id == id && (w < 0 || s.w == w);
    return n;
  }
  // The texts that came as payloads (of messages `id` only, when given).
  std::vector<std::string> Tips(uint32_t id = 0) const {
    std::vector<std::string> out;
    for (const auto& s : seen)
      if (!s.tip.empty() && (id == 0 || s.id == id)) out.push_back(s.tip);
    return out;
  }

 private:
  std::function<void(Message&)> m_forward;
  MessageEndpoint m_endpoint;
};

}  // namespace twap::testing

// The message-box fake of every test (and of the benchmarks): answers every box with OK and keeps
// what was shown. Header-only, so the benchmarks use it without the test support library.
//
// Thread safety: engine threads may show boxes while the test thread reads them (it locks).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace twap::testing {

class RecordingBoxes final : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest& r) override {
    std::lock_guard<std::mutex> lock(m_mu);
    m_texts.push_back(r.text);
    m_requests.push_back(r);
    return IDOK;
  }
  void ShowAutoClose(const std::string& text, int) override {
    std::lock_guard<std::mutex> lock(m_mu);
    m_texts.push_back(text);
  }

  // Texts of every box, auto-closing ones included, in order.
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_texts;
  }
  // The first text, empty when none was shown.
  std::string First() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_texts.empty() ? "" : m_texts.front();
  }
  // The boxes shown with Show (text, caption, icon, buttons), in order.
  std::vector<MessageBoxRequest> Requests() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_requests;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mu);
    m_texts.clear();
    m_requests.clear();
  }

 private:
  std::mutex m_mu;
  std::vector<std::string> m_texts;
  std::vector<MessageBoxRequest> m_requests;
};

}  // namespace twap::testing

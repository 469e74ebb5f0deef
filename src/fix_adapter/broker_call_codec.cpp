// Placeholder mapping (every call in one user-defined message, the record as hex), to be replaced
// by the field-by-field mapping.
#include "fix_adapter/broker_call_codec.h"

#include <cstdlib>

namespace twap::fix {

namespace {
constexpr int kApi = 20090, kChannel = 20091, kMethod = 20092, kRequestId = 20093, kIsLast = 20094,
              kErrorId = 20095, kErrorText = 20096, kRecord = 20097, kCodes = 20098, kExchange = 20099,
              kReason = 20100;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
bool Unhex(const std::string& text, std::string* out) {
  if (text.size() % 2) return false;
  out->clear();
  auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (size_t i = 0; i < text.size(); i += 2) {
    int a = v(text[i]), b = v(text[i + 1]);
    if (a < 0 || b < 0) return false;
    out->push_back(static_cast<char>(a * 16 + b));
  }
  return true;
}
}  // namespace

FixMessage EncodeBrokerCall(const BrokerCall& call) {
  FixMessage m;
  m.type = "UB";
  m.fields.push_back({kApi, std::string(1, static_cast<char>(call.api))});
  m.fields.push_back({kChannel, std::to_string(call.channel)});
  m.fields.push_back({kMethod, std::to_string(static_cast<int>(call.method))});
  m.fields.push_back({kRequestId, std::to_string(call.requestId)});
  m.fields.push_back({kIsLast, call.isLast ? "Y" : "N"});
  if (call.hasInfo) {
    m.fields.push_back({kErrorId, std::to_string(call.info.m_errorId)});
    if (call.info.m_errorMsg[0]) m.fields.push_back({kErrorText, Hex(std::string(RawOf(call.info.m_errorMsg)))});
  }
  if (!call.record.empty()) m.fields.push_back({kRecord, Hex(call.record)});
  std::string codes;
  for (const auto& c : call.codes) codes += (codes.empty() ? "" : ",") + c;
  if (!codes.empty()) m.fields.push_back({kCodes, codes});
  if (call.exchange) m.fields.push_back({kExchange, std::string(1, call.exchange)});
  m.fields.push_back({kReason, std::to_string(call.reason)});
  return m;
}

bool DecodeBrokerCall(const FixMessage& m, BrokerCall* call, std::string* error) {
  if (m.type != "UB") {
    *error = "not a broker call: " + m.type;
    return false;
  }
  *call = BrokerCall{};
  for (const FixField& f : m.fields) {
    switch (f.tag) {
      case kApi: call->api = static_cast<BrokerApiKind>(f.value.empty() ? 0 : f.value[0]); break;
      case kChannel: call->channel = std::atoi(f.value.c_str()); break;
      case kMethod: call->method = static_cast<BrokerMethod>(std::atoi(f.value.c_str())); break;
      case kRequestId: call->requestId = std::atoi(f.value.c_str()); break;
      case kIsLast: call->isLast = f.value == "Y"; break;
      case kErrorId: call->hasInfo = true; call->info.m_errorId = std::atoi(f.value.c_str()); break;
      case kErrorText: {
        std::string t;
        if (Unhex(f.value, &t)) SetRaw(call->info.m_errorMsg, t);
        break;
      }
      case kRecord:
        if (!Unhex(f.value, &call->record)) { *error = "bad record"; return false; }
        break;
      case kCodes: {
        size_t start = 0;
        while (start <= f.value.size()) {
          size_t comma = f.value.find(',', start);
          if (comma == std::string::npos) comma = f.value.size();
          call->codes.push_back(f.value.substr(start, comma - start));
          start = comma + 1;
        }
        break;
      }
      case kExchange: call->exchange = f.value.empty() ? 0 : f.value[0]; break;
      case kReason: call->reason = std::atoi(f.value.c_str()); break;
      default: break;
    }
  }
  if (static_cast<int>(call->method) < 0 || call->method >= BrokerMethod::kCount) { *error = "bad method"; return false; }
  if (!call->record.empty() && call->record.size() != RecordSizeOf(call->method)) { *error = "bad record size"; return false; }
  return true;
}

}  // namespace twap::fix

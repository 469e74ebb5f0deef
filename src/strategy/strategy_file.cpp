#include "strategy/strategy_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/gbk.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

namespace {

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (true) {
    size_t comma = line.find(',', pos);
    if (comma == std::string::npos) {
      fields.push_back(TrimBlanks(line.substr(pos)));
      break;
    }
    fields.push_back(TrimBlanks(line.substr(pos, comma - pos)));
    pos = comma + 1;
  }
  return fields;
}

std::string Fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// The lines of a file with their line ends removed (LF, with or without CR).
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    size_t end = nl == std::string::npos ? bytes.size() : nl;
    std::string line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// The trailing fields of a strategy's lines: its three settings, or empty fields for a strategy
// that uses none (an empty field leaves a setting as it is when read back).
std::string ChildOrderFields(const ChildOrderSettings& c) {
  if (!c.Any()) return ",,,";
  return ',' + std::to_string(c.participationCap) + ',' + std::to_string(c.timeVariation) + ',' +
         std::to_string(c.sizeVariation);
}

}  // namespace

std::string DefaultStrategyFile(bool creditMode) { return creditMode ? kStrategyFileCredit : kStrategyFileStock; }

std::string StrategyFileHeader(bool withChildOrders, int lang) {
  std::string header = LoadText(kTextStrategyFileHeader, lang);
  if (withChildOrders) header += "," + LoadText(kTextChildOrderColumns, lang);
  return header;
}

namespace {

// Whether `n` GBK bytes is the length of one of the header forms: the 15-field Chinese header of
// earlier versions, the English header, the current Chinese header, and the last two with the
// child-order columns.
bool IsHeaderLength(size_t n) {
  static const size_t kExtended[] = {GbkLength(StrategyFileHeader(true, kLangChinese)),
                                     GbkLength(StrategyFileHeader(true, kLangEnglish))};
  return n == 133 || n == 134 || n == 148 || n == kExtended[0] || n == kExtended[1];
}

}  // namespace

bool IsSkippedLine(const std::string& line) {
  const size_t n = line.size();
  if (n == 0) return true;
  if (!IsHeaderLength(n)) return false;
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[first]));
}

namespace {

// Field 1: the code in MarketKey form; the refusal's text, empty when the code is well formed.
std::string CodeRefusal(const std::string& code) {
  if (GbkLength(code) != 8) return code + "格式不对，例如SH600000、SZ000001或者SZH00001！";
  std::string market = code.substr(0, 2);
  if (market != "SH" && market != "SZ" && market != "BJ") {
    return code + "格式不对，例如SH600000、BJ430090、SZ000001或者SZH00001！";
  }
  return {};
}

// The strategy a row adds its slice to: the listed one of that number, or a new one appended to the
// list (`created`). Null, with the reason reported, when the listed one may not take the row.
StrategyPtr StrategyForRow(StrategyList& list, int32_t id, const std::string& code, const std::string& prefix,
                           const ImportOptions& options, bool* created) {
  StrategyPtr strategy = list.Find(id);
  *created = false;
  if (strategy) {
    int state = strategy->m_state.load();
    // An automatically paused strategy still has live orders that hold slice indices; adding a
    // slice would re-sort under them, so it is refused like a running one.
    if (state == kStateRunning || state == kStateAutoPaused) {
      ReportImportMessage(options.onMessage, prefix + "正在运行忽略导入！");
      return nullptr;
    }
    if (strategy->m_code != code) {
      ReportImportMessage(options.onMessage, prefix + code + "与已有策略的证券代码不一致，请修改后添加！");
      return nullptr;
    }
    return strategy;
  }
  strategy = std::make_shared<Strategy>(code, id, options.parentWnd);
  list.Append(strategy);
  *created = true;
  return strategy;
}

// One line of the file: true when its slice was added.
bool ImportLine(StrategyList& list, const std::string& raw, const ImportOptions& options) {
  std::vector<std::string> fields = SplitFields(GbkToUtf8(raw));

  // Field 0: the strategy number, 1 to 7 characters and at least 1.
  const std::string& idText = fields[0];
  size_t idLen = GbkLength(idText);
  int32_t id = idLen >= 1 && idLen <= 7 ? std::atoi(idText.c_str()) : 0;
  if (id < 1) return false;
  list.RaiseMaxStrategyId(id);

  const std::string code = fields.size() > 1 ? fields[1] : std::string();
  const std::string prefix = ",策略号【" + idText + "】";
  if (std::string refusal = CodeRefusal(code); !refusal.empty()) {
    ReportImportMessage(options.onMessage, prefix + refusal);
    return false;
  }

  bool created = false;
  StrategyPtr strategy = StrategyForRow(list, id, code, prefix, options, &created);
  if (!strategy) return false;
  if (ValidateRow(*strategy, fields, options.creditMode, options.onMessage)) return true;
  if (created) list.Remove(strategy.get());
  return false;
}

}  // namespace

ImportResult ImportStrategies(StrategyList& list, const std::string& pathIn, const ImportOptions& options) {
  ImportResult result;
  const std::string path = pathIn.empty() ? DefaultStrategyFile(options.creditMode) : pathIn;

  std::string bytes;
  result.opened = ReadWholeFile(path, &bytes);
  if (options.fileState) {
    options.fileState->path = path;
    // A file we cannot read must survive this run untouched: the user's strategies are in it.
    options.fileState->unreadable = !result.opened && (FileExists(path) || DirectoryExists(path));
  }
  if (!result.opened) bytes.clear();

  // Each line's last message is its reason when it fails; the caller's sink still hears them all.
  std::string lastMessage;
  ImportOptions lineOptions = options;
  lineOptions.onMessage = [&](const std::string& text) {
    lastMessage = text;
    if (options.onMessage) options.onMessage(text);
  };
  int lineNumber = 0;
  for (const std::string& raw : SplitLines(bytes)) {
    ++lineNumber;
    if (IsSkippedLine(raw)) continue;  // lengths are GBK bytes, as read
    lastMessage.clear();
    if (ImportLine(list, raw, lineOptions)) {
      ++result.succeeded;
      continue;
    }
    ++result.failed;
    std::string reason = lastMessage.empty() ? LoadText(kTextImportBadStrategyNumber) : lastMessage;
    if (!reason.empty() && reason[0] == ',') reason.erase(0, 1);
    result.failures.push_back({lineNumber, reason});
  }

  if (options.fileState && result.failed > 0) options.fileState->backupPending = true;

  result.summary = StrFormat(LoadText(kTextImportSummary).c_str(), LogStamp().c_str(), result.succeeded, result.failed);
  AppendLogLine(result.summary);
  if (result.failed > 0 && options.showSummaryBox) ShowMessageBox(result.summary);
  return result;
}

std::string FormatStrategyFile(const std::vector<StrategyPtr>& strategies, int* succeeded, int* failed) {
  // The settings' columns are written only when a strategy uses them, so that a file without them
  // comes back byte for byte as it was read.
  const bool withChildOrders = std::any_of(strategies.begin(), strategies.end(), [](const StrategyPtr& s) {
    return s && s->ChildOrders().Any();
  });
  std::string text = StrategyFileHeader(withChildOrders, ThreadLanguage()) + "\r\n";
  std::set<int32_t> written;
  int ok = 0, bad = 0;
  for (const StrategyPtr& s : strategies) {
    if (!s || s->m_strategyId < 1 || written.count(s->m_strategyId)) {
      ++bad;
      continue;
    }
    written.insert(s->m_strategyId);
    ++ok;
    const std::string id = std::to_string(s->m_strategyId);
    const std::string settings = withChildOrders ? ChildOrderFields(s->ChildOrders()) : std::string();
    for (const TimeSlice& t : s->CopySlices()) {
      text += id;
      text += ',' + s->m_code;
      text += ',' + FormatLocal(t.start, "%H:%M:%S");
      text += ',' + FormatLocal(t.end, "%H:%M:%S");
      text += ',' + std::to_string(t.totalVolume);
      text += ',' + std::to_string(t.orderVolume);
      text += ',' + std::to_string(PriceTypeCode(t.priceTypeName));
      text += ',' + std::to_string(t.cancelType);
      text += ',' + std::to_string(t.cancelSeconds);
      text += ',' + Fixed3(t.orderPrice);
      text += ',' + std::to_string(t.optimizeMode);
      text += ',' + Fixed3(t.optimizeValue);
      text += ',' + Fixed3(t.limitPrice);
      text += ',';
      if (t.direction != 0) text += t.direction;  // a slice without a direction writes an empty field
      text += ',';
      if (OrderMarketTypeCode(t.priceTypeName, t.marketTypeName) == 0) text += '0';
      text += ',' + std::to_string(t.risingGate);
      text += settings;
      text += "\r\n";
    }
  }
  if (succeeded) *succeeded = ok;
  if (failed) *failed = bad;
  return Utf8ToGbk(text);
}

ExportResult ExportStrategies(const StrategyList& list, const std::string& pathIn, const ExportOptions& options) {
  ExportResult result;
  const std::string path = pathIn.empty() ? DefaultStrategyFile(options.creditMode) : pathIn;
  StrategyFileState* state = options.fileState;
  const bool isDefault = state && !state->path.empty() && state->path == path;

  if (isDefault && state->unreadable) {
    result.error = "the strategy file could not be read in this run";
    LogStamped(",策略文件" + path + "无法读取，本次运行不覆盖！");
    return result;
  }
  if (isDefault && state->backupPending && FileExists(path)) {
    std::string err;
    if (CopyFileAtomic(path, path + ".bak", &err)) {
      state->backupPending = false;
    } else {
      // Without the copy the original lines that failed would be lost: keep the file.
      result.error = "cannot keep a copy of " + path + ": " + err;
      LogStamped(",策略文件" + path + "备份失败，本次不覆盖！");
      return result;
    }
  }

  std::string bytes = FormatStrategyFile(list.All(), &result.succeeded, &result.failed);
  if (!AtomicWriteFile(path, bytes, &result.error)) {
    LogStamped(",策略文件" + path + "保存失败！");
    return result;
  }
  result.written = true;
  LogStamped(",导出策略[成功" + std::to_string(result.succeeded) + "条][失败" + std::to_string(result.failed) + "条]");
  return result;
}

}  // namespace twap

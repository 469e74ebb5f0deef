/*
 * Parses the compiled-in tables into one map from id to a pair of texts, on the first lookup, and
 * serves all later lookups from it. LoadText picks the half of the pair by language, which comes
 * from the thread's own setting or else the process default. Bad lines do not stop the build; they
 * are collected as problems for StringTableProblems. The printf-style helpers and the product
 * name, which has its own lock, stand beside the tables.
 */
#include "platform/string_table.h"

#include "platform/string_ids.h"
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace twap {
namespace detail {
extern const std::pair<const char*, const char*> kStringTableFiles[];
extern const int kStringTableFileCount;
}  // namespace detail

namespace {

struct Tables {
  std::unordered_map<int, std::pair<std::string, std::string>> texts;  // id -> (zh, en)
  std::vector<std::string> problems;
};

// An unknown escape keeps its backslash, so \q stays \q, and a lone backslash at the end of the
// text is copied as it is.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += c; break;
      }
    } else {
      out += s[i];
    }
  }
  return out;
}

Tables* BuildTables() {
  auto* t = new Tables();
  for (int f = 0; f < detail::kStringTableFileCount; ++f) {
    std::string_view name = detail::kStringTableFiles[f].first;
    std::string_view content = detail::kStringTableFiles[f].second;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < content.size()) {
      size_t end = content.find('\n', pos);
      if (end == std::string_view::npos) end = content.size();
      std::string_view line = content.substr(pos, end - pos);
      // For a last line without a line end, `end` is the content's size, so this moves past it and
      // ends the loop.
      pos = end + 1;
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty() || line[0] == '#') continue;
      size_t t1 = line.find('\t');
      if (t1 == std::string_view::npos) {
        t->problems.push_back(std::string(name) + ":" + std::to_string(lineNo) + ": no tab");
        continue;
      }
      int id = 0;
      try {
        // Throws when the text does not begin with a number or the number does not fit an int;
        // either way the line is skipped and reported.
        id = std::stoi(std::string(line.substr(0, t1)));
      } catch (...) {
        t->problems.push_back(std::string(name) + ":" + std::to_string(lineNo) + ": bad id");
        continue;
      }
      std::string_view rest = line.substr(t1 + 1);
      size_t t2 = rest.find('\t');
      // Without a second tab t2 is npos, and substr then takes the whole rest as the Chinese text.
      std::string zh = Unescape(rest.substr(0, t2));
      std::string en = t2 == std::string_view::npos ? std::string() : Unescape(rest.substr(t2 + 1));
      if (en.empty()) en = zh;
      // The first definition of an id wins. The texts are compared after the English fallback, so
      // "7, A" and "7, A, A" count as the same and are not reported.
      auto [it, inserted] = t->texts.emplace(id, std::make_pair(zh, en));
      if (!inserted && (it->second.first != zh || it->second.second != en)) {
        t->problems.push_back(std::string(name) + ":" + std::to_string(lineNo) + ": id " + std::to_string(id) +
                              " defined twice with different texts");
      }
    }
  }
  return t;
}

const Tables& GetTables() {
  // The tables are never freed, so the references LoadText returns stay valid until the process
  // ends.
  static const Tables* tables = BuildTables();
  return *tables;
}

std::atomic<int> g_defaultLang{kLangChinese};
thread_local int t_lang = 0;
const std::string kEmpty;

}  // namespace

// Any value other than English is stored as Chinese, so the default is one of the two languages
// and never 0.
void SetDefaultLanguage(int lang) { g_defaultLang.store(lang == kLangEnglish ? kLangEnglish : kLangChinese); }
int DefaultLanguage() { return g_defaultLang.load(); }
void SetThreadLanguage(int lang) { t_lang = lang; }
int ThreadLanguage() { return t_lang ? t_lang : g_defaultLang.load(); }
bool IsEnglish() { return ThreadLanguage() == kLangEnglish; }

const std::string& LoadText(int id) { return LoadText(id, ThreadLanguage()); }

const std::string& LoadText(int id, int lang) {
  const Tables& t = GetTables();
  auto it = t.texts.find(id);
  if (it == t.texts.end()) return kEmpty;
  return lang == kLangEnglish ? it->second.second : it->second.first;
}

bool HasText(int id) { return GetTables().texts.count(id) != 0; }

std::string StrFormatV(const char* format, va_list args) {
  char buf[512];
  // The first pass uses up the copy; `args` has to stay unread for the second pass below.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buf, sizeof buf, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n does not count the terminating zero: 511 characters still fit the buffer, 512 need the
  // second pass.
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // One byte more than the text, since vsnprintf also writes the terminating zero; the resize
  // below cuts it off again.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string StrFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = StrFormatV(format, args);
  va_end(args);
  return s;
}

namespace {
std::mutex g_productNameLock;
std::string g_productName;
}  // namespace

void SetProductName(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_productNameLock);
  g_productName = name;
}

std::string ProductName() {
  {
    std::lock_guard<std::mutex> lock(g_productNameLock);
    if (!g_productName.empty()) return g_productName;
  }
  return LoadText(kTextProductName);
}

std::string ProductTitle(const std::string& version) { return ProductName() + " V" + version; }

std::vector<std::string> StringTableProblems() { return GetTables().problems; }

}  // namespace twap

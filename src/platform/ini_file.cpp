/*
 * Parses INI text into a list of lines, each holding its raw text next to the parsed section, key
 * and value. Lookups scan that list from the top, while ToText writes only the raw text, so a
 * change must update both forms, as SetString does. Load picks the encoding and remembers it; the
 * lines are UTF-8 in memory and SaveAs converts back. Changes stay in memory until Save or SaveAs,
 * whereas the static helpers load the file afresh on each call.
 */
#include "platform/ini_file.h"

#include <strings.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/gbk.h"

namespace twap {
namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// strcasecmp works byte by byte, so in the default C locale only ASCII letters match without case;
// other characters must be identical.
bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

}  // namespace

bool IniFile::Load(std::string path) {
  m_path = std::move(path);
  std::string bytes;
  m_exists = ReadWholeFile(m_path, &bytes);
  // Pure ASCII is valid UTF-8, so such a file is saved as UTF-8 even after other characters are
  // added.
  m_gbk = m_exists && !IsValidUtf8(bytes);
  LoadFromText(m_gbk ? GbkToUtf8(bytes) : bytes);
  return m_exists;
}

void IniFile::LoadFromText(const std::string& text) {
  m_lines.clear();
  // One CRLF anywhere selects CRLF for the whole text on save, and empty text, as for a new file,
  // selects it too.
  m_crlf = text.find("\r\n") != std::string::npos || text.empty();
  std::string current;
  size_t pos = 0;
  // A UTF-8 byte-order mark is not part of the first line; it is written back on save.
  m_bom = text.compare(0, 3, kUtf8Bom) == 0;
  if (m_bom) pos = 3;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack a line end. "a=1" and "a=1\n" both give one line, and ToText ends it
    // in either case.
    if (end == std::string::npos) end = text.size();
    Line line;
    line.raw = text.substr(pos, end - pos);
    if (!line.raw.empty() && line.raw.back() == '\r') line.raw.pop_back();
    pos = end + 1;
    std::string t = Trim(line.raw);
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      line.kind = Line::kSection;
      // The second argument is a length: in "[Main]" the bracket closes at 5, so 4 characters are
      // taken. Without a closing bracket the rest of the line is the name.
      line.section = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      current = line.section;
    } else if (!t.empty() && t[0] != ';' && t.find('=') != std::string::npos) {
      // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c".
      size_t eq = t.find('=');
      line.kind = Line::kKey;
      line.section = current;
      line.key = Trim(t.substr(0, eq));
      std::string v = Trim(t.substr(eq + 1));
      // The size check keeps a single quote character from counting as both ends. Blanks inside
      // the quotes survive, since trimming came before.
      if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
      line.value = v;
    }
    m_lines.push_back(std::move(line));
  }
}

int IniFile::FindKey(const std::string& section, const std::string& key) const {
  for (size_t i = 0; i < m_lines.size(); ++i) {
    const Line& l = m_lines[i];
    // Key lines carry their section name, so a section split over several headers is searched as
    // one, and keys above the first header are found under the empty name.
    if (l.kind == Line::kKey && SameName(l.section, section) && SameName(l.key, key)) return static_cast<int>(i);
  }
  return -1;
}

std::string IniFile::GetString(const std::string& section, const std::string& key, const std::string& def) const {
  int i = FindKey(section, key);
  return i < 0 ? def : m_lines[static_cast<size_t>(i)].value;
}

int IniFile::GetInt(const std::string& section, const std::string& key, int def) const {
  int i = FindKey(section, key);
  if (i < 0) return def;
  const std::string& v = m_lines[static_cast<size_t>(i)].value;
  // A key that is present but has no digits gives 0, not the default.
  return static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
}

double IniFile::GetDouble(const std::string& section, const std::string& key, double def) const {
  int i = FindKey(section, key);
  if (i < 0) return def;
  // strtod follows the process locale for the decimal point.
  return std::strtod(m_lines[static_cast<size_t>(i)].value.c_str(), nullptr);
}

bool IniFile::HasKey(const std::string& section, const std::string& key) const { return FindKey(section, key) >= 0; }

bool IniFile::HasSection(const std::string& section) const {
  for (const Line& l : m_lines)
    if (l.kind == Line::kSection && SameName(l.section, section)) return true;
  return false;
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> out;
  for (const Line& l : m_lines) {
    if (l.kind != Line::kSection) continue;
    bool seen = false;
    // Names differing only in case count as one, and the first spelling is returned.
    for (const auto& s : out) seen = seen || SameName(s, l.section);
    if (!seen) out.push_back(l.section);
  }
  return out;
}

std::vector<std::string> IniFile::Keys(const std::string& section) const {
  std::vector<std::string> out;
  for (const Line& l : m_lines) {
    if (l.kind != Line::kKey || !SameName(l.section, section)) continue;
    bool seen = false;
    for (const auto& k : out) seen = seen || SameName(k, l.key);
    if (!seen) out.push_back(l.key);
  }
  return out;
}

void IniFile::SetString(const std::string& section, const std::string& key, const std::string& value) {
  int i = FindKey(section, key);
  if (i >= 0) {
    Line& l = m_lines[static_cast<size_t>(i)];
    l.value = value;
    // Keeps the key's spelling from the file but drops indentation, blanks around '=' and quotes:
    // setting 81 on ' Port = "80"' leaves "Port=81".
    l.raw = l.key + "=" + value;
    return;
  }
  Line nl;
  nl.kind = Line::kKey;
  nl.section = section;
  nl.key = key;
  nl.value = value;
  nl.raw = key + "=" + value;
  // Insert after the last key line of the section (or after its header).
  int header = -1, last = -1;
  for (size_t k = 0; k < m_lines.size(); ++k) {
    const Line& l = m_lines[k];
    // Starting last at the header makes a section without keys take the new key directly below it.
    if (l.kind == Line::kSection && SameName(l.section, section) && header < 0) header = last = static_cast<int>(k);
    if (header >= 0 && l.kind == Line::kKey && SameName(l.section, section)) last = static_cast<int>(k);
    // Stops at the next other section, so the key goes into the first block when the section name
    // appears again later.
    if (header >= 0 && l.kind == Line::kSection && !SameName(l.section, section)) break;
  }
  if (header < 0) {
    Line sh;
    sh.kind = Line::kSection;
    sh.section = section;
    sh.raw = "[" + section + "]";
    m_lines.push_back(sh);
    m_lines.push_back(nl);
    return;
  }
  // With "[A]", "x=1", an empty line and "[B]" at 0 to 3, last is 1 and the key goes in at 2,
  // before the empty line.
  m_lines.insert(m_lines.begin() + last + 1, nl);
}

void IniFile::SetInt(const std::string& section, const std::string& key, int value) {
  SetString(section, key, std::to_string(value));
}

std::string IniFile::ToText() const {
  std::string out = m_bom ? kUtf8Bom : "";
  const char* eol = m_crlf ? "\r\n" : "\n";
  for (const Line& l : m_lines) {
    out += l.raw;
    out += eol;
  }
  return out;
}

bool IniFile::Save(std::string* error) const { return SaveAs(m_path, error); }

bool IniFile::SaveAs(const std::string& path, std::string* error) const {
  std::string text = ToText();
  // The text is UTF-8 up to this point; only the bytes written take the file's encoding.
  return AtomicWriteFile(path, m_gbk ? Utf8ToGbk(text) : text, error);
}

std::string IniFile::ReadString(const std::string& path, const std::string& section, const std::string& key,
                                const std::string& def) {
  return IniFile(path).GetString(section, key, def);
}

int IniFile::ReadInt(const std::string& path, const std::string& section, const std::string& key, int def) {
  return IniFile(path).GetInt(section, key, def);
}

bool IniFile::WriteString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& value) {
  // A missing file loads as an empty profile, so the text saved is just the section header and the
  // key.
  IniFile f(path);
  f.SetString(section, key, value);
  return f.Save();
}

}  // namespace twap

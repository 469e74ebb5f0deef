// INI files with the semantics of Windows private-profile files: section and key names compared
// without case, the first matching key wins, values trimmed of blanks and of one pair of
// surrounding quotes, defaults for missing keys, and writes that keep every other line as it was
// (a new key goes at the end of its section, a new section at the end of the file).
//
// The file is read as UTF-8 when valid, otherwise as GBK, and written back in the encoding it was
// read in (new files: UTF-8). Saves go through the atomic file save.
//
// Thread safety: one IniFile object is not shared between threads without a lock of the caller's.
#pragma once

#include <string>
#include <vector>

namespace twap {

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(std::string path) { Load(std::move(path)); }

  // Reads `path`; a missing file gives an empty profile (returns false, Exists() false).
  bool Load(std::string path);
  void LoadFromText(const std::string& utf8Text);
  bool Exists() const { return m_exists; }
  const std::string& Path() const { return m_path; }

  std::string GetString(const std::string& section, const std::string& key, const std::string& def = "") const;
  // Like GetPrivateProfileInt: leading blanks, optional sign, decimal digits; anything else after
  // them is ignored; no digits gives 0; a missing key gives `def`.
  int GetInt(const std::string& section, const std::string& key, int def = 0) const;
  double GetDouble(const std::string& section, const std::string& key, double def = 0) const;
  bool HasKey(const std::string& section, const std::string& key) const;
  bool HasSection(const std::string& section) const;
  std::vector<std::string> Sections() const;
  // Keys of a section in file order (first occurrence of each).
  std::vector<std::string> Keys(const std::string& section) const;

  void SetString(const std::string& section, const std::string& key, const std::string& value);
  void SetInt(const std::string& section, const std::string& key, int value);
  // Writes the file back to Path() (or `path`). Returns false with *error set on failure.
  bool Save(std::string* error = nullptr) const;
  bool SaveAs(const std::string& path, std::string* error = nullptr) const;
  std::string ToText() const;

  // One-shot helpers with the Windows call's shape.
  static std::string ReadString(const std::string& path, const std::string& section, const std::string& key,
                                const std::string& def = "");
  static int ReadInt(const std::string& path, const std::string& section, const std::string& key, int def = 0);
  static bool WriteString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& value);

 private:
  struct Line {
    std::string raw;      // the line as read (without line end)
    std::string section;  // for a section header: its name
    std::string key;      // for a key line: its name
    std::string value;    // for a key line: its value
    enum Kind { kOther, kSection, kKey } kind = kOther;
  };
  int FindKey(const std::string& section, const std::string& key) const;

  std::string m_path;
  bool m_exists = false;
  bool m_gbk = false;
  bool m_crlf = true;
  bool m_bom = false;  // the text began with a UTF-8 byte-order mark
  std::vector<Line> m_lines;
};

}  // namespace twap

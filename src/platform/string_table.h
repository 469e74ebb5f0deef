// The two string tables (Chinese 2052, English 1033), addressed by number, and the per-thread
// interface language.
//
// The tables come from resources/strings/*.tsv, compiled into the program. Each line is
// "ID<TAB>Chinese<TAB>English"; '#' starts a comment line; in the texts \t \r \n and \\ are escapes.
// An English text that is empty or missing falls back to the Chinese one.
//
// Thread safety: the tables are built once (first use) and read-only afterwards. The language is
// thread_local; a thread that never set one uses the process default (SetDefaultLanguage).
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace twap {

inline constexpr int kLangChinese = 2052;
inline constexpr int kLangEnglish = 1033;

void SetDefaultLanguage(int lang);
int DefaultLanguage();
void SetThreadLanguage(int lang);  // 0 clears the thread's own choice
int ThreadLanguage();
bool IsEnglish();

// Text of `id` in the calling thread's language; empty when the id is unknown.
const std::string& LoadText(int id);
const std::string& LoadText(int id, int lang);
bool HasText(int id);

// printf-style formatting into a std::string (formats come from our own tables and code only).
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* format, va_list args);

// The product's name in every title, box and about text: the config.ini COMM/ProductName setting
// when one is set, else the default name in the calling thread's language.
void SetProductName(const std::string& name);  // empty: back to the language's own name
std::string ProductName();
// "<product> V<version>", the main window's and the boxes' title.
std::string ProductTitle(const std::string& version);

// Problems found while building the tables (duplicate ids with different texts, bad lines).
std::vector<std::string> StringTableProblems();

}  // namespace twap

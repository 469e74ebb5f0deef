// GBK (code page 936) at the file boundary. Text is UTF-8 in memory; strategy files, the event log
// and the exports are GBK on disk.
//
// Thread safety: any thread. Conversions never throw; characters that cannot be converted become
// '?' and *ok (when given) is set to false.
#pragma once

#include <string>
#include <string_view>

namespace twap {

std::string Utf8ToGbk(std::string_view utf8, bool* ok = nullptr);
std::string GbkToUtf8(std::string_view gbk, bool* ok = nullptr);
bool IsValidUtf8(std::string_view s);
// Length in GBK bytes of a UTF-8 text (the lengths the files and record fields are measured in).
size_t GbkLength(std::string_view utf8);
// Decodes bytes read from a text file that may be UTF-8 or GBK: UTF-8 when valid, otherwise GBK.
std::string DecodeUtf8OrGbk(std::string_view bytes);
// Copies a UTF-8 text into a fixed GBK byte field of `size` bytes, NUL-terminated and cut on a
// character boundary.
void CopyToGbkField(char* field, size_t size, std::string_view utf8);
// Reads a NUL-terminated (or full) GBK field as UTF-8.
std::string GbkFieldToUtf8(const char* field, size_t size);

}  // namespace twap

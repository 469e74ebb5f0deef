#include <gtest/gtest.h>

#include <iconv.h>

#include <filesystem>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "platform/ini_file.h"
#include "platform/string_table.h"
#include "support/test_clock.h"

namespace twap {
namespace {

TEST(GbkTest, RoundTripsChineseAndMeasuresGbkBytes) {
  const std::string text = "策略号,证券代码 600000 限价";
  bool ok = false;
  std::string gbk = Utf8ToGbk(text, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(gbk.size(), GbkLength(text));
  EXPECT_EQ(GbkLength("策略"), 4u);
  EXPECT_EQ(GbkToUtf8(gbk), text);
  // The same call takes either encoding and gives the same UTF-8 text.
  EXPECT_EQ(DecodeUtf8OrGbk(gbk), text);
  EXPECT_EQ(DecodeUtf8OrGbk(text), text);
}

TEST(GbkTest, BadBytesBecomeQuestionMarks) {
  bool ok = true;
  std::string out = GbkToUtf8(std::string("A\xFF", 2), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "A?");
}

// Each unmappable character becomes a single question mark, whatever its UTF-8 length, so both
// texts measure 3 bytes. The literals are split before B because B is a hex digit and would be
// read as part of the escape.
TEST(GbkTest, CharactersWithoutAGbkFormBecomeQuestionMarksAndReportTheLoss) {
  // U+E002C (a tag character) is one the system converter would drop without a word.
  for (const std::string text : {"A\xF3\xA0\x80\xAC" "B", "A\xF0\x9F\x98\x80" "B"}) {
    bool ok = true;
    EXPECT_EQ(Utf8ToGbk(text, &ok), "A?B") << text;
    EXPECT_FALSE(ok) << text;
    EXPECT_EQ(GbkLength(text), 3u) << text;
  }
}

// The system converter's GBK bytes of a UTF-8 text, or nothing when it refuses a character.
std::optional<std::string> SystemGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string out(utf8.size() * 2 + 8, '\0');
  char* src = const_cast<char*>(utf8.data());
  size_t srcLeft = utf8.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - dstLeft);
  return out;
}

std::string Utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

TEST(GbkTest, EveryCharacterConvertsAsTheSystemConverterDoes) {
  // Twice in one text and again after a character without a GBK form: the second time the
  // character's bytes come from what this thread remembered of the first.
  for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string c = Utf8Of(cp);
    const std::string text = "A" + c + "B" + c;
    const std::optional<std::string> expected = SystemGbk(text);
    bool ok = false;
    const std::string gbk = Utf8ToGbk(text, &ok);
    if (expected) {
      ASSERT_TRUE(ok) << std::hex << cp;
      ASSERT_EQ(gbk, *expected) << std::hex << cp;
      ASSERT_EQ(Utf8ToGbk(c + "\xF0\x9F\x98\x80", &ok), expected->substr(1, expected->size() / 2 - 1) + "?") << std::hex << cp;
      ASSERT_FALSE(ok) << std::hex << cp;
    } else {
      ASSERT_FALSE(ok) << std::hex << cp;
      ASSERT_EQ(gbk, "A?B?") << std::hex << cp;
    }
  }
  // Broken sequences are not characters: one '?' for each byte that starts none.
  for (const std::string& text : {std::string("\xE7\xAD") + "A", std::string("\xC0\x80"), std::string("\xED\xA0\x80")}) {
    bool ok = true;
    const std::string gbk = Utf8ToGbk("策" + text, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(gbk.substr(0, 2), Utf8ToGbk("策"));
    EXPECT_NE(gbk.find('?'), std::string::npos);
  }
}

TEST(GbkTest, FixedFieldsAreCutOnCharacterBoundaries) {
  char field[6];
  // One of the six bytes is kept for the terminator. Two characters take 4 bytes; a third would
  // need 6, so it is left out whole instead of being cut in half.
  CopyToGbkField(field, sizeof field, "浦发银行");  // 8 GBK bytes into 5 usable
  EXPECT_EQ(GbkFieldToUtf8(field, sizeof field), "浦发");
}

TEST(IniFileTest, PrivateProfileSemantics) {
  IniFile ini;
  ini.LoadFromText("; comment\r\n[Comm]\r\nLang = 1\r\nName=\"quoted value\"\r\nlang=2\r\n[Other]\r\nx=abc\r\n");
  EXPECT_EQ(ini.GetInt("COMM", "LANG", 0), 1);  // case-insensitive, first key wins
  EXPECT_EQ(ini.GetString("comm", "name"), "quoted value");
  EXPECT_EQ(ini.GetInt("Other", "x", 7), 0);  // no digits gives 0
  EXPECT_EQ(ini.GetInt("Other", "missing", 7), 7);
  ini.SetString("comm", "New", "v");
  ini.SetString("Third", "k", "1");
  // A new key goes at the end of its section and a new section at the end of the file. Existing
  // lines keep their spacing, quotes and comments, and the duplicate key stays.
  EXPECT_EQ(ini.ToText(),
            "; comment\r\n[Comm]\r\nLang = 1\r\nName=\"quoted value\"\r\nlang=2\r\nNew=v\r\n[Other]\r\nx=abc\r\n"
            "[Third]\r\nk=1\r\n");
}

TEST(IniFileTest, ByteOrderMarkIsKeptOnSave) {
  // Dropping the mark on save made a second mark, which had hidden the [COMM] header behind it, the
  // new start of the file: the section appeared and its stale key shadowed the one just written.
  IniFile ini;
  // Reading takes the first mark off; the second stays in front of the bracket, so the line is not
  // seen as a section header.
  ini.LoadFromText("\xEF\xBB\xBF\xEF\xBB\xBF[COMM]\r\nShowMaxRows=5\r\n");
  EXPECT_FALSE(ini.HasSection("COMM"));
  ini.SetInt("COMM", "ShowMaxRows", 50);
  const std::string text = ini.ToText();
  EXPECT_EQ(text.compare(0, 6, "\xEF\xBB\xBF\xEF\xBB\xBF"), 0);
  IniFile reread;
  reread.LoadFromText(text);
  // The old header must still be hidden after the round trip, otherwise its value 5 would be found
  // first.
  EXPECT_EQ(reread.GetInt("COMM", "ShowMaxRows"), 50);
  EXPECT_EQ(reread.ToText(), text);
}

TEST(IniFileTest, GbkFileIsWrittenBackInGbk) {
  testing::TempDir dir;
  std::string path = dir.File("a.ini");
  ASSERT_TRUE(AtomicWriteFile(path, Utf8ToGbk("[地址]\r\n名称=上海\r\n")));
  IniFile ini(path);
  EXPECT_EQ(ini.GetString("地址", "名称"), "上海");
  ini.SetString("地址", "名称", "深圳");
  ASSERT_TRUE(ini.Save());
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, &bytes));
  // Comparing raw bytes shows that Save kept the encoding of the loaded file and did not switch to
  // UTF-8.
  EXPECT_EQ(bytes, Utf8ToGbk("[地址]\r\n名称=深圳\r\n"));
}

TEST(AtomicFileTest, ReplacesContentAndLeavesNoTemporaryFiles) {
  testing::TempDir dir;
  std::string path = dir.File("f.csv");
  ASSERT_TRUE(AtomicWriteFile(path, "old"));
  ASSERT_TRUE(AtomicWriteFile(path, "new content"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, &bytes));
  EXPECT_EQ(bytes, "new content");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  // A leftover temporary file would raise this count above one.
  EXPECT_EQ(files, 1);
  std::string error;
  // The parent directory is not created on demand: the write fails and fills in the error text.
  EXPECT_FALSE(AtomicWriteFile(dir.File("missing/dir/f.csv"), "x", &error));
  EXPECT_FALSE(error.empty());
}

TEST(StringTableTest, TablesAreConsistent) {
  // The message after << is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(StringTableProblems().empty()) << StringTableProblems().front();
}

}  // namespace
}  // namespace twap

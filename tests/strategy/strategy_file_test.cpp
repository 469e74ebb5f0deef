// The strategy file: the row-check messages, import rules, export, GBK round trips with each
// header form, and the protection of the default file.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/import_reasons.h"
#include "strategy/strategy_file.h"
#include "support/strategy_test_fixture.h"

namespace twap::testing {
namespace {

// Sixteen columns, matching fields 0 to 15 of a strategy line; the tests address fields by these
// positions. An export in Chinese writes this header, whichever header the imported file had.
const char* kHeaderZh =
    "策略号,策略名称,开始时间,结束时间,片内总量,每笔数量,价格类型,撤单类型,撤单时间(秒),报单价格,优化方式,报价优化,"
    "限价价格,买/卖,市价类型,一分钟阳线判断";
// Accepted on import but not written back. It lacks the last column, a comma and seven two-byte
// characters, so its GBK length is 15 below the current one: 133 against 148.
const char* kHeaderZhOld =
    "策略号,策略名称,开始时间,结束时间,片内总量,每笔数量,价格类型,撤单类型,撤单时间(秒),报单价格,优化方式,报价优化,"
    "限价价格,买/卖,市价类型";
// The header an export writes while English is the active language. At 134 bytes it differs from
// the older Chinese header by a single byte, so an edit to either text can break the recognition
// by length.
const char* kHeaderEn =
    "no.,name,start time,end time,total,single,price type,cancel internal(s),list price,optimized mode,optimize,"
    "limit price,B/S,market mode";

class StrategyFileTest : public StrategyTest {
 protected:
  void SetUp() override {
    StrategyTest::SetUp();
    // Must be a writable array, not a pointer to a literal: mkdtemp replaces the six X characters
    // in place and returns the same buffer, which is then copied into m_dir.
    char tmpl[] = "/tmp/strategy_file_test.XXXXXX";
    m_dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    // Removes recursively because tests leave more than plain files behind, for example the
    // directory made in place of strategy.csv.
    std::string cmd = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    StrategyTest::TearDown();
  }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  // Writes UTF-8 lines as a GBK file with CR LF line ends.
  std::string WriteGbk(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    std::string path = Path(name);
    // EXPECT rather than ASSERT, since a fatal gtest assertion returns without a value and so
    // compiles only in functions returning void.
    EXPECT_TRUE(AtomicWriteFile(path, Utf8ToGbk(text)));
    return path;
  }

  // Rewrites in.csv on every call but does not touch m_list, so consecutive calls add to the same
  // strategies. Tests that loop over cases clear the list themselves. No file state is passed, so
  // these imports stay outside the protection of the default file.
  ImportResult Import(const std::vector<std::string>& lines, bool credit = false) {
    ImportOptions opt;
    opt.creditMode = credit;
    return ImportStrategies(m_list, WriteGbk("in.csv", lines), opt);
  }

  // A round trip's first half: `header` and `lines` imported in language `lang` into an emptied
  // list, every line taken.
  void ImportEvery(const char* header, int lang, const std::vector<std::string>& lines, const char* what) {
    SetThreadLanguage(lang);
    m_list.Clear();
    std::vector<std::string> in = {header};
    in.insert(in.end(), lines.begin(), lines.end());
    ImportResult r = Import(in);
    ASSERT_EQ(r.succeeded, static_cast<int>(lines.size())) << what;
    ASSERT_EQ(r.failed, 0) << what;
  }
  // Its second half: out.csv holds `header` and `lines`, each ended by CR LF, in GBK.
  void ExpectWritten(const char* header, const std::vector<std::string>& lines, const char* what) {
    std::string expected = std::string(header) + "\r\n";
    for (const std::string& l : lines) expected += l + "\r\n";
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(Path("out.csv"), &bytes));
    EXPECT_EQ(bytes, Utf8ToGbk(expected)) << what;
  }

  // Logged texts without the import summary line.
  static std::vector<std::string> Messages() {
    // The filter knows the Chinese summary text alone; an import run in English would leave its
    // summary in the result.
    std::vector<std::string> out;
    for (const std::string& t : LoggedTexts()) {
      if (t.find("导入策略[") == std::string::npos) out.push_back(t);
    }
    return out;
  }

  std::string m_dir;
  StrategyList m_list;
};

// A good line of strategy 1 on SH600000; the cases below change one field of it.
std::string Line(std::vector<std::string> f) {
  // Joins with bare commas and no quoting, so a comma inside a value would shift the fields after
  // it. An empty field simply yields two commas in a row.
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) out += (i ? "," : "") + f[i];
  return out;
}
// Fields in order: number, code, start, end, total, order volume, price type (2 is bid 1), cancel
// type, cancel seconds, order price, optimize mode and value, limit price, direction, market type,
// rising gate. The market type is empty because bid 1 does not use one.
std::vector<std::string> Good(const char* code = "SH600000") {
  return {"1", code, "09:30:00", "10:00:00", "10000", "1000", "2", "0", "30", "-1.000", "0", "1.000", "10.500", "0", "", "0"};
}
// Takes the fields by value, so the caller's vector is unchanged. The index is not checked and
// must name an existing field.
std::string With(std::vector<std::string> f, size_t i, const std::string& v) {
  f[i] = v;
  return Line(f);
}
// Splits a finished line again so that calls can be nested to change several fields, as in
// With(With(Good(), 2, a), 3, b): the inner call returns a string, which selects this overload.
std::string With(const std::string& line, size_t i, const std::string& v) {
  std::vector<std::string> f;
  size_t pos = 0;
  // Collects the text before each comma and keeps empty fields, so "0,,0" gives "0", "" and "0".
  // The piece after the last comma is added below; without it field 15 would be lost.
  for (size_t c; (c = line.find(',', pos)) != std::string::npos; pos = c + 1) f.push_back(line.substr(pos, c - pos));
  f.push_back(line.substr(pos));
  return With(f, i, v);
}

// The import report of the English window shows each refused line's reason without a Chinese
// phrase left (the log keeps the program's own words).
void ExpectEnglishReasons(const ImportResult& r, const std::string& what) {
  for (const ImportFailure& f : r.failures) {
    if (f.reason.rfind("策略号【", 0) != 0) continue;  // a string-table text, already in the language
    const std::string en = ImportReasonText(f.reason, kLangEnglish);
    EXPECT_TRUE(std::all_of(en.begin(), en.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        << what << ": " << en;
    EXPECT_EQ(ImportReasonText(f.reason, kLangChinese), f.reason) << what;
  }
}

TEST_F(StrategyFileTest, EveryRowCheckMessage) {
  // Source: the row checks, one line per message, each failing on its own.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* message;  // logged text after the stamp; empty: no message
  } cases[] = {
      {"start pattern", {With(Good(), 2, "9:30:00")}, ",策略号【1】开始时间9:30:00格式不对，开始时间格式HH:mm:ss！"},
      {"end pattern", {With(Good(), 3, "24:00:00")}, ",策略号【1】结束时间24:00:00格式不对，结束时间格式HH:mm:ss！"},
      {"overlap", {Line(Good()), With(With(Good(), 2, "09:59:59"), 3, "10:30:00")},
       ",策略号【1】时间与其他时间片有重叠，请修改后添加！"},
      {"noon break", {With(With(Good(), 2, "11:30:00"), 3, "13:00:00")},
       ",策略号【1】不可设置为午市休市时间段，请修改后添加！"},
      {"star minimum", {With(Good("SH688001"), 5, "199")}, ",策略号【1】科创板不能小于200股，请修改后添加！"},
      {"star total", {With(With(Good("SH688001"), 5, "200"), 4, "150")},
       ",策略号【1】每笔数量不能大于片内总量，请修改后添加！"},
      {"order above total", {With(Good(), 5, "10001")}, ",策略号【1】每笔数量不能大于片内总量，请修改后添加！"},
      {"connect price", {With(Good("SZH00700"), 6, "4")},
       ",策略号【1】深港通目前只支持买一价、卖一价和最新价，请修改后添加！"},
      {"price type 13", {With(Good(), 6, "13")}, ",策略号【1】时间片中的价格类型设置非法数据，请修改后添加！"},
      {"price type -1", {With(Good(), 6, "-1")}, ",策略号【1】时间片中的价格类型设置非法数据，请修改后添加！"},
      {"cancel mode", {With(Good(), 7, "3")}, ",策略号【1】时间片中的撤单类型设置非法数据，请修改后添加！"},
      {"limit without price", {With(With(Good(), 6, "12"), 9, "0")},
       ",策略号【1】价格类型为限价时报单价格不能为空，请修改后添加！"},
      // A price the file would write back as 0.000 is no price either.
      {"limit price below a thousandth", {With(With(Good(), 6, "12"), 9, "12E-40")},
       ",策略号【1】价格类型为限价时报单价格不能为空，请修改后添加！"},
      {"optimize mode", {With(Good(), 10, "2")}, ",策略号【1】时间片中的优化方式类型设置非法数据，请修改后添加！"},
      {"beijing market protection", {With(With(Good("BJ430090"), 6, "3"), 12, "0")},
       ",策略号【1】市价单保护限价不能为空，请修改后添加！"},
      {"star market protection", {With(With(With(Good("SH688001"), 5, "200"), 6, "3"), 12, "-1")},
       ",策略号【1】市价单保护限价不能为空，请修改后添加！"},
      {"market protection below a thousandth", {With(With(Good("BJ430090"), 6, "3"), 12, "0.0004")},
       ",策略号【1】市价单保护限价不能为空，请修改后添加！"},
      {"direction", {With(Good(), 13, "x")}, ",策略号【1】时间片中的买卖方向设置非法数据，请修改后添加！"},
      {"direction differs", {Line(Good()), With(With(With(Good(), 2, "10:00:00"), 3, "10:30:00"), 13, "1")},
       ",策略号【1】时间片中的买卖方向不一致！"},
      {"market type", {With(With(Good(), 6, "3"), 14, "1")}, ",策略号【1】市价类型设置有误！"},
      {"code length", {With(Good(), 1, "SH60000")}, ",策略号【1】SH60000格式不对，例如SH600000、SZ000001或者SZH00001！"},
      {"code prefix", {With(Good(), 1, "XY600000")},
       ",策略号【1】XY600000格式不对，例如SH600000、BJ430090、SZ000001或者SZH00001！"},
      {"number of 8 characters", {With(Good(), 0, "12345678")}, ""},
      {"number 0", {With(Good(), 0, "0")}, ""},
      {"number not a number", {With(Good(), 0, "abc")}, ""},
      {"header edited by hand", {"策略号,名称,开始"}, ""},
  };
  for (const Case& c : cases) {
    ClearLogQueue();
    m_list.Clear();
    ImportResult r = Import(c.lines);
    EXPECT_EQ(r.failed, 1) << c.what;
    EXPECT_EQ(r.succeeded, static_cast<int>(c.lines.size()) - 1) << c.what;
    std::vector<std::string> msgs = Messages();
    if (*c.message) {
      // A market slice without a market type logs its default note before failing later on.
      if (msgs.size() == 2) {
        EXPECT_EQ(msgs[0], ",策略号【1】市价类型默认为最优五档成交剩余转撤销！ \r\n") << c.what;
      }
      ASSERT_TRUE(msgs.size() == 1 || msgs.size() == 2) << c.what;
      EXPECT_EQ(msgs.back(), std::string(c.message) + " \r\n") << c.what;
    } else {
      EXPECT_TRUE(msgs.empty()) << c.what << ": " << (msgs.empty() ? "" : msgs[0]);
    }
    // A strategy created for a failing first line is dropped again.
    EXPECT_EQ(m_list.Size(), c.lines.size() == 1 ? 0u : 1u) << c.what;
    ExpectEnglishReasons(r, c.what);
  }
}

TEST_F(StrategyFileTest, AcceptedEdgeLines) {
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"spans the noon break", With(With(Good(), 2, "11:29:59"), 3, "13:00:00")},
      {"end before start", With(With(Good(), 2, "10:40:00"), 3, "10:35:00")},
      {"star with 200", With(With(Good("SH688001"), 5, "200"), 4, "200")},
      {"order volume equal to total", With(Good(), 5, "10000")},
      {"beijing market with protection", With(With(Good("BJ430090"), 6, "3"), 12, "12.5")},
      {"connect bid 1", With(Good("SZH00700"), 6, "2")},
      {"credit text in stock mode", With(Good(), 13, "融资买入")},
      {"blanks around fields", "  1 , SH600000 ,09:30:00,10:00:00, 10000,1000,2,0,30,-1,0,1,10.5, 0 ,,0"},
      {"short line", "1,SH600000"},
      {"fields beyond 18 ignored", Line(Good()) + ",,,,x,y"},
  };
  for (const Case& c : cases) {
    ClearLogQueue();
    m_list.Clear();
    ImportResult r = Import({c.line});
    EXPECT_EQ(r.succeeded, 1) << c.what;
    EXPECT_EQ(r.failed, 0) << c.what << ": " << (Messages().empty() ? "" : Messages()[0]);
    EXPECT_EQ(m_list.Size(), 1u) << c.what;
  }
}

// The afternoon line comes first in the file so that the sorting becomes visible. Both lines mean
// sell, once as "1" and once as text; differing directions would make the second line fail.
TEST_F(StrategyFileTest, ImportedSliceFields) {
  ImportResult r = Import({kHeaderZh, "5,SZ000001,13:00:00,14:00:00,20000,500,12,1,15,10.250,1,-0.5,11.000,1,,1",
                           "5,SZ000001, 09:30:00,10:00:00,3000,300,3,2,0,-1,0,2.7,9.000,卖出,0,0"});
  ASSERT_EQ(r.succeeded, 2);
  StrategyPtr s = m_list.Find(5);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->m_code, "SZ000001");
  EXPECT_EQ(s->m_direction, '1');
  std::vector<TimeSlice> v = s->CopySlices();
  ASSERT_EQ(v.size(), 2u);
  // Sorted by start: the morning slice first.
  EXPECT_EQ(v[0].start, At(9, 30, 0));
  EXPECT_EQ(v[0].priceTypeName, "市价");
  EXPECT_EQ(v[0].marketTypeName, "最优五档成交剩余转撤销");
  EXPECT_EQ(v[0].cancelType, 2);
  // 2.7 is cut to 2, not rounded to 3. Mode 1, checked below with -0.5, keeps its fraction.
  EXPECT_EQ(v[0].optimizeValue, 2.0);  // whole ticks in mode 0
  EXPECT_EQ(v[1].end, At(14, 0, 0));
  EXPECT_EQ(v[1].totalVolume, 20000);
  EXPECT_EQ(v[1].orderVolume, 500);
  EXPECT_EQ(v[1].priceTypeName, "限价");
  EXPECT_EQ(v[1].marketTypeName, "");
  EXPECT_EQ(v[1].cancelSeconds, 15);
  EXPECT_DOUBLE_EQ(v[1].orderPrice, 10.25);
  EXPECT_EQ(v[1].optimizeMode, 1);
  EXPECT_DOUBLE_EQ(v[1].optimizeValue, -0.5);
  EXPECT_DOUBLE_EQ(v[1].limitPrice, 11.0);
  EXPECT_EQ(v[1].direction, '1');
  EXPECT_EQ(v[1].risingGate, 1);
  // The latest end of all slices, not the end of the line read last, which would be 10:00:00 here.
  EXPECT_EQ(s->m_lastSliceEnd.load(), At(14, 0, 0));
  EXPECT_EQ(m_list.MaxStrategyId(), 5);
}

// The first variant is cut at the last ",,": "...,10.500,0,,0" becomes "...,10.500,0", which drops
// fields 14 and 15 and leaves the direction as the last field. The second keeps field 14 but
// empty.
TEST_F(StrategyFileTest, MarketDefaultNoteIsLoggedAndTheLineGoesOn) {
  // No field 14 at all, and an empty field 14: both take the default with the note.
  for (const std::string& line : {With(Good(), 6, "3").substr(0, With(Good(), 6, "3").rfind(",,")),
                                  With(Good(), 6, "3")}) {
    ClearLogQueue();
    m_list.Clear();
    ImportResult r = Import({line});
    EXPECT_EQ(r.succeeded, 1) << line;
    std::vector<std::string> msgs = Messages();
    ASSERT_EQ(msgs.size(), 1u) << line;
    EXPECT_EQ(msgs[0], ",策略号【1】市价类型默认为最优五档成交剩余转撤销！ \r\n");
    EXPECT_EQ(m_list.Find(1)->CopySlices()[0].marketTypeName, "最优五档成交剩余转撤销");
  }
}

// Field 14 is a market slice's market type. Any other price type is sent as a limit order, so the
// field is read but ignored there, and saved empty; a market slice keeps its "0".
TEST_F(StrategyFileTest, MarketTypeFieldCountsOnlyForMarketSlices) {
  struct Case {
    const char* what;
    const char* priceType;
    const char* field14;
    const char* kept;     // market type name of the imported slice
    const char* written;  // field 14 as the export writes it
  } cases[] = {
      {"bid 1 with 0", "2", "0", "", ""},
      {"last price with a market type name", "0", "本方最优", "", ""},
      {"limit with any text", "12", "xyz", "", ""},
      {"market with 0", "3", "0", "最优五档成交剩余转撤销", "0"},
  };
  for (const auto& c : cases) {
    m_list.Clear();
    std::vector<std::string> f = Good();
    f[6] = c.priceType;
    // Price type 12 is refused without an order price, so all cases get one; the others do not
    // need it.
    f[9] = "10.000";
    f[14] = c.field14;
    ImportResult r = Import({Line(f)});
    ASSERT_EQ(r.succeeded, 1) << c.what;
    EXPECT_EQ(m_list.Find(1)->CopySlices()[0].marketTypeName, c.kept) << c.what;
    ASSERT_TRUE(ExportStrategies(m_list, Path("mt.csv"), {}).written) << c.what;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(Path("mt.csv"), &bytes));
    // The input fields double as the expected output once field 14 is replaced. This works because
    // the other values already have the form the export uses, such as three decimals for prices.
    f[14] = c.written;
    EXPECT_EQ(GbkToUtf8(bytes), std::string(kHeaderZh) + "\r\n" + Line(f) + "\r\n") << c.what;
  }
}

// Number 40 counts although its code is one digit short, so the number is registered before the
// code is checked. The 8-character number is refused as a number and leaves the maximum at 40.
TEST_F(StrategyFileTest, EveryReadNumberRaisesTheHighestNumberEvenWhenItsLineFails) {
  Import({With(Good(), 0, "3"), With(With(Good(), 0, "40"), 1, "SH60000"), With(Good(), 0, "12345678")});
  EXPECT_EQ(m_list.MaxStrategyId(), 40);
  EXPECT_EQ(m_list.NextStrategyId(), 41);
}

// The second line moves to the afternoon because the same time range twice would fail as an
// overlap.
TEST_F(StrategyFileTest, SameNumberTwiceMakesOneStrategyWithTwoSlices) {
  ImportResult r = Import({Line(Good()), With(With(Good(), 2, "13:00:00"), 3, "14:00:00")});
  EXPECT_EQ(r.succeeded, 2);
  ASSERT_EQ(m_list.Size(), 1u);
  EXPECT_EQ(m_list.Find(1)->SliceCount(), 2u);
}

TEST_F(StrategyFileTest, ExistingStrategiesRunningPausedOrOfAnotherCode) {
  struct Case {
    int state;
    const char* code;
    const char* message;
  } cases[] = {
      {kStateRunning, "SH600000", ",策略号【1】正在运行忽略导入！"},
      {kStateAutoPaused, "SH600000", ",策略号【1】正在运行忽略导入！"},
      {kStatePaused, "SZ000001", ",策略号【1】SH600000与已有策略的证券代码不一致，请修改后添加！"},
      {kStatePaused, "SH600000", ""},  // paused by the user: the slice is added
  };
  for (const Case& c : cases) {
    ClearLogQueue();
    m_list.Clear();
    auto existing = std::make_shared<Strategy>(c.code, 1);
    existing->AddSlice(Slice(At(13, 0, 0), At(14, 0, 0)));
    existing->m_state = c.state;
    m_list.Append(existing);
    ImportResult r = Import({Line(Good())});
    EXPECT_EQ(r.failed, *c.message ? 1 : 0) << c.state;
    EXPECT_EQ(existing->SliceCount(), *c.message ? 1u : 2u) << c.state;
    EXPECT_EQ(m_list.Size(), 1u);  // the existing strategy is never dropped
    ExpectEnglishReasons(r, c.code);
    std::vector<std::string> msgs = Messages();
    if (*c.message) {
      ASSERT_EQ(msgs.size(), 1u);
      EXPECT_EQ(msgs[0], std::string(c.message) + " \r\n");
    } else {
      EXPECT_TRUE(msgs.empty());
    }
  }
}

// Line checks are not a transaction: what an accepted field has set on an existing strategy is not
// rolled back when a later field fails. A strategy newly created for a failing line is dropped
// instead.
TEST_F(StrategyFileTest, DirectionOfAFailingLineStaysOnAnExistingStrategy) {
  auto existing = std::make_shared<Strategy>("SH600000", 1);
  m_list.Append(existing);
  // Direction accepted, then the market type fails: the line fails, the direction stays.
  ImportResult r = Import({With(With(With(Good(), 6, "3"), 13, "1"), 14, "9")});
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(existing->m_direction, '1');
  EXPECT_EQ(existing->SliceCount(), 0u);
}

TEST_F(StrategyFileTest, CreditModeKeepsCreditDirections) {
  ImportResult r = Import({With(Good(), 13, "融资买入"), With(With(With(Good(), 0, "2"), 13, "j"), 1, "SZ000001")}, true);
  EXPECT_EQ(r.succeeded, 2);
  EXPECT_EQ(m_list.Find(1)->m_direction, 'i');
  EXPECT_EQ(m_list.Find(2)->m_direction, 'j');
  // Without this the line would meet the slice already imported for strategy 1 and fail as an
  // overlap, proving nothing about the direction.
  m_list.Clear();
  // The credit letter is refused in stock mode, unlike the credit text, which stock mode reads as
  // a plain buy.
  r = Import({With(Good(), 13, "j")}, false);
  EXPECT_EQ(r.failed, 1);
}

TEST_F(StrategyFileTest, SummaryIsLoggedAndShownOnlyWhenLinesFailed) {
  ImportResult r = Import({kHeaderZh});
  EXPECT_EQ(r.succeeded, 0);
  EXPECT_EQ(r.failed, 0);
  EXPECT_TRUE(m_boxes->Texts().empty());
  std::vector<std::string> log = LoggedTexts();
  ASSERT_EQ(log.size(), 1u);
  // The import summary ends directly in CR LF, while the row messages and the export summary have
  // a blank before it.
  EXPECT_EQ(log[0], ",导入策略[成功0条][失败0条]\r\n");

  ClearLogQueue();
  r = Import({kHeaderZh, Line(Good()), With(Good(), 0, "0")});
  // The returned summary starts with a 17-character stamp, which is cut off because it varies; the
  // message box shows the text with the stamp.
  EXPECT_EQ(r.summary.substr(17), ",导入策略[成功1条][失败1条]\r\n");
  // The first import showed no box, so the single one here belongs to the import with the failed
  // line.
  ASSERT_EQ(m_boxes->Texts().size(), 1u);
  EXPECT_EQ(m_boxes->Texts()[0], r.summary);

  SetThreadLanguage(kLangEnglish);
  m_list.Clear();
  r = Import({With(Good(), 0, "0")});
  EXPECT_EQ(r.summary.substr(17), ",import strategy[success 0][failure 1]\r\n");
}

// Each failed line is reported with its number in the file (the header counts) and its reason.
TEST_F(StrategyFileTest, FailedLinesCarryTheirNumberAndReason) {
  ImportResult r = Import({kHeaderZh, Line(Good()), With(Good(), 0, "0"), With(Good(), 1, "XX600000")});
  EXPECT_EQ(r.succeeded, 1);
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_EQ(r.failures[0].line, 3);
  EXPECT_EQ(r.failures[0].reason, LoadText(kTextImportBadStrategyNumber));
  EXPECT_EQ(r.failures[1].line, 4);
  EXPECT_EQ(r.failures[1].reason.rfind("策略号【", 0), 0u) << r.failures[1].reason;
  EXPECT_NE(r.failures[1].reason.find("XX600000格式不对"), std::string::npos) << r.failures[1].reason;
}

// A missing file is reported through opened alone, not as failed lines, so no message box appears.
TEST_F(StrategyFileTest, MissingFileGivesZeroLines) {
  ImportOptions opt;
  ImportResult r = ImportStrategies(m_list, Path("absent.csv"), opt);
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.succeeded + r.failed, 0);
  EXPECT_TRUE(m_boxes->Texts().empty());
}

// A round trip's case: the header a file comes with, the interface language, the header written.
struct HeaderForm {
  const char* what;
  const char* headerIn;
  int lang;
  const char* headerOut;
};

// A canonical file (as the export writes it) for the round trips.
std::vector<std::string> CanonicalLines() {
  // The order matters for the byte comparison: the strategies stand as 12, 3, 7 because the export
  // keeps the list order, and the slices of 12 are adjacent and sorted by start. Field 14 is
  // filled just for price type 3, and the optimize values of mode 0 are whole numbers, since
  // fractions would be cut on import.
  return {
      "12,SH600000,09:30:00,10:00:00,10000,1000,2,0,30,-1.000,0,1.000,10.500,0,,0",
      "12,SH600000,13:00:00,14:00:00,5000,500,12,1,10,10.250,1,-0.500,-1.000,0,,1",
      "3,SH688981,10:00:00,10:30:00,2000,200,3,0,20,-1.000,0,0.000,60.000,1,0,0",
      "7,SZH00700,09:35:00,11:00:00,4000,400,1,2,5,-1.000,0,-2.000,-1.000,0,,0",
  };
}

TEST_F(StrategyFileTest, RoundTripIsByteExactForEachHeaderForm) {
  const HeaderForm cases[] = {
      {"current Chinese header", kHeaderZh, kLangChinese, kHeaderZh},
      {"older Chinese header", kHeaderZhOld, kLangChinese, kHeaderZh},
      {"English header", kHeaderEn, kLangEnglish, kHeaderEn},
  };
  ASSERT_EQ(GbkLength(kHeaderZh), 148u);
  ASSERT_EQ(GbkLength(kHeaderZhOld), 133u);
  ASSERT_EQ(GbkLength(kHeaderEn), 134u);
  for (const HeaderForm& c : cases) {
    ASSERT_NO_FATAL_FAILURE(ImportEvery(c.headerIn, c.lang, CanonicalLines(), c.what));
    ExportResult e = ExportStrategies(m_list, Path("out.csv"), {});
    ASSERT_TRUE(e.written) << c.what << e.error;
    EXPECT_EQ(e.succeeded, 3);
    ASSERT_NO_FATAL_FAILURE(ExpectWritten(c.headerOut, CanonicalLines(), c.what));
  }
}

// The header forms with the child-order columns, as the export writes them.
const char* kHeaderZhSettings =
    "策略号,策略名称,开始时间,结束时间,片内总量,每笔数量,价格类型,撤单类型,撤单时间(秒),报单价格,优化方式,报价优化,"
    "限价价格,买/卖,市价类型,一分钟阳线判断,参与率上限(%),时间随机(%),数量随机(%)";
const char* kHeaderEnSettings =
    "no.,name,start time,end time,total,single,price type,cancel internal(s),list price,optimized mode,optimize,"
    "limit price,B/S,market mode,participation cap(%),time variation(%),size variation(%)";

// The canonical file with settings on strategies 12 and 7; strategy 3 uses none.
std::vector<std::string> CanonicalLinesWithSettings() {
  return {
      "12,SH600000,09:30:00,10:00:00,10000,1000,2,0,30,-1.000,0,1.000,10.500,0,,0,20,0,50",
      "12,SH600000,13:00:00,14:00:00,5000,500,12,1,10,10.250,1,-0.500,-1.000,0,,1,20,0,50",
      "3,SH688981,10:00:00,10:30:00,2000,200,3,0,20,-1.000,0,0.000,60.000,1,0,0,,,",
      "7,SZH00700,09:35:00,11:00:00,4000,400,1,2,5,-1.000,0,-2.000,-1.000,0,,0,0,50,0",
  };
}

TEST_F(StrategyFileTest, RoundTripWithChildOrderSettingsInBothLanguages) {
  const HeaderForm cases[] = {
      {"Chinese header with the settings' columns", kHeaderZhSettings, kLangChinese, kHeaderZhSettings},
      {"English header with the settings' columns", kHeaderEnSettings, kLangEnglish, kHeaderEnSettings},
      // A trader adds three cells to rows of a file with the old header.
      {"settings under the current Chinese header", kHeaderZh, kLangChinese, kHeaderZhSettings},
      {"settings under the English header", kHeaderEn, kLangEnglish, kHeaderEnSettings},
  };
  for (const HeaderForm& c : cases) {
    ASSERT_NO_FATAL_FAILURE(ImportEvery(c.headerIn, c.lang, CanonicalLinesWithSettings(), c.what));
    EXPECT_EQ(m_list.Find(12)->ChildOrders(), (ChildOrderSettings{20, 0, 50})) << c.what;
    EXPECT_EQ(m_list.Find(3)->ChildOrders(), ChildOrderSettings{}) << c.what;
    EXPECT_EQ(m_list.Find(7)->ChildOrders(), (ChildOrderSettings{0, 50, 0})) << c.what;

    ASSERT_TRUE(ExportStrategies(m_list, Path("out.csv"), {}).written) << c.what;
    ASSERT_NO_FATAL_FAILURE(ExpectWritten(c.headerOut, CanonicalLinesWithSettings(), c.what));
  }
}

// A file whose trailing cells are all empty (a spreadsheet pads every row) holds no settings: it is
// written back without the columns.
TEST_F(StrategyFileTest, EmptyTrailingCellsWriteTheFileWithoutTheColumns) {
  std::vector<std::string> in = {kHeaderZhSettings};
  for (const std::string& l : CanonicalLines()) in.push_back(l + ",,,");
  ImportResult r = Import(in);
  ASSERT_EQ(r.succeeded, 4);
  ASSERT_TRUE(ExportStrategies(m_list, Path("out.csv"), {}).written);
  std::string expected = std::string(kHeaderZh) + "\r\n";
  for (const std::string& l : CanonicalLines()) expected += l + "\r\n";
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Path("out.csv"), &bytes));
  EXPECT_EQ(bytes, Utf8ToGbk(expected));
}

TEST_F(StrategyFileTest, ChildOrderSettingFields) {
  // Source: the settings' ranges (cap 0..100, variations 0..50, whole percent; empty: left as it is).
  const char* kCapRefusal = ",策略号【1】参与率上限须为0到100的整数，请修改后添加！";
  const char* kTimeRefusal = ",策略号【1】时间随机幅度须为0到50的整数，请修改后添加！";
  const char* kSizeRefusal = ",策略号【1】数量随机幅度须为0到50的整数，请修改后添加！";
  struct Case {
    const char* what;
    std::vector<std::string> trailing;  // fields 16.. of the line
    const char* message;                // empty: the line is accepted
    ChildOrderSettings expected;        // the strategy's settings after an accepted line
  } cases[] = {
      {"no trailing fields", {}, "", {}},
      {"all three set", {"20", "10", "5"}, "", {20, 10, 5}},
      {"only the cap", {"15"}, "", {15, 0, 0}},
      {"empty cells", {"", "", ""}, "", {}},
      {"zeros", {"0", "0", "0"}, "", {}},
      {"upper edges", {"100", "50", "50"}, "", {100, 50, 50}},
      {"blanks around a value", {" 30 ", "", ""}, "", {30, 0, 0}},
      {"cap above 100", {"101", "0", "0"}, kCapRefusal, {}},
      {"negative cap", {"-1"}, kCapRefusal, {}},
      {"fraction of a percent", {"12.5"}, kCapRefusal, {}},
      {"cap not a number", {"x"}, kCapRefusal, {}},
      {"time variation above 50", {"0", "51", "0"}, kTimeRefusal, {}},
      {"size variation above 50", {"0", "0", "51"}, kSizeRefusal, {}},
      {"size variation not a number", {"", "", "1e1"}, kSizeRefusal, {}},
  };
  for (const Case& c : cases) {
    m_list.Clear();
    ClearLogQueue();
    std::vector<std::string> f = Good();
    f.insert(f.end(), c.trailing.begin(), c.trailing.end());
    ImportResult r = Import({kHeaderZh, Line(f)});
    const bool accept = std::string(c.message).empty();
    EXPECT_EQ(r.succeeded, accept ? 1 : 0) << c.what;
    ExpectEnglishReasons(r, c.what);
    if (accept) {
      ASSERT_NE(m_list.Find(1), nullptr) << c.what;
      EXPECT_EQ(m_list.Find(1)->ChildOrders(), c.expected) << c.what;
      EXPECT_TRUE(Messages().empty()) << c.what;
    } else {
      EXPECT_EQ(m_list.Find(1), nullptr) << c.what;
      EXPECT_EQ(Messages(), std::vector<std::string>{std::string(c.message) + " \r\n"}) << c.what;
    }
  }
}

// A line with a value sets that setting of its strategy; an empty cell or a line without the
// fields leaves it; a refused line changes nothing.
TEST_F(StrategyFileTest, LaterLinesChangeOnlyTheSettingsTheyGive) {
  std::vector<std::string> first = Good(), second = Good();
  second[2] = "10:00:00";
  second[3] = "10:30:00";
  std::vector<std::string> third = Good();
  third[2] = "10:30:00";
  third[3] = "11:00:00";
  std::vector<std::string> refused = Good();
  refused[2] = "13:00:00";
  refused[3] = "13:30:00";
  first.insert(first.end(), {"20", "10", "5"});
  second.insert(second.end(), {"", "30", ""});
  refused.insert(refused.end(), {"40", "99", ""});
  ImportResult r = Import({kHeaderZh, Line(first), Line(second), Line(third), Line(refused)});
  EXPECT_EQ(r.succeeded, 3);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(m_list.Find(1)->ChildOrders(), (ChildOrderSettings{20, 30, 5}));
}

// A header is passed over by its length; a strategy line of the same length is data and is read
// (a long limit price makes one, and its export must come back on the next import).
TEST_F(StrategyFileTest, StrategyLineOfAHeaderLengthIsImported) {
  ASSERT_EQ(GbkLength(kHeaderZhSettings), 186u);
  ASSERT_EQ(GbkLength(kHeaderEnSettings), 191u);
  for (size_t length : {133u, 134u, 148u, 186u, 191u}) {
    m_list.Clear();
    const std::string line = With(Good(), 12, std::string(length - Line(Good()).size(), '1') + "10.500");
    ASSERT_EQ(GbkLength(line), length);
    ImportResult r = Import({kHeaderZh, line, kHeaderEn, kHeaderZhOld, kHeaderZhSettings, kHeaderEnSettings});
    EXPECT_EQ(r.succeeded, 1) << length;
    EXPECT_EQ(r.failed, 0) << length;
  }
}

TEST_F(StrategyFileTest, LfOnlyFilesImportToo) {
  // Built by hand because WriteGbk would end the lines with CR LF.
  std::string text = std::string(kHeaderZh) + "\n" + Line(Good()) + "\n";
  ASSERT_TRUE(AtomicWriteFile(Path("lf.csv"), Utf8ToGbk(text)));
  ImportResult r = ImportStrategies(m_list, Path("lf.csv"), {});
  EXPECT_EQ(r.succeeded, 1);
  EXPECT_EQ(r.failed, 0);
}

// Of the two strategies numbered 4 the first in list order is written and the second counts as
// failed, as does number 0. The written line shows SH600000, the code of the first.
TEST_F(StrategyFileTest, ExportLeavesOutDuplicateAndInvalidNumbers) {
  auto a = std::make_shared<Strategy>("SH600000", 4);
  auto b = std::make_shared<Strategy>("SZ000001", 4);
  auto c = std::make_shared<Strategy>("SZ000002", 0);
  TimeSlice t = Slice(At(9, 30, 0), At(10, 0, 0));
  // Written as -1, a price type the import refuses, so this line would not survive a round trip.
  t.priceTypeName = "自定义";  // unknown name: code -1
  t.direction = '0';
  a->AddSlice(t);
  b->AddSlice(t);
  m_list.Assign({a, b, c});
  ExportResult e = ExportStrategies(m_list, Path("dup.csv"), {});
  ASSERT_TRUE(e.written);
  EXPECT_EQ(e.succeeded, 1);
  EXPECT_EQ(e.failed, 2);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Path("dup.csv"), &bytes));
  EXPECT_EQ(GbkToUtf8(bytes), std::string(kHeaderZh) +
                                  "\r\n4,SH600000,09:30:00,10:00:00,1000,0,-1,0,0,0.000,0,0.000,0.000,0,,0\r\n");
  std::vector<std::string> log = LoggedTexts();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), ",导出策略[成功1条][失败2条] \r\n");
}

TEST_F(StrategyFileTest, DefaultFileWithFailedLinesIsKeptOnceAsBak) {
  std::string path = WriteGbk("strategy.csv", {kHeaderZh, Line(Good()), With(Good(), 0, "0")});
  std::string original;
  ASSERT_TRUE(ReadWholeFile(path, &original));
  // Links the two calls: the import records in it that lines failed, and the export given the same
  // object then makes the copy before it overwrites the file.
  StrategyFileState state;
  ImportOptions opt;
  opt.fileState = &state;
  ImportResult r = ImportStrategies(m_list, path, opt);
  EXPECT_EQ(r.failed, 1);
  ExportOptions eo;
  eo.fileState = &state;
  ASSERT_TRUE(ExportStrategies(m_list, path, eo).written);
  std::string bak;
  ASSERT_TRUE(ReadWholeFile(path + ".bak", &bak));
  EXPECT_EQ(bak, original);
  // The copy is made once: a second save leaves the .bak as it is.
  m_list.Clear();
  // The list is empty now, so this save differs from the first. Copying again would put the
  // already reduced file into the .bak and lose the failed line for good.
  ASSERT_TRUE(ExportStrategies(m_list, path, eo).written);
  ASSERT_TRUE(ReadWholeFile(path + ".bak", &bak));
  EXPECT_EQ(bak, original);
  // A file without failed lines gets no copy.
  std::string other = WriteGbk("other.csv", {kHeaderZh, Line(Good())});
  // A fresh state, so the missing copy follows from this import and not from the copy already made
  // with the first state.
  StrategyFileState clean;
  opt.fileState = &clean;
  m_list.Clear();
  ImportStrategies(m_list, other, opt);
  eo.fileState = &clean;
  ASSERT_TRUE(ExportStrategies(m_list, other, eo).written);
  EXPECT_FALSE(FileExists(other + ".bak"));
}

TEST_F(StrategyFileTest, UnreadableDefaultFileIsNeverOverwritten) {
  // A directory in place of the file: it exists but cannot be read as a file.
  std::string path = Path("strategy.csv");
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  StrategyFileState state;
  ImportOptions opt;
  opt.fileState = &state;
  ImportResult r = ImportStrategies(m_list, path, opt);
  EXPECT_FALSE(r.opened);
  // Tells this case from a missing file, since opened is false for both.
  EXPECT_TRUE(state.unreadable);
  ExportOptions eo;
  eo.fileState = &state;
  // Drops what the import logged, so the count of one below covers the export alone.
  ClearLogQueue();
  ExportResult e = ExportStrategies(m_list, path, eo);
  EXPECT_FALSE(e.written);
  EXPECT_TRUE(DirectoryExists(path));
  std::vector<std::string> log = LoggedTexts();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], ",策略文件" + path + "无法读取，本次运行不覆盖！ \r\n");
  // Another file may still be written.
  EXPECT_TRUE(ExportStrategies(m_list, Path("elsewhere.csv"), eo).written);
}

}  // namespace
}  // namespace twap::testing

/*
 * Puts a refusal reason into English by running a fixed table of phrase pairs over the text, one
 * pair after another, and leaving what lies between the phrases as it was. The table's order is
 * part of the logic, because each pair works on the text the earlier pairs left behind.
 */
#include "strategy/import_reasons.h"

#include "platform/string_table.h"

namespace twap {

namespace {

// A pair must not have an empty Chinese text: it would match at every position in ImportReasonText
// and keep growing the result.
struct Phrase {
  const char* chinese;
  const char* english;
};

// Longer phrases first where one holds another.
const Phrase kPhrases[] = {
    {"策略号【", "Strategy ["},
    {"】", "]: "},
    {"格式不对，例如SH600000、BJ430090、SZ000001或者SZH00001！",
     " is not a code such as SH600000, BJ430090, SZ000001 or SZH00001"},
    {"格式不对，例如SH600000、SZ000001或者SZH00001！", " is not a code such as SH600000, SZ000001 or SZH00001"},
    {"正在运行忽略导入！", "is running: the line is ignored"},
    {"与已有策略的证券代码不一致，请修改后添加！", " differs from the code of the listed strategy of this number"},
    {"格式不对，开始时间格式HH:mm:ss！", " is not of the form HH:mm:ss"},
    {"格式不对，结束时间格式HH:mm:ss！", " is not of the form HH:mm:ss"},
    {"开始时间", "start time "},
    {"结束时间", "end time "},
    {"时间与其他时间片有重叠，请修改后添加！", "the time overlaps another slice"},
    {"不可设置为午市休市时间段，请修改后添加！", "a slice may not lie in the noon break"},
    {"科创板不能小于200股，请修改后添加！", "a STAR order may not be below 200 shares"},
    {"每笔数量不能大于片内总量，请修改后添加！", "the volume per order may not exceed the slice's total"},
    {"深港通目前只支持买一价、卖一价和最新价，请修改后添加！",
     "connect securities take only the bid 1, ask 1 or last price"},
    {"时间片中的价格类型设置非法数据，请修改后添加！", "the slice's price type is not valid"},
    {"市价类型默认为最优五档成交剩余转撤销！", "the market order type defaults to best five, rest cancelled"},
    {"时间片中的撤单类型设置非法数据，请修改后添加！", "the slice's cancel mode is not valid"},
    {"价格类型为限价时报单价格不能为空，请修改后添加！", "a limit price slice needs its order price"},
    {"时间片中的优化方式类型设置非法数据，请修改后添加！", "the slice's optimisation mode is not valid"},
    {"市价单保护限价不能为空，请修改后添加！", "a market order here needs its protective limit price"},
    {"时间片中的买卖方向设置非法数据，请修改后添加！", "the slice's direction is not valid"},
    {"时间片中的买卖方向不一致！", "the slice's direction differs from the strategy's"},
    {"市价类型设置有误！", "the market order type is not valid"},
    {"参与率上限须为0到100的整数，请修改后添加！", "the participation cap must be a whole number from 0 to 100"},
    {"时间随机幅度须为0到50的整数，请修改后添加！", "the time variation must be a whole number from 0 to 50"},
    {"数量随机幅度须为0到50的整数，请修改后添加！", "the size variation must be a whole number from 0 to 50"},
};

}  // namespace

// For example, "策略号【7】正在运行忽略导入！" becomes "Strategy [7]: is running: the line is ignored". A phrase
// missing from the table stays in Chinese inside the English text.
std::string ImportReasonText(const std::string& reason, int lang) {
  if (lang != kLangEnglish) return reason;
  std::string text = reason;
  // The order matters for "格式不对，开始时间格式HH:mm:ss！", which holds "开始时间": if the short pair ran first,
  // the long one would no longer match.
  for (const Phrase& p : kPhrases) {
    const std::string from = p.chinese;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), p.english);
      // The search goes on behind the inserted English, so a replacement is not searched again for
      // the same phrase.
      at += std::string(p.english).size();
    }
  }
  return text;
}

}  // namespace twap

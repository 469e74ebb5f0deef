// The FIX mapping of the broker interfaces: every method's call, with every meaningful member of
// its record set to an awkward value, goes through its FIX message's wire text and comes back
// identical; malformed messages are refused with a line naming the message type, tag and value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fix_adapter/broker_call_codec.h"
#include "fix_adapter/broker_call_codec_fields.h"
#include "fix_wire/fix_message_parse.h"

namespace twap::fix {
namespace {

using codec::MemberField;
using codec::ValueKind;

// ---------------------------------------------------------------------------------------------
// The bytes of each record the mapping may leave out: its m_reservedNNN members, and nothing else.
// ---------------------------------------------------------------------------------------------

struct ByteRange {
  size_t offset;
  size_t size;
};
// Gives a member's place as offset and size without needing an object. It serves both the reserved
// lists and kQuoteBook below, so its #undef has to stay after the latter.
#define R(T, m) ByteRange{offsetof(T, m), sizeof(T::m)}
// Answer for a record type with no list of its own: nothing is reserved. A new record type
// therefore compiles without a line here, and a byte of it that the mapping leaves out then fails
// EveryByteOfTheRecordIsMappedOrReserved. The specialisations below must stay ahead of
// ReservedOfMethod, because a template may not be specialised after its first use.
template <class T>
std::vector<ByteRange> ReservedOf() {
  return {};
}
// Variadic because the R(...) entries are separated by commas, which the preprocessor takes as
// separate arguments; __VA_ARGS__ puts them back together as one initializer list.
#define TWAP_RESERVED(T, ...)                  \
  template <>                                  \
  std::vector<ByteRange> ReservedOf<T>() {     \
    return {__VA_ARGS__};                      \
  }
// Each list has to match its struct exactly. A reserved member left out is reported as "not
// mapped", and one that the member table also covers as "mapped twice". Padding inserted by the
// compiler would show up as "not mapped" too, so these records must account for all their bytes
// with named members.
TWAP_RESERVED(LoginRecord, R(LoginRecord, m_reserved22), R(LoginRecord, m_reserved391), R(LoginRecord, m_reserved429), R(LoginRecord, m_reserved599))
TWAP_RESERVED(LoginResponse, R(LoginResponse, m_reserved0), R(LoginResponse, m_reserved32), R(LoginResponse, m_reserved48), R(LoginResponse, m_reserved131))
TWAP_RESERVED(OrderEntryRecord, R(OrderEntryRecord, m_reserved17), R(OrderEntryRecord, m_reserved76), R(OrderEntryRecord, m_reserved95), R(OrderEntryRecord, m_reserved101), R(OrderEntryRecord, m_reserved133))
TWAP_RESERVED(CancelRecord, R(CancelRecord, m_reserved1), R(CancelRecord, m_reserved38), R(CancelRecord, m_reserved44))
TWAP_RESERVED(OrderRecord, R(OrderRecord, m_reserved17), R(OrderRecord, m_reserved79), R(OrderRecord, m_reserved92), R(OrderRecord, m_reserved160), R(OrderRecord, m_reserved284), R(OrderRecord, m_reserved338), R(OrderRecord, m_reserved388), R(OrderRecord, m_reserved424), R(OrderRecord, m_reserved532))
TWAP_RESERVED(TradeRecord, R(TradeRecord, m_reserved25), R(TradeRecord, m_reserved129), R(TradeRecord, m_reserved160), R(TradeRecord, m_reserved174), R(TradeRecord, m_reserved200))
TWAP_RESERVED(QuoteSnapshot, R(QuoteSnapshot, m_reserved41), R(QuoteSnapshot, m_reserved224), R(QuoteSnapshot, m_reserved256), R(QuoteSnapshot, m_reserved417), R(QuoteSnapshot, m_reserved432), R(QuoteSnapshot, m_reserved441), R(QuoteSnapshot, m_reserved448))
TWAP_RESERVED(SecurityRecord, R(SecurityRecord, m_reserved0), R(SecurityRecord, m_reserved203), R(SecurityRecord, m_reserved237), R(SecurityRecord, m_reserved252), R(SecurityRecord, m_reserved264), R(SecurityRecord, m_reserved284), R(SecurityRecord, m_reserved328))
TWAP_RESERVED(PositionRecord, R(PositionRecord, m_reserved1), R(PositionRecord, m_reserved166), R(PositionRecord, m_reserved200), R(PositionRecord, m_reserved228), R(PositionRecord, m_reserved252), R(PositionRecord, m_reserved272), R(PositionRecord, m_reserved288), R(PositionRecord, m_reserved328))
TWAP_RESERVED(FundRecord, R(FundRecord, m_reserved33), R(FundRecord, m_reserved64), R(FundRecord, m_reserved104), R(FundRecord, m_reserved120), R(FundRecord, m_reserved136), R(FundRecord, m_reserved193))
TWAP_RESERVED(CreditFundRecord, R(CreditFundRecord, m_reserved33), R(CreditFundRecord, m_reserved64), R(CreditFundRecord, m_reserved104), R(CreditFundRecord, m_reserved120), R(CreditFundRecord, m_reserved136), R(CreditFundRecord, m_reserved193), R(CreditFundRecord, m_reserved232))
TWAP_RESERVED(CreditInfoRecord, R(CreditInfoRecord, m_reserved0), R(CreditInfoRecord, m_reserved40))
TWAP_RESERVED(ShareholderAccount, R(ShareholderAccount, m_reserved30))
TWAP_RESERVED(CommissionRate, R(CommissionRate, m_reserved16), R(CommissionRate, m_reserved49), R(CommissionRate, m_reserved72))
TWAP_RESERVED(ExchangeFeeRate, R(ExchangeFeeRate, m_reserved0), R(ExchangeFeeRate, m_reserved17), R(ExchangeFeeRate, m_reserved40))
TWAP_RESERVED(RepoInTransitRow, R(RepoInTransitRow, m_reserved0), R(RepoInTransitRow, m_reserved63), R(RepoInTransitRow, m_reserved216), R(RepoInTransitRow, m_reserved256))
TWAP_RESERVED(EligibleSecurityRow, R(EligibleSecurityRow, m_reserved32))
TWAP_RESERVED(QueryFundsRequest, R(QueryFundsRequest, m_reserved21))
TWAP_RESERVED(QueryPositionsRequest, R(QueryPositionsRequest, m_reserved0), R(QueryPositionsRequest, m_reserved17))
TWAP_RESERVED(QueryShareholderAccountsRequest, R(QueryShareholderAccountsRequest, m_reserved16))
TWAP_RESERVED(QueryCommissionRatesRequest, R(QueryCommissionRatesRequest, m_reserved16))
TWAP_RESERVED(QueryOrdersRequest, R(QueryOrdersRequest, m_reserved0), R(QueryOrdersRequest, m_reserved17), R(QueryOrdersRequest, m_reserved152))
TWAP_RESERVED(QueryTradesRequest, R(QueryTradesRequest, m_reserved0), R(QueryTradesRequest, m_reserved17))
TWAP_RESERVED(QueryRepoInTransitRequest, R(QueryRepoInTransitRequest, m_reserved16))
TWAP_RESERVED(QueryNewShareQuotaRequest, R(QueryNewShareQuotaRequest, m_reserved16))
TWAP_RESERVED(MaxOrderVolumeRecord, R(MaxOrderVolumeRecord, m_reserved32), R(MaxOrderVolumeRecord, m_reserved79), R(MaxOrderVolumeRecord, m_reserved89), R(MaxOrderVolumeRecord, m_reserved96), R(MaxOrderVolumeRecord, m_reserved118))
TWAP_RESERVED(InputTransferFundField, R(InputTransferFundField, m_reserved33), R(InputTransferFundField, m_reserved41), R(InputTransferFundField, m_reserved139), R(InputTransferFundField, m_reserved172))
TWAP_RESERVED(TransferReport, R(TransferReport, m_reserved33), R(TransferReport, m_reserved41))
TWAP_RESERVED(InquiryFundRequest, R(InquiryFundRequest, m_reserved0), R(InquiryFundRequest, m_reserved44))
TWAP_RESERVED(BankAccountFundRecord, R(BankAccountFundRecord, m_reserved0))
TWAP_RESERVED(VasLoginRecord, R(VasLoginRecord, m_reserved20), R(VasLoginRecord, m_reserved62), R(VasLoginRecord, m_reserved545))
TWAP_RESERVED(VasLoginResponse, R(VasLoginResponse, m_reserved20))
TWAP_RESERVED(VasLogoutRecord, R(VasLogoutRecord, m_reserved20))
TWAP_RESERVED(LastLoginQuery, R(LastLoginQuery, m_reserved15), R(LastLoginQuery, m_reserved53))
TWAP_RESERVED(LastLoginRecord, R(LastLoginRecord, m_reserved20), R(LastLoginRecord, m_reserved200))

#undef TWAP_RESERVED

std::vector<ByteRange> ReservedOfMethod(BrokerMethod method) {
  // The cases are generated from the broker's own method list, so a method added there gets its
  // case here without an edit.
  switch (method) {
#define TWAP_RESERVED_OF_METHOD(name, shape, record) \
  case BrokerMethod::k##name:                        \
    return ReservedOf<record>();
// Entries of the listed kinds come as (Name, WireName, Record). This adapter drops the first, uses
// the wire name as the method's name and leaves the shape empty, since the case above ignores it.
#define TWAP_RESERVED_OF_LISTED(Name, WireName, Record) TWAP_RESERVED_OF_METHOD(WireName, , Record)
    // The list macro takes five macros, one for each kind of entry. The first kind already has the
    // (name, shape, record) form; the other four share the adapter.
    TWAP_BROKER_METHODS(TWAP_RESERVED_OF_METHOD, TWAP_RESERVED_OF_LISTED, TWAP_RESERVED_OF_LISTED,
                        TWAP_RESERVED_OF_LISTED, TWAP_RESERVED_OF_LISTED)
#undef TWAP_RESERVED_OF_LISTED
#undef TWAP_RESERVED_OF_METHOD
    default:
      // A value without a generated case gets the same answer as a record without reserved
      // members.
      return {};
  }
}

// The snapshot's book and day prices travel as MDEntries, outside its member table.
const std::vector<ByteRange> kQuoteBook = {
    R(QuoteSnapshot, m_openPrice),  R(QuoteSnapshot, m_lastPrice),  R(QuoteSnapshot, m_volume),
    R(QuoteSnapshot, m_bidPrice1),  R(QuoteSnapshot, m_askPrice1),  R(QuoteSnapshot, m_bidVolume1),
    R(QuoteSnapshot, m_askVolume1), R(QuoteSnapshot, m_bidPrice2),  R(QuoteSnapshot, m_bidVolume2),
    R(QuoteSnapshot, m_askPrice2),  R(QuoteSnapshot, m_askVolume2), R(QuoteSnapshot, m_bidPrice3),
    R(QuoteSnapshot, m_bidVolume3), R(QuoteSnapshot, m_askPrice3),  R(QuoteSnapshot, m_askVolume3),
    R(QuoteSnapshot, m_bidPrice4),  R(QuoteSnapshot, m_bidVolume4), R(QuoteSnapshot, m_askPrice4),
    R(QuoteSnapshot, m_askVolume4), R(QuoteSnapshot, m_bidPrice5),  R(QuoteSnapshot, m_bidVolume5),
    R(QuoteSnapshot, m_askPrice5),  R(QuoteSnapshot, m_askVolume5), R(QuoteSnapshot, m_closePrice),
};
#undef R

// ---------------------------------------------------------------------------------------------
// Awkward values
// ---------------------------------------------------------------------------------------------

// `bytes` bytes: an ASCII letter, then GBK Chinese (中文测试) as far as it fits, then ASCII.
std::string GbkFilling(size_t bytes, int seed) {
  static const char kChinese[] = "\xd6\xd0\xce\xc4\xb2\xe2\xca\xd4";
  // The single leading byte puts the two-byte characters at odd offsets, and the seed varies it,
  // so neighbouring text members differ from their first byte.
  std::string text(1, static_cast<char>('A' + seed % 26));
  // i steps through the four characters two bytes at a time and wraps at 8. For 6 bytes: one
  // letter, two characters (5 bytes), then a 'z' to fill up; for 5 bytes no 'z' is needed. No
  // character is ever split.
  for (size_t i = 0; text.size() + 2 <= bytes; i = (i + 2) % 8) text.append(kChinese + i, 2);
  while (text.size() < bytes) text.push_back('z');
  // Matters for a length of zero, where the leading letter alone is already too long and the
  // result must be empty.
  text.resize(bytes);
  return text;
}

// Values that break a careless conversion to text: 0.1 + 0.2 needs 17 significant digits, two
// entries are the largest finite double and the smallest denormal, and -0.0 equals 0.0 in a
// comparison yet differs in its bytes, which is what the tests compare.
const double kAwkwardDoubles[] = {10.01, 0.1 + 0.2, -1234567.891, 1e-7, 123456789012345.67,
                                  1.7976931348623157e308, 4.9406564584124654e-324, -0.0, 99.99};
// For members marked nonNegative, whose negative values the decoder refuses. The fractions check
// that a volume held as a double is not rounded to a whole number on the way.
const double kAwkwardVolumes[] = {0.1 + 0.2, 1e15 + 0.5, 7.0, 123456789.25};

// Writes one awkward value into the record at the member's offset. The index selects the value, so
// the same index and kind give the same bytes on each run. Numbers go in by memcpy because the
// buffer is plain chars with no promise of alignment.
void SetAwkward(const MemberField& field, int index, char* record) {
  char* at = record + field.offset;
  switch (field.kind) {
    case ValueKind::kText: {
      // One byte shorter than the member: the last byte keeps the zero that SampleCall filled in
      // and ends the text. A text that used the full width would be cut on the way and not come
      // back identical.
      const std::string text = GbkFilling(field.size - 1, index);
      std::memcpy(at, text.data(), text.size());
      break;
    }
    // The string has 25 characters, so index % 25 stays clear of its closing NUL. Indexes 3, 10,
    // 17 and so on give a byte outside ASCII instead, which a single-character member must carry
    // as well.
    case ValueKind::kChar:
      *at = index % 7 == 3 ? '\xb0' : "ZYX#*ijy0123456789qrstuvw"[index % 25];
      break;
    // Unlike kChar, an exchange travels as one of a fixed set of names, and the decoder refuses
    // others such as XNYS, so the sample stays within these four codes.
    case ValueKind::kExchange:
      *at = "1249"[index % 4];
      break;
    case ValueKind::kInt32: {
      // Nonnegative members count down from the maximum and odd indexes count up from the minimum.
      // Even indexes give -(index * 1000003 + 1), for example -2000007 for index 2; this is worked
      // out in unsigned arithmetic because a large seed would overflow an int.
      const int32_t value = field.nonNegative ? std::numeric_limits<int32_t>::max() - index
                                              : (index % 2 ? std::numeric_limits<int32_t>::min() + index
                                                           : static_cast<int32_t>(0u - (static_cast<uint32_t>(index) * 1000003u + 1u)));
      std::memcpy(at, &value, sizeof value);
      break;
    }
    case ValueKind::kInt64: {
      // Even indexes start at 2^53 + 1. Adding an even index keeps the value odd, and an odd
      // number of this size has no exact double, so a mapping that passed through a double would
      // change it. Odd indexes stay close to the top of the range.
      const int64_t value = index % 2 ? std::numeric_limits<int64_t>::max() - index : 9007199254740993LL + index;
      std::memcpy(at, &value, sizeof value);
      break;
    }
    case ValueKind::kDouble: {
      // The two tables have different lengths, so each index is reduced by its own table's size.
      const double value = field.nonNegative ? kAwkwardVolumes[index % std::size(kAwkwardVolumes)]
                                             : kAwkwardDoubles[index % std::size(kAwkwardDoubles)];
      std::memcpy(at, &value, sizeof value);
      break;
    }
    case ValueKind::kBytes:
      // 37 is odd, so 256 bytes in a row take each byte value once, the zero byte and the SOH
      // separator among them. Such bytes could not stand in a FIX value directly, which is why
      // these members travel as hex.
      for (size_t i = 0; i < field.size; ++i) at[i] = static_cast<char>((index + i * 37) & 0xff);
      break;
  }
}

// Fills what SetAwkward cannot reach, because the member table leaves out the book and the day
// prices. Each level gets its own prices and volumes, so swapped levels or sides show up. The
// volumes again lie beyond what a double holds exactly: level 2 bids 9007199254740995.
void SetAwkwardBook(QuoteSnapshot& quote) {
  for (int level = 1; level <= 5; ++level) {
    SetBid(quote, level, 10.01 - 0.01 * level, 9007199254740993LL + level);
    SetAsk(quote, level, 10.02 + 0.1 * level + 0.2, std::numeric_limits<int64_t>::max() - level);
  }
  quote.m_lastPrice = 0.1 + 0.2;
  quote.m_openPrice = 1e-7;
  quote.m_closePrice = -1234567.891;
  quote.m_volume = 1e15 + 0.5;
}

// Picks an API kind on which the method can occur. Market data and value-added methods have one
// kind each; the remaining ones alternate between the two traders by the parity of n, so both
// kinds get exercised across the methods.
BrokerApiKind ApiFor(BrokerMethod method, int n) {
  switch (method) {
    case BrokerMethod::kSubscribeMarketData:
    case BrokerMethod::kUnsubscribeMarketData:
    case BrokerMethod::kOnDepthMarketData:
      return BrokerApiKind::kMarketData;
    case BrokerMethod::kVasUserLogin:
    case BrokerMethod::kQueryLastLogin:
    case BrokerMethod::kOnRspVasUserLogin:
    case BrokerMethod::kOnRspVasUserLogout:
    case BrokerMethod::kOnRspQueryLastLogin:
      return BrokerApiKind::kValueAdded;
    // Held at one kind instead of alternating: the decoder judges a funds report by its API kind
    // as well, and refuses it on a market data channel at tag 20030.
    case BrokerMethod::kOnRspQueryFunds:
      return BrokerApiKind::kStockTrader;
    default:
      return n % 2 ? BrokerApiKind::kCreditTrader : BrokerApiKind::kStockTrader;
  }
}

// A call of `method` with every value it carries set, distinct and awkward (`n` varies them).
BrokerCall SampleCall(BrokerMethod method, int n) {
  BrokerCall call;
  call.method = method;
  call.api = ApiFor(method, n);
  call.channel = 70000 + n;
  // Below, only the members that the method's shape carries are set. The others keep their
  // defaults, because ExpectSameCall compares them all and a value that does not travel would come
  // back as the default.
  const CallShape shape = ShapeOf(method);
  // Odd n gives 2147483000 + n, so 3 gives 2147483003. From 649 on the sum passes the int maximum
  // of 2147483647 and comes out as -2147483647. Even n gives -n, so both signs are covered.
  if (shape == CallShape::kRequest || shape == CallShape::kResponse || shape == CallShape::kError ||
      shape == CallShape::kFence) {
    // Near the top of the range; a large seed wraps round to the negative numbers (computed
    // unsigned, so the wrap is defined).
    call.requestId = n % 2 ? static_cast<int>(2147483000u + static_cast<unsigned>(n)) : -n;
  }
  if (shape == CallShape::kResponse || shape == CallShape::kError) call.isLast = n % 2 == 0;
  if (shape == CallShape::kResponse || shape == CallShape::kError || shape == CallShape::kErrorReport) {
    // The flag and the error record go together: the record's bytes are compared whole, so it may
    // be filled only where the shape carries it. Its text leaves the last byte as NUL.
    call.hasInfo = true;
    call.info.m_errorId = -90000 - n;
    const std::string text = GbkFilling(sizeof call.info.m_errorMsg - 1, n);
    std::memcpy(call.info.m_errorMsg, text.data(), text.size());
  }
  // These two methods are the ones given a reason here, although their shapes differ, so the test
  // is on the method and not on the shape.
  if (method == BrokerMethod::kOpenChannel || method == BrokerMethod::kOnFrontDisconnected) call.reason = 0x1001 + n;
  if (shape == CallShape::kSubscription) {
    // The last code is two GBK characters, so the list is checked with bytes outside ASCII as well
    // as with digits.
    call.codes = {"600000", "000001", "688981", "\xd6\xd0\xce\xc4"};
    call.exchange = kExchangeShenzhen;
  }
  const size_t size = RecordSizeOf(method);
  if (size > 0) {
    // Zeroing first is what makes the byte comparison possible: reserved bytes do not travel and
    // come back as zero, and the texts need their final NUL.
    call.record.assign(size, '\0');
    int index = n;
    // The index starts at n and goes up with each member, so neighbours of the same kind get
    // different values and two members swapped in the mapping are noticed.
    for (const MemberField& field : codec::LayoutOf(method)) SetAwkward(field, index++, call.record.data());
    if (method == BrokerMethod::kOnDepthMarketData) {
      // The book is filled in a copy of the record, which includes the members set just above. It
      // has to be written back afterwards, or the book would be lost.
      QuoteSnapshot quote = RecordOf<QuoteSnapshot>(call);
      SetAwkwardBook(quote);
      SetRecord(call, &quote);
    }
  }
  return call;
}
// Seeds by the method's place in the enum, which is enough for round trips. The wire record below
// seeds by name instead, as its bytes must survive a reordering of the enum.
BrokerCall SampleCall(BrokerMethod method) { return SampleCall(method, static_cast<int>(method)); }

// ---------------------------------------------------------------------------------------------

// Encodes, writes the wire text as a sender would, reads it as a receiving session would, decodes.
bool ThroughTheWire(const BrokerCall& call, BrokerCall* decoded, std::string* wire, std::string* error) {
  FixMessage received;
  // The chain stops at the first step that fails, so error holds that step's line, and decoded is
  // handed only to the last step. The wire text is returned as well, so that a failing test can
  // print it.
  return FormatFixMessage(EncodeBrokerCall(call), wire, error) && ParseFixMessage(*wire, &received, error) &&
         DecodeBrokerCall(received, decoded, error);
}

void ExpectSameCall(const BrokerCall& expected, const BrokerCall& actual) {
  // Making one side a std::string compares the names as text; two plain char pointers would be
  // compared by address.
  EXPECT_EQ(NameOf(expected.method), std::string(NameOf(actual.method)));
  EXPECT_EQ(static_cast<char>(expected.api), static_cast<char>(actual.api));
  EXPECT_EQ(expected.channel, actual.channel);
  EXPECT_EQ(expected.requestId, actual.requestId);
  EXPECT_EQ(expected.isLast, actual.isLast);
  EXPECT_EQ(expected.hasInfo, actual.hasInfo);
  // Compares the whole error record, including the bytes after the text's NUL, so leftovers behind
  // a shorter text would count as a difference.
  EXPECT_EQ(0, std::memcmp(&expected.info, &actual.info, sizeof expected.info)) << "error record";
  EXPECT_EQ(expected.codes, actual.codes);
  EXPECT_EQ(expected.exchange, actual.exchange);
  EXPECT_EQ(expected.reason, actual.reason);
  // Must be an ASSERT: the loop below indexes both records by the expected size. It leaves only
  // this helper, and the calling test goes on.
  ASSERT_EQ(expected.record.size(), actual.record.size());
  for (size_t i = 0; i < expected.record.size(); ++i) {
    if (expected.record[i] != actual.record[i]) {
      ADD_FAILURE() << "record differs first at byte " << i;
      // One report is enough; a shifted member would otherwise produce a failure for each byte
      // after it.
      break;
    }
  }
}

class EveryMethodTest : public ::testing::TestWithParam<int> {
 protected:
  // The parameter is the method's number in the enum, since the generator below produces a plain
  // range of ints.
  BrokerMethod method() const { return static_cast<BrokerMethod>(GetParam()); }
};

// Counts for each byte of the record how many mapped members or permitted gaps claim it; the count
// must be exactly one. This catches a member added to a struct but not to the mapping, as well as
// two table entries that overlap. For a method without a record there is nothing to count.
TEST_P(EveryMethodTest, EveryByteOfTheRecordIsMappedOrReserved) {
  const size_t size = RecordSizeOf(method());
  std::vector<int> owners(size, 0);
  for (const MemberField& field : codec::LayoutOf(method())) {
    for (size_t i = 0; i < field.size; ++i) owners[field.offset + i]++;
  }
  std::vector<ByteRange> unmapped = ReservedOfMethod(method());
  // The book counts as claimed here because MDEntries carry it; without this its bytes would be
  // reported as not mapped.
  if (method() == BrokerMethod::kOnDepthMarketData) unmapped.insert(unmapped.end(), kQuoteBook.begin(), kQuoteBook.end());
  for (const ByteRange& range : unmapped) {
    for (size_t i = 0; i < range.size; ++i) owners[range.offset + i]++;
  }
  for (size_t i = 0; i < size; ++i) {
    ASSERT_EQ(1, owners[i]) << "byte " << i << " of the record is " << (owners[i] ? "mapped twice" : "not mapped");
  }
}

TEST_P(EveryMethodTest, ComesBackIdenticalThroughTheWire) {
  const BrokerCall call = SampleCall(method());
  BrokerCall decoded;
  std::string wire, error;
  ASSERT_TRUE(ThroughTheWire(call, &decoded, &wire, &error)) << error << "\n" << wire;
  ExpectSameCall(call, decoded);
}

// An absent record and a record full of zeros are different calls. Together with the zero-value
// test below, this shows that the message tells them apart. A method without a record just repeats
// its plain round trip.
TEST_P(EveryMethodTest, WithoutItsRecordComesBackWithout) {
  BrokerCall call = SampleCall(method());
  call.record.clear();
  BrokerCall decoded;
  std::string wire, error;
  ASSERT_TRUE(ThroughTheWire(call, &decoded, &wire, &error)) << error << "\n" << wire;
  ExpectSameCall(call, decoded);
}

TEST_P(EveryMethodTest, WithZeroValuesComesBackIdentical) {
  BrokerCall call = SampleCall(method());
  std::fill(call.record.begin(), call.record.end(), '\0');
  // The flag and the error record are reset together, since ExpectSameCall compares the record's
  // bytes even when the flag is false. Request number, codes and reason keep their sample values.
  call.hasInfo = false;
  call.info = RspInfo{};
  BrokerCall decoded;
  std::string wire, error;
  ASSERT_TRUE(ThroughTheWire(call, &decoded, &wire, &error)) << error << "\n" << wire;
  ExpectSameCall(call, decoded);
}

// The end of the range is exclusive, so kCount itself is not a parameter and a method added before
// it is covered at once.
INSTANTIATE_TEST_SUITE_P(BrokerCallCodec, EveryMethodTest, ::testing::Range(0, static_cast<int>(BrokerMethod::kCount)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Names each test after its method. GoogleTest needs these names to be
                           // unique and made of letters, digits and underscores, so NameOf has to
                           // keep to that.
                           return std::string(NameOf(static_cast<BrokerMethod>(info.param)));
                         });

// ---------------------------------------------------------------------------------------------
// The wire text itself: every method's sample call (and the same call without its record) encodes
// to the bytes of record in broker_call_wire.txt, so that a change to the mapping's tables cannot
// alter what a peer receives unnoticed. The samples are varied by the method's name, not by its
// place in the method list, so the list may be reordered. TWAP_WRITE_WIRE_RECORD=1 rewrites the
// file from the current mapping (only when the wire is meant to change).
// ---------------------------------------------------------------------------------------------

int NameSeed(const char* name) {
  // The 32-bit FNV-1a hash. Unsigned arithmetic makes the overflow well defined, and the cast to
  // unsigned char gives the same result whether or not plain char is signed. std::hash would not
  // do here, because its values may differ between standard libraries. Any change to this function
  // changes the samples and with them the recorded file.
  unsigned h = 2166136261u;
  for (const char* c = name; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
  // Keeps the seed between 0 and 9972, small enough that sums such as 70000 + n and -90000 - n
  // stay well within an int.
  return static_cast<int>(h % 9973u);
}

// The wire text as one printable line: SOH as '|', other bytes outside ASCII's printable range as \xNN.
std::string Printable(const std::string& wire) {
  std::string out;
  char hex[8];
  // Read as unsigned: a signed byte such as 0xd6 would be negative, and %02x would print it as
  // ffffffd6 instead of d6.
  for (unsigned char c : wire) {
    if (c == 0x01) {
      out += '|';
    } else if (c < 0x20 || c >= 0x7f || c == '\\') {
      // The backslash is escaped too, so that a backslash in a value cannot be mistaken for the
      // start of an escape. An escape takes four characters and its NUL, which fits the buffer.
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::vector<std::string> WireLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < static_cast<int>(BrokerMethod::kCount); ++i) {
    const BrokerMethod method = static_cast<BrokerMethod>(i);
    BrokerCall call = SampleCall(method, NameSeed(NameOf(method)));
    for (bool withRecord : {true, false}) {
      if (!withRecord) {
        // A method without a record has nothing to leave out, so it gets one line where the others
        // get two.
        if (call.record.empty()) break;
        call.record.clear();
      }
      std::string wire, error;
      EXPECT_TRUE(FormatFixMessage(EncodeBrokerCall(call), &wire, &error)) << NameOf(method) << ": " << error;
      lines.push_back(std::string(NameOf(method)) + (withRecord ? "" : " (no record)") + "\t" + Printable(wire));
    }
  }
  // Sorting removes the enum's order from the result, as the name-based seeds remove it from the
  // values.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(BrokerCallWireTest, EveryMethodEncodesToTheBytesOfRecord) {
  const std::string path = std::string(TWAP_SOURCE_DIR) + "/tests/fix_adapter/broker_call_wire.txt";
  const std::vector<std::string> actual = WireLines();
  // In this mode the test writes the file and ends as skipped, since comparing the mapping with a
  // file it has just written would prove nothing.
  if (const char* write = std::getenv("TWAP_WRITE_WIRE_RECORD"); write && std::string(write) == "1") {
    // Binary mode here and in the reader below keeps line ends as a bare newline on each platform,
    // so the file is the same wherever it is written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : actual) out << line << '\n';
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  // Has to stop the test on a mismatch, because the loop below uses the expected index on both
  // lists.
  ASSERT_EQ(expected.size(), actual.size()) << "methods in the record and in the mapping differ";
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], actual[i]);
}

// ---------------------------------------------------------------------------------------------
// Values the wire cannot carry as they are
// ---------------------------------------------------------------------------------------------

TEST(BrokerCallCodecTest, TextsWithoutTheirNulAreCutOnACharacterBoundaryAndLoseControlCharacters) {
  OrderEntryRecord order{};
  std::memset(order.m_code, '\xd6', sizeof order.m_code);  // 31 lead bytes, no NUL: 15 characters fit
  // Control characters in the middle of a text: \x01 is the FIX separator and would end the value
  // early if it were sent. All three are dropped and the digits close up to "123".
  std::memcpy(order.m_remark, "12\x01\x02\n3", 6);
  // A single character that may not travel has nothing left after the removal, so the member
  // arrives as zero.
  order.m_side = '\x01';
  BrokerCall call;
  call.method = BrokerMethod::kInsertOrder;
  SetRecord(call, &order);
  BrokerCall decoded;
  std::string wire, error;
  ASSERT_TRUE(ThroughTheWire(call, &decoded, &wire, &error)) << error;
  const OrderEntryRecord back = RecordOf<OrderEntryRecord>(decoded);
  // 15 characters of two bytes make 30. The 31st byte would be half a character and is dropped,
  // which also leaves room for the NUL.
  EXPECT_EQ(std::string(30, '\xd6'), std::string(RawOf(back.m_code)));
  EXPECT_EQ("123", std::string(RawOf(back.m_remark)));
  EXPECT_EQ(0, back.m_side);
}

TEST(BrokerCallCodecTest, NonFiniteDoublesArriveAsZero) {
  const double kNonFinite[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
  // The decoder refuses "nan" and "inf" as prices, so the encoder has to replace such values;
  // otherwise the whole report would be lost on the receiving side, not just its price.
  for (double value : kNonFinite) {
    TradeRecord trade{};
    trade.m_price = value;
    BrokerCall call;
    call.method = BrokerMethod::kOnTradeReport;
    SetRecord(call, &trade);
    BrokerCall decoded;
    std::string wire, error;
    ASSERT_TRUE(ThroughTheWire(call, &decoded, &wire, &error)) << value << ": " << error;
    EXPECT_EQ(0.0, RecordOf<TradeRecord>(decoded).m_price) << value;
  }
}

TEST(BrokerCallCodecTest, DoublesComeBackBitForBit) {
  // A fixed seed: the standard defines this generator's output exactly, so a failing value turns
  // up again on the next run and on other platforms.
  std::mt19937_64 random(20261214);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = random();
    double value;
    // Random bit patterns spread over all exponents, which random decimal numbers would not do.
    // About one in 2048 is a NaN or an infinity and is skipped, some ten of the 20000.
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = codec::FormatDouble(value);
    // The decoder refuses exponents such as 1e5, so even the largest values must be written out in
    // full, with more than 300 digits.
    EXPECT_EQ(std::string::npos, text.find_first_of("eE")) << text;
    double back = 0;
    ASSERT_TRUE(codec::ParseDouble(text, &back)) << text;
    // Compares bits and not values, because 0.0 == -0.0 would hide a lost sign.
    ASSERT_EQ(0, std::memcmp(&value, &back, sizeof value)) << text;
  }
}

TEST(BrokerCallCodecTest, ARecordOfTheWrongSizeTravelsAsNone) {
  BrokerCall call = SampleCall(BrokerMethod::kInsertOrder);
  // One byte short is enough: the encoder sends the call as one without a record, and the message
  // itself remains valid.
  call.record.resize(call.record.size() - 1);
  BrokerCall decoded;
  std::string wire, error;
  ASSERT_TRUE(ThroughTheWire(call, &decoded, &wire, &error)) << error;
  EXPECT_TRUE(decoded.record.empty());
}

// ---------------------------------------------------------------------------------------------
// Malformed messages
// ---------------------------------------------------------------------------------------------

FixMessage Encoded(BrokerMethod method) { return EncodeBrokerCall(SampleCall(method)); }

// Works on its own copy, so the caller's message is unchanged. Only the first field with the tag
// goes; a missing tag leaves the message as it was, and the case built from it would then fail by
// being accepted.
FixMessage Without(FixMessage message, int tag) {
  for (size_t i = 0; i < message.fields.size(); ++i) {
    if (message.fields[i].tag == tag) {
      message.fields.erase(message.fields.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  return message;
}

// The first `tag` set to `value` (appended when absent).
FixMessage With(FixMessage message, int tag, const std::string& value) {
  // Changes the first match only, so in a message with repeated entries, such as a snapshot, the
  // other entries stay valid and the error can be traced to this one.
  for (FixField& field : message.fields) {
    if (field.tag == tag) {
      field.value = value;
      return message;
    }
  }
  message.fields.push_back(FixField{tag, value});
  return message;
}

// The value of the UserValue named `name`.
FixMessage WithNamedValue(FixMessage message, const std::string& name, const std::string& value) {
  // Named values travel as pairs, the name in tag 20016 and the value in the field right after it.
  // The bound i + 1 makes sure that there is a field after the name.
  for (size_t i = 0; i + 1 < message.fields.size(); ++i) {
    if (message.fields[i].tag == 20016 && message.fields[i].value == name) message.fields[i + 1].value = value;
  }
  return message;
}

struct MalformedCase {
  const char* name;
  FixMessage message;
  const char* expectedError;  // a part of the error line
};

TEST(BrokerCallCodecTest, MalformedMessagesAreRefusedWithTheirTypeTagAndValue) {
  const FixMessage snapshot = Encoded(BrokerMethod::kOnDepthMarketData);
  FixMessage snapshotWithoutAsk5 = snapshot;
  // Looks for the ask entry of level 5: four fields in a row, starting with the type in tag 269
  // and ending with the level in tag 290. All four are removed, so what remains is a well-formed
  // snapshot that merely lacks one entry.
  for (size_t i = 0; i + 4 <= snapshotWithoutAsk5.fields.size(); ++i) {
    const auto& f = snapshotWithoutAsk5.fields;
    if (f[i].tag == 269 && f[i].value == "1" && f[i + 3].tag == 290 && f[i + 3].value == "5") {
      snapshotWithoutAsk5.fields.erase(snapshotWithoutAsk5.fields.begin() + static_cast<std::ptrdiff_t>(i),
                                       snapshotWithoutAsk5.fields.begin() + static_cast<std::ptrdiff_t>(i + 4));
      break;
    }
  }
  FixMessage snapshotTwice = snapshot;
  // The sample already holds an entry of type 2, so this one is a duplicate. It is refused and
  // does not silently replace the first.
  snapshotTwice.fields.push_back({269, "2"});
  snapshotTwice.fields.push_back({270, "1"});
  FixMessage twoSecurities = Encoded(BrokerMethod::kOnRspQuerySecurities);
  // Raises the count in tag 146 to 2; the decoder takes one security per message.
  twoSecurities = With(twoSecurities, 146, "2");

  // Each case departs from a valid message in one respect where it can, so the refusal points to
  // that change. The limits are missed by one: 2147483648 and -2147483649 for int32,
  // 9223372036854775808 for int64, 31 bytes for a field of 30. The messages go straight to the
  // decoder without the parser, so it has to make these checks itself.
  const MalformedCase cases[] = {
      {"unknown message type", FixMessage{"UZ", {{20030, "S"}, {20031, "1"}}}, "FIX message UZ: tag 35 value 'UZ'"},
      {"session message", FixMessage{"0", {}}, "tag 35 value '0'"},
      {"api kind missing", Without(Encoded(BrokerMethod::kInsertOrder), 20030), "FIX message D: tag 20030 missing"},
      {"api kind unknown", With(Encoded(BrokerMethod::kInsertOrder), 20030, "X"), "tag 20030 value 'X'"},
      {"channel missing", Without(Encoded(BrokerMethod::kInsertOrder), 20031), "tag 20031 missing"},
      {"channel overflows int32", With(Encoded(BrokerMethod::kInsertOrder), 20031, "2147483648"),
       "tag 20031 value '2147483648'"},
      {"request number missing", Without(Encoded(BrokerMethod::kOnRspQueryOrders), 20032), "tag 20032 missing"},
      {"isLast not Y or N", With(Encoded(BrokerMethod::kOnRspQueryOrders), 20033, "y"), "tag 20033 value 'y'"},
      {"error number not a number", With(Encoded(BrokerMethod::kOnRspError), 20034, "12a"), "tag 20034 value '12a'"},
      {"error text too long", With(Encoded(BrokerMethod::kOnRspError), 58, std::string(252, 'x')), "tag 58 value"},
      {"disconnection reason missing", Without(Encoded(BrokerMethod::kOnFrontDisconnected), 20035), "tag 20035 missing"},
      {"order volume missing", Without(Encoded(BrokerMethod::kInsertOrder), 38), "tag 38 missing"},
      {"order volume negative", With(Encoded(BrokerMethod::kInsertOrder), 38, "-1"), "tag 38 value '-1' negative"},
      {"order volume fractional", With(Encoded(BrokerMethod::kInsertOrder), 38, "100.5"), "tag 38 value '100.5'"},
      {"order reference overflows", With(Encoded(BrokerMethod::kInsertOrder), 11, "-2147483649"),
       "tag 11 value '-2147483649'"},
      {"price NaN", With(Encoded(BrokerMethod::kInsertOrder), 44, "nan"), "tag 44 value 'nan'"},
      {"price infinite", With(Encoded(BrokerMethod::kInsertOrder), 44, "inf"), "tag 44 value 'inf'"},
      {"price with an exponent", With(Encoded(BrokerMethod::kInsertOrder), 44, "1e5"), "tag 44 value '1e5'"},
      {"price out of double's range", With(Encoded(BrokerMethod::kInsertOrder), 44, "1" + std::string(400, '0')),
       "tag 44 value '1000"},
      {"code longer than its field", With(Encoded(BrokerMethod::kInsertOrder), 55, std::string(31, '6')),
       "tag 55 value '6666666666666666666666666666666' longer than its field (30 bytes)"},
      {"side of two characters", With(Encoded(BrokerMethod::kInsertOrder), 20040, "01"), "tag 20040 value '01'"},
      {"exchange unknown", With(Encoded(BrokerMethod::kInsertOrder), 207, "XNYS"), "tag 207 value 'XNYS'"},
      {"trade volume overflows int64", With(Encoded(BrokerMethod::kOnTradeReport), 32, "9223372036854775808"),
       "tag 32 value '9223372036854775808'"},
      {"ExecType of no callback", With(Encoded(BrokerMethod::kOnOrderReport), 150, "0"), "FIX message 8: tag 150 value '0'"},
      {"ExecType missing", Without(Encoded(BrokerMethod::kOnOrderReport), 150), "tag 150 missing"},
      {"user request type unknown", With(Encoded(BrokerMethod::kUserLogin), 924, "3"), "FIX message BE: tag 924 value '3'"},
      {"channel action unknown", With(Encoded(BrokerMethod::kOpenChannel), 20037, "Z"), "FIX message UC: tag 20037 value 'Z'"},
      {"funds report on a market data channel", With(Encoded(BrokerMethod::kOnRspQueryFunds), 20030, "M"),
       "FIX message BA: tag 20030 value 'M'"},
      {"query type unknown", With(Encoded(BrokerMethod::kQueryTrades), 20011, "Everything"),
       "FIX message UQ: tag 20011 value 'Everything'"},
      {"report type asked as a query", With(Encoded(BrokerMethod::kQueryTrades), 20011, "TransferReport"),
       "tag 20011 value 'TransferReport'"},
      {"named value unknown", With(Encoded(BrokerMethod::kOnRspQueryTrades), 20016, "colour"),
       "FIX message UR: tag 20016 value 'colour'"},
      {"named number missing", Without(Without(Encoded(BrokerMethod::kOnRspInquiryBankAccountFund), 20016), 20017),
       "tag 20016 missing (bankBalance)"},
      {"named volume negative", WithNamedValue(Encoded(BrokerMethod::kOnRspQueryMaxOrderVolume), "maxVolume", "-3"),
       "tag 20017 value '-3' maxVolume: negative"},
      {"raw bytes too short", WithNamedValue(Encoded(BrokerMethod::kOnRspQueryRealTimeMargin), "bytes", "00ff"),
       "tag 20017 value '00ff' bytes: not 304 bytes of hex"},
      {"raw bytes not hex", WithNamedValue(Encoded(BrokerMethod::kOnRspQueryDebts), "bytes", std::string(512, 'g')),
       "not hex"},
      {"two rows in one report", With(Encoded(BrokerMethod::kOnRspQueryCreditInfo), 20013, "2"), "tag 20013 value '2'"},
      {"snapshot without its fifth ask", snapshotWithoutAsk5, "FIX message W: tag 269 missing (1 level 5)"},
      {"snapshot level 6", With(snapshot, 290, "6"), "tag 290 value '6'"},
      {"snapshot entry twice", snapshotTwice, "tag 269 value '2' entry given twice"},
      {"snapshot entry type unknown", With(snapshot, 269, "Q"), "tag 269 value 'Q'"},
      {"snapshot bid size negative", With(snapshot, 271, "-100"), "tag 271 value '-100' negative"},
      {"position volume negative", With(Encoded(BrokerMethod::kOnRspQueryPositions), 704, "-1"), "tag 704 value '-1'"},
      {"position type unknown", With(Encoded(BrokerMethod::kOnRspQueryPositions), 703, "LONG"), "tag 703 value 'LONG'"},
      {"two securities in one list message", twoSecurities, "tag 146 value '2'"},
      {"record marker not Y or N", With(Encoded(BrokerMethod::kInsertOrder), 20039, "yes"), "tag 20039 value 'yes'"},
  };
  for (const MalformedCase& c : cases) {
    BrokerCall call;
    std::string error;
    EXPECT_FALSE(DecodeBrokerCall(c.message, &call, &error)) << c.name;
    EXPECT_NE(std::string::npos, error.find(c.expectedError)) << c.name << ": " << error;
    // The error must stay a single line, even though it quotes a value taken from the message.
    EXPECT_EQ(std::string::npos, error.find('\n')) << c.name << ": " << error;
  }
}

// ---------------------------------------------------------------------------------------------
// The wire layer's parser refuses what a session refuses
// ---------------------------------------------------------------------------------------------

// "8=FIX.4.4|9=<length>|" + body + "10=<checksum>|" with '|' as SOH.
std::string Framed(std::string body, const std::string& beginString = "FIX.4.4") {
  // The body is a copy, so the separators can be replaced in place. This has to come before the
  // checksum, which is taken over the real SOH bytes.
  for (char& c : body) {
    if (c == '|') c = '\x01';
  }
  // The literal is split after \x01 on purpose: a hex escape takes all hex digits that follow, so
  // "\x019=" would be read as one different character. The length counts the body alone, from
  // behind the length field's separator up to the checksum field.
  std::string message = "8=" + beginString + "\x01" "9=" + std::to_string(body.size()) + "\x01" + body;
  unsigned sum = 0;
  for (unsigned char c : message) sum += c;
  char checksum[8];
  // The sum covers all bytes ahead of the checksum field, modulo 256 and padded to three digits: a
  // sum of 2053 gives "005".
  std::snprintf(checksum, sizeof checksum, "%03u", sum % 256);
  return message + "10=" + checksum + "\x01";
}

// The header of an order message. FIX wants the message type first in the body, so cases for other
// types write out their own header instead of appending to this one.
const char kHeader[] = "35=D|49=CLIENT|56=BROKER|34=1|52=20261214-01:30:00.000|";

TEST(FixMessageParseTest, ParsesAWellFormedMessageAsASessionWould) {
  FixMessage message;
  std::string error;
  ASSERT_TRUE(ParseFixMessage(Framed(std::string(kHeader) + "11=7|55=600000|20030=S|20031=1|20032=3|"), &message, &error))
      << error;
  EXPECT_EQ("D", message.type);
  // Find returns a null pointer for an absent tag, so this must be an ASSERT ahead of the
  // dereference below.
  ASSERT_NE(nullptr, message.Find(55));
  EXPECT_EQ("600000", *message.Find(55));
  EXPECT_EQ(nullptr, message.Find(49)) << "header fields stay with the session";
}

TEST(FixMessageParseTest, RefusesWhatASessionRefuses) {
  const std::string good = Framed(std::string(kHeader) + "11=7|55=600000|20030=S|");
  std::string badChecksum = good;
  // The message ends with the checksum's three digits and a separator, so size - 2 is the last
  // digit. Swapping between '0' and '1' makes sure that it really changes.
  badChecksum[badChecksum.size() - 2] = badChecksum[badChecksum.size() - 2] == '0' ? '1' : '0';
  std::string badLength = good;
  // The first "9=" is the length field, right behind the version. The true length is 78, two
  // digits, so "99" replaces it without shifting anything.
  badLength.replace(badLength.find("9=") + 2, 2, "99");
  struct Case {
    const char* name;
    std::string wire;
  };
  // The cases built by Framed have a correct length and checksum, so they get past the framing and
  // are refused for their version or contents. In "group count wrong", for example, 268 announces
  // two entries and only one follows.
  const Case cases[] = {
      {"empty", ""},
      {"not FIX", "hello"},
      {"bad checksum", badChecksum},
      {"wrong body length", badLength},
      {"another FIX version", Framed(std::string(kHeader) + "11=7|55=600000|20030=S|", "FIX.4.2")},
      {"price not a number", Framed(std::string(kHeader) + "11=7|44=ten|55=600000|")},
      {"price with an exponent", Framed(std::string(kHeader) + "11=7|44=1e5|55=600000|")},
      {"unknown tag", Framed(std::string(kHeader) + "11=7|55=600000|29999=1|")},
      {"tag of another message", Framed(std::string(kHeader) + "11=7|55=600000|20100=1|")},
      {"unknown message type", Framed("35=ZZ|49=CLIENT|56=BROKER|34=1|52=20261214-01:30:00.000|55=1|")},
      {"required field missing", Framed("35=8|49=CLIENT|56=BROKER|34=1|52=20261214-01:30:00.000|37=1|")},
      {"group count wrong", Framed("35=W|49=CLIENT|56=BROKER|34=1|52=20261214-01:30:00.000|55=1|268=2|269=0|270=1|")},
      {"empty value", Framed(std::string(kHeader) + "11=|55=600000|")},
      {"header missing", Framed("35=D|11=7|55=600000|")},
  };
  for (const Case& c : cases) {
    FixMessage message;
    std::string error;
    EXPECT_FALSE(ParseFixMessage(c.wire, &message, &error)) << c.name;
    // A refusal must also give its reason; an empty error would leave nothing to report about the
    // rejected message.
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
}  // namespace twap::fix

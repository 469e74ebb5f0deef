// Records exchanged with the four broker libraries (stock trader, credit trader, level-1 market
// data, value-added information).
//
// Contract:
// - Every record is a plain fixed-layout struct: trivially copyable, copied byte for byte, zero-filled
//   before use (value-initialise with `Rec r{};`). Sizes and field positions are fixed and checked
//   below with static_assert; the store keeps raw copies, so a stored record has exactly the layout
//   of the callback record it came from.
// - Bytes whose meaning this system does not use are kept as `m_reservedNNN` arrays (NNN = their
//   position) so that a record passes through unchanged.
// - Texts are NUL-terminated GBK bytes, as a broker sends them. Use CopyToGbkField/GbkFieldToUtf8
//   (platform/gbk.h) or SetText/TextOf below at the boundary.
// - One layout per record kind serves both the stock and the credit account (orders are 552 bytes
//   for both). Where the credit account's fields would overlap stock fields, the credit fields get
//   their own place, noted at the field.
// - These are data only: no thread safety of their own. The store (gateway/store.h) says how stored
//   records are shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace twap {

// Exchange code characters.
inline constexpr char kExchangeShanghai = '1';
inline constexpr char kExchangeShenzhen = '2';
inline constexpr char kExchangeBeijing = '4';

// Order sides.
inline constexpr char kSideBuy = '0';
inline constexpr char kSideSell = '1';
inline constexpr char kSideCreditBuy = 'i';
inline constexpr char kSideCreditSell = 'j';

// Order status codes (OrderRecord::m_orderStatus).
inline constexpr char kStatusSendTradeEngine = '#';
inline constexpr char kStatusCached = '0';
inline constexpr char kStatusUnknown = '1';
inline constexpr char kStatusAccepted = '2';
inline constexpr char kStatusPartTraded = '3';
inline constexpr char kStatusAllTraded = '4';
inline constexpr char kStatusPartTradeCanceled = '5';
inline constexpr char kStatusAllCanceled = '6';
inline constexpr char kStatusRejected = '7';
// An order in one of these states changes no more: all traded, cancelled (in part or whole), refused.
inline bool IsFinalOrderStatus(char status) { return status >= kStatusAllTraded && status <= kStatusRejected; }

// Copies raw bytes (already GBK, or ASCII) into a fixed field, NUL-terminated, cut to N-1 bytes.
template <size_t N>
void SetRaw(char (&field)[N], std::string_view bytes) {
  size_t n = bytes.size() < N ? bytes.size() : N - 1;
  std::memcpy(field, bytes.data(), n);
  std::memset(field + n, 0, N - n);
}
// The raw bytes of a field up to its first NUL (never reads past the field).
template <size_t N>
std::string_view RawOf(const char (&field)[N]) {
  const void* nul = std::memchr(field, 0, N);
  return std::string_view(field, nul ? static_cast<const char*>(nul) - field : N);
}
// A field's GBK bytes decoded as UTF-8.
std::string TextOfField(const char* field, size_t size);
template <size_t N>
std::string TextOf(const char (&field)[N]) {
  return TextOfField(field, N);
}
// Copies a UTF-8 text into a fixed GBK field (NUL-terminated, cut on a character boundary).
void SetTextField(char* field, size_t size, std::string_view utf8);
template <size_t N>
void SetText(char (&field)[N], std::string_view utf8) {
  SetTextField(field, N, utf8);
}

// Error record of every response callback: error number, then error text (GBK).
struct RspInfo {
  int32_t m_errorId;
  char m_errorMsg[252];
};

// ---------------------------------------------------------------------------------------------
// Session records
// ---------------------------------------------------------------------------------------------

// Answer of GetConnectionInfo, kept whole in the store.
struct ConnectionInfo {
  char m_localIp[16];   // 0
  int32_t m_localPort;  // 16
  char m_publicIp[16];  // 20
  int32_t m_publicPort; // 36
  char m_mac[24];       // 40
};

// UserLogin request of the trader APIs (the market data login sends it all zero).
struct LoginRecord {
  char m_account[21];       // 0
  char m_accountKind;       // 21: '0'
  char m_reserved22[12];
  char m_password[41];      // 34
  char m_productName[11];   // 75: "TWAP"
  char m_productName2[33];  // 86: "TWAP"
  char m_terminalInfo[256]; // 119
  char m_localIp[16];       // 375
  char m_reserved391[16];
  char m_mac[21];           // 407
  char m_flag428;           // 428: '0'
  char m_reserved429[41];
  char m_diskSerial[129];   // 470
  char m_reserved599[130];
};

// Answer of UserLogin (trader and market data APIs), kept whole in the store.
struct LoginResponse {
  char m_reserved0[11];
  char m_account[21];        // 11
  char m_reserved32[4];
  int32_t m_frontId;         // 36
  int32_t m_sessionId;       // 40
  int32_t m_maxOrderRef;     // 44: highest order reference already used
  char m_reserved48[58];
  char m_tradingDay[9];      // 106: "%Y%m%d"
  char m_investorId[16];     // 115
  char m_reserved131[293];
};

// UserLogout request of every API: the account (16 bytes).
struct LogoutRecord {
  char m_account[16];
};

// ---------------------------------------------------------------------------------------------
// Orders and cancels
// ---------------------------------------------------------------------------------------------

struct OrderEntryRecord {
  char m_exchange;            // 0
  char m_investorId[16];      // 1
  char m_reserved17[16];
  char m_shareholderId[11];   // 33
  char m_code[31];            // 44
  char m_side;                // 75
  char m_reserved76[4];
  double m_price;             // 80
  int32_t m_volume;           // 88
  char m_priceKind;           // 92  (limit order '2')
  char m_timeCondition;       // 93  (limit order '3')
  char m_volumeCondition;     // 94  (limit order '1')
  char m_reserved95;
  int32_t m_orderRef;         // 96
  char m_flag100;             // 100: '1' for stock orders ('0' odd-lot sell)
  char m_reserved101[31];
  char m_flag132;             // 132: '0'
  char m_reserved133[27];
  char m_remark[36];          // 160: strategy number text, "DEDE" for monitor orders
  int32_t m_userInt;          // 196: chase number of a strategy order
};

struct CancelRecord {
  char m_exchange;            // 0
  char m_reserved1[3];
  int32_t m_frontId;          // 4
  int32_t m_sessionId;        // 8
  int32_t m_orderRef;         // 12
  char m_orderSysId[21];      // 16: exchange order number
  char m_actionFlag;          // 37: '0'
  char m_reserved38[2];
  int32_t m_cancelRef;        // 40
  char m_reserved44[60];
};

// Order report and order query row (stock and credit accounts).
struct OrderRecord {
  char m_exchange;            // 0
  char m_investorId[16];      // 1
  char m_reserved17[27];
  char m_code[31];            // 44
  char m_side;                // 75
  char m_priceKind;           // 76
  char m_timeCondition;       // 77
  char m_volumeCondition;     // 78
  char m_reserved79;
  double m_price;             // 80
  int32_t m_volume;           // 88
  char m_reserved92[12];
  char m_remark[36];          // 104: strategy number text; empty for manual orders
  int32_t m_userInt;          // 140: chase number
  int32_t m_requestId;        // 144
  int32_t m_frontId;          // 148
  int32_t m_sessionId;        // 152
  int32_t m_orderRef;         // 156
  char m_reserved160[13];
  char m_orderSysId[21];      // 173: exchange order number
  char m_orderStatus;         // 194
  char m_statusCode2;         // 195: second status code
  char m_statusMsg[84];       // 196
  int32_t m_tradedVolume;     // 280
  char m_reserved284[38];
  char m_insertTime[16];      // 322
  char m_reserved338[18];
  char m_cancelTime[16];      // 356: the time text later reports refresh
  char m_updateTime[16];      // 372
  char m_reserved388[28];
  double m_tradedAmount;      // 416
  char m_reserved424[96];
  double m_availableFunds;    // 520: account's available funds after the order
  int32_t m_int528;           // 528
  char m_reserved532[20];
};

// Trade report and trade query row.
struct TradeRecord {
  char m_exchange;            // 0
  char m_investorId[11];      // 1
  char m_text12[13];          // 12: copied into TradeRow at 0
  char m_reserved25[30];
  char m_code[31];            // 55
  char m_tradeId[21];         // 86: trade number
  char m_side;                // 107 ('6' marks a fund-changing trade that refreshes the totals)
  char m_orderSysId[21];      // 108: exchange order number
  char m_reserved129[15];
  double m_price;             // 144
  int64_t m_volume;           // 152
  char m_reserved160[5];
  char m_tradeTime[9];        // 165
  char m_reserved174[22];
  int32_t m_orderRef;         // 196: order reference of the trade's order
  char m_reserved200[8];
};

// The trades list's row, built from a TradeRecord.
struct TradeRow {
  char m_text[13];            // 0  <- TradeRecord 12
  char m_exchange;            // 13 <- 0
  char m_code[7];             // 14 <- 55
  char m_side;                // 21 <- 107
  char m_orderSysId[21];      // 22 <- 108
  char m_tradeId[21];         // 43 <- 86
  int32_t m_orderRef;         // 64 <- 196
  char m_tradeTime[9];        // 68 <- 165
  char m_reserved77[3];
  double m_price;             // 80 <- 144
  int64_t m_volume;           // 88 <- 152
};
TradeRow MakeTradeRow(const TradeRecord& trade);

// ---------------------------------------------------------------------------------------------
// Market data
// ---------------------------------------------------------------------------------------------

struct QuoteSnapshot {
  char m_tradingDay[9];       // 0
  char m_code[31];            // 9
  char m_exchange;            // 40
  char m_reserved41[87];
  double m_preClosePrice;     // 128
  double m_openPrice;         // 136
  int32_t m_int144;           // 144
  int32_t m_int148;           // 148
  double m_double152;         // 152
  int32_t m_int160;           // 160
  int32_t m_int164;           // 164
  double m_lastPrice;         // 168
  double m_volume;            // 176: the day's cumulative traded volume
  double m_turnover;          // 184: the day's turnover
  double m_bidPrice1;         // 192
  double m_askPrice1;         // 200
  double m_upperLimitPrice;   // 208
  double m_lowerLimitPrice;   // 216
  char m_reserved224[16];
  double m_double240;         // 240
  double m_double248;         // 248
  char m_reserved256[8];
  int64_t m_bidVolume1;       // 264
  int64_t m_askVolume1;       // 272
  double m_bidPrice2;         // 280
  int64_t m_bidVolume2;       // 288
  double m_askPrice2;         // 296
  int64_t m_askVolume2;       // 304
  double m_bidPrice3;         // 312
  int64_t m_bidVolume3;       // 320
  double m_askPrice3;         // 328
  int64_t m_askVolume3;       // 336
  double m_bidPrice4;         // 344
  int64_t m_bidVolume4;       // 352
  double m_askPrice4;         // 360
  int64_t m_askVolume4;       // 368
  double m_bidPrice5;         // 376
  int64_t m_bidVolume5;       // 384
  double m_askPrice5;         // 392
  int64_t m_askVolume5;       // 400
  char m_updateTime[9];       // 408
  char m_reserved417[3];
  int32_t m_int420;           // 420
  double m_closePrice;        // 424
  char m_reserved432[8];
  char m_tradingPhase;        // 440: '2' continuous trading
  char m_reserved441[3];
  int32_t m_int444;           // 444
  char m_reserved448[16];
};
// Level n (1..5) of the book; out-of-range levels give 0.
double BidPrice(const QuoteSnapshot& q, int level);
double AskPrice(const QuoteSnapshot& q, int level);
int64_t BidVolume(const QuoteSnapshot& q, int level);
int64_t AskVolume(const QuoteSnapshot& q, int level);
void SetBid(QuoteSnapshot& q, int level, double price, int64_t volume);
void SetAsk(QuoteSnapshot& q, int level, double price, int64_t volume);

// ---------------------------------------------------------------------------------------------
// Account data
// ---------------------------------------------------------------------------------------------

// Security information (stock layout; the credit account uses the same layout and also fills the
// name at 41).
struct SecurityRecord {
  char m_reserved0[9];
  char m_exchange;            // 9
  char m_code[31];            // 10
  char m_shortName[81];       // 41: the credit account's name field
  char m_name[81];            // 122
  char m_reserved203[32];
  char m_productKind;         // 235: 'i' STAR board
  char m_securityType;        // 236: '*' STAR share (stock), 'i' (credit); 'y','8','z','#','9' connect
  char m_reserved237[3];
  int32_t m_lot;              // 240: trading unit
  int32_t m_maxLimitBuyVolume;   // 244
  int32_t m_minStarVolume;       // 248
  char m_reserved252[4];
  int32_t m_maxLimitSellVolume;  // 256
  int32_t m_lot2;                // 260: second trading unit
  char m_reserved264[16];
  int32_t m_maxMarketVolume;     // 280
  char m_reserved284[36];
  double m_priceTick;         // 320
  char m_reserved328[72];
  double m_preClosePrice;     // 400
  double m_upperLimitPrice;   // 408
  double m_lowerLimitPrice;   // 416
};

// Position row (stock and credit accounts). The credit account's financing/lending fields sit at
// 240..320; its two further doubles (which a broker sends overlapping 176/184) are kept at 256 and
// 264 instead.
struct PositionRecord {
  char m_exchange;            // 0
  char m_reserved1[53];
  char m_code[31];            // 54
  char m_name[81];            // 85
  char m_reserved166[10];
  double m_double176;         // 176
  double m_double184;         // 184
  int32_t m_int192;           // 192
  int32_t m_int196;           // 196
  char m_reserved200[8];
  double m_totalCost;         // 208
  int32_t m_previousVolume;   // 216
  int32_t m_sellableVolume;   // 220
  int32_t m_balance;          // 224
  char m_reserved228[12];
  int32_t m_financingVolume;  // 240 (credit)
  int32_t m_lendingVolume;    // 244 (credit)
  int32_t m_int248;           // 248 (credit)
  char m_reserved252[4];
  double m_creditDouble180;   // 256 (credit; the broker's double at 180)
  double m_creditDouble188;   // 264 (credit; the broker's double at 188)
  char m_reserved272[8];
  double m_financingAmount;   // 280 (credit)
  char m_reserved288[32];
  double m_lendingAmount;     // 320 (credit)
  char m_reserved328[72];
};

// Fund account of the stock account.
struct FundRecord {
  char m_department[11];      // 0
  char m_account[21];         // 11
  char m_currency;            // 32
  char m_reserved33[15];
  double m_double48;          // 48
  double m_available;         // 56
  char m_reserved64[16];
  double m_double80;          // 80
  double m_double88;          // 88
  double m_double96;          // 96
  char m_reserved104[8];
  double m_double112;         // 112
  char m_reserved120[8];
  double m_double128;         // 128
  char m_reserved136[25];
  char m_char161;             // 161
  char m_text162[31];         // 162
  char m_reserved193[55];
};

// Fund account of the credit account: the stock fields at the same places plus its own.
struct CreditFundRecord {
  char m_department[11];      // 0
  char m_account[21];         // 11
  char m_currency;            // 32
  char m_reserved33[7];
  double m_double40;          // 40
  double m_double48;          // 48: available funds shown by the ticket in credit mode
  double m_available;         // 56
  char m_reserved64[16];
  double m_double80;          // 80
  double m_double88;          // 88
  double m_double96;          // 96
  char m_reserved104[8];
  double m_double112;         // 112
  char m_reserved120[8];
  double m_double128;         // 128
  char m_reserved136[8];
  char m_char144;             // 144
  char m_text145[16];         // 145
  char m_char161;             // 161
  char m_text162[31];         // 162
  char m_reserved193[7];
  double m_double200;         // 200
  double m_double208;         // 208
  double m_double216;         // 216
  double m_double224;         // 224
  char m_reserved232[40];
};

// Real-time margin answer of the credit account, kept whole.
struct RealTimeMarginRecord {
  char m_bytes[304];
};

// Investor credit information answer (the 208-byte credit record). The fund list shows the three
// named figures; the other bytes are kept as received.
struct CreditInfoRecord {
  char m_reserved0[16];
  double m_frozenCash;        // 16: 冻结资金
  double m_netAssets;         // 24: 净资产
  double m_maintenanceRatio;  // 32: 维持担保比例, in percent
  char m_reserved40[168];
};

struct ShareholderAccount {
  char m_investorId[16];      // 0
  char m_exchange;            // 16
  char m_shareholderId[11];   // 17
  char m_char28;              // 28
  char m_char29;              // 29
  char m_reserved30[10];
};

// Commission rate row, kept as received; the stock dedupe compares the text at 0 and the codes at
// 14, 15 and 48. The execution figures estimate a strategy's fees from the rates at 56 and 64.
struct CommissionRate {
  char m_text0[14];           // 0
  char m_code14;              // 14: exchange character
  char m_code15;              // 15: side, '0' buy, '1' sell
  char m_reserved16[32];
  char m_code48;              // 48
  char m_reserved49[7];
  double m_rate;              // 56: of the traded amount
  double m_minimum;           // 64: yuan per order
  char m_reserved72[48];
};

// Exchange fee row of one exchange; the execution figures read the rates at 24 and 32.
struct ExchangeFeeRate {
  char m_reserved0[16];
  char m_exchange;            // 16
  char m_reserved17[7];
  double m_transferRate;      // 24: transfer fee, of the traded amount
  double m_stampTaxRate;      // 32: stamp tax, of a sell's traded amount
  char m_reserved40[240];
};

struct PriceTickRow {
  char m_text0[16];           // 0: price-step kind
  char m_text16[16];          // 16
  double m_priceTick;         // 32
};

// Repurchase in transit row (stock).
struct RepoInTransitRow {
  char m_reserved0[54];
  char m_date[9];             // 54
  char m_reserved63[145];
  double m_double208;         // 208
  char m_reserved216[24];
  double m_double240;         // 240
  double m_double248;         // 248
  char m_reserved256[8];
};

// Rows of the credit queries, kept as received.
struct NewShareInfoRow { char m_bytes[128]; };
struct EligibleSecurityRow { char m_exchange; char m_code[31]; char m_reserved32[96]; };
struct NewShareQuotaRow { char m_bytes[64]; };
struct DebtRow { char m_bytes[256]; };
struct FinancingPositionRow { char m_bytes[128]; };
struct LendingPositionRow { char m_bytes[128]; };

// ---------------------------------------------------------------------------------------------
// Query requests (zero-filled; the investor is the login response's investor id)
// ---------------------------------------------------------------------------------------------

struct QueryFundsRequest { char m_account[21]; char m_reserved21[29]; };            // 50
struct QueryPositionsRequest { char m_reserved0; char m_investorId[16]; char m_reserved17[58]; };  // 75
struct QueryShareholderAccountsRequest { char m_investorId[16]; char m_reserved16[14]; };  // 30
struct QueryCommissionRatesRequest { char m_investorId[16]; char m_reserved16[12]; };       // 28
struct QueryExchangeFeeRatesRequest { char m_zero; };                                       // 1
struct QueryOrdersRequest {                                                                 // 156
  char m_reserved0;
  char m_investorId[16];      // 1
  char m_reserved17[131];
  int32_t m_maxCount;         // 148: 2147483647
  char m_reserved152[4];
};
struct QueryTradesRequest { char m_reserved0; char m_investorId[16]; char m_reserved17[97]; };  // 114
// All zero: all securities; else the exchange at 0 and the code at 1.
struct QuerySecuritiesRequest { char m_exchange; char m_code[32]; };                         // 33
struct QueryPriceTicksRequest { char m_zero; };                                              // 1
struct QueryRepoInTransitRequest { char m_investorId[16]; char m_reserved16[97]; };          // 113

// Credit account queries.
struct QueryRealTimeMarginRequest { char m_investorId[16]; };                                  // 16
struct QueryNewShareInfoRequest { char m_zero[32]; };                                          // 32
struct QueryEligibleSecuritiesRequest { char m_zero[32]; };                                    // 32
struct QueryNewShareQuotaRequest { char m_investorId[16]; char m_reserved16[13]; };            // 29
struct QueryCreditInfoRequest { char m_zero[16]; };                                            // 16
struct QueryDebtsRequest { char m_zero[98]; };                                                 // 98
struct QueryFinancingPositionsRequest { char m_zero[17]; };                                    // 17
struct QueryLendingPositionsRequest { char m_zero[48]; };                                      // 48

// Maximum order volume: the request, and the same record answered with the volume at 92.
struct MaxOrderVolumeRecord {
  char m_exchange;            // 0
  char m_code[31];            // 1
  char m_reserved32[32];
  char m_shareholderId[11];   // 64
  char m_side;                // 75
  char m_priceKind;           // 76: '2'
  char m_timeCondition;       // 77: '3'
  char m_volumeCondition;     // 78: '1'
  char m_reserved79;
  double m_price;             // 80
  char m_flag88;              // 88: '1' (stock)
  char m_reserved89[3];
  int32_t m_maxVolume;        // 92 (answer)
  char m_reserved96[21];
  char m_flag117;             // 117: '0' (credit)
  char m_reserved118[2];
};

// Fund transfer request (both accounts; the department and the char at 171 only in credit mode).
struct InputTransferFundField {
  char m_department[11];      // 0
  char m_account[21];         // 11
  char m_currency;            // 32
  char m_reserved33[3];
  int32_t m_requestId;        // 36
  char m_transferKind;        // 40: '7','6','2','3'
  char m_reserved41[7];
  double m_amount;            // 48
  char m_char56;              // 56
  char m_fundPassword[41];    // 57
  char m_bankPassword[41];    // 98
  char m_reserved139[32];
  char m_flag171;             // 171: '0' (credit)
  char m_reserved172[12];
};

// Transfer report: the status char ('1' finished) and the request it answers.
struct TransferReport {
  char m_department[11];      // 0
  char m_account[21];         // 11
  char m_currency;            // 32
  char m_reserved33[3];
  int32_t m_requestId;        // 36
  char m_transferKind;        // 40
  char m_reserved41[7];
  double m_amount;            // 48
  char m_status;              // 56: '1' finished
  char m_statusMsg[71];       // 57
};

// Fast-system (JZ) and bank fund inquiries: account, currency, department.
struct InquiryFundRequest {
  char m_reserved0[11];
  char m_account[21];         // 11
  char m_currency;            // 32
  char m_department[11];      // 33
  char m_reserved44[4];
};

// Answer of InquiryJZFund.
struct FastSystemFundRecord {
  char m_text0[16];           // 0
  char m_text16[16];          // 16
  char m_text32[16];          // 32
  double m_available;         // 48
};
// The store's copy of the JZ answer: the three texts and the balance (double at 32).
struct FastSystemFundBalance {
  char m_text0[16];           // 0  <- answer 0
  char m_text16[16];          // 16 <- answer 16
  double m_available;         // 32 <- answer 48
  char m_text40[16];          // 40 <- answer 32
};

// Answer of InquiryBankAccountFund (80 bytes, the bank balance at 72).
struct BankAccountFundRecord {
  char m_reserved0[72];
  double m_bankBalance;       // 72
};

// ---------------------------------------------------------------------------------------------
// Value-added information service
// ---------------------------------------------------------------------------------------------

struct VasLoginRecord {
  char m_account[20];         // 0
  char m_reserved20[2];
  char m_password[40];        // 22
  char m_reserved62[482];
  char m_flag544;             // 544: '0'
  char m_reserved545[323];
};

struct VasLoginResponse {
  char m_account[20];         // 0
  char m_reserved20[44];
};

struct VasLogoutRecord {
  char m_userId[20];
  char m_reserved20[12];
};

struct LastLoginQuery {
  char m_account[13];         // 0
  char m_accountKind;         // 13: '2' credit, '1' stock
  char m_flag14;              // 14: '0'
  char m_reserved15[37];
  char m_flag52;              // 52: '2'
  char m_reserved53[3];
  int32_t m_int56;            // 56: 2
};

struct LastLoginRecord {
  char m_account[20];         // 0
  char m_reserved20[125];
  char m_ip[16];              // 145
  char m_mac[21];             // 161
  char m_date[9];             // 182
  char m_time[9];             // 191
  char m_reserved200[56];
};

// ---------------------------------------------------------------------------------------------
// Layout checks
// ---------------------------------------------------------------------------------------------

#define TWAP_RECORD(T, size)                                                       \
  static_assert(sizeof(T) == (size), #T " size");                                  \
  static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>, #T)
#define TWAP_AT(T, f, off) static_assert(offsetof(T, f) == (off), #T "::" #f)

TWAP_RECORD(RspInfo, 256);
TWAP_RECORD(ConnectionInfo, 64);
TWAP_AT(ConnectionInfo, m_localPort, 16);
TWAP_AT(ConnectionInfo, m_publicIp, 20);
TWAP_AT(ConnectionInfo, m_publicPort, 36);
TWAP_AT(ConnectionInfo, m_mac, 40);

TWAP_RECORD(LoginRecord, 729);
TWAP_AT(LoginRecord, m_accountKind, 21);
TWAP_AT(LoginRecord, m_password, 34);
TWAP_AT(LoginRecord, m_productName, 75);
TWAP_AT(LoginRecord, m_productName2, 86);
TWAP_AT(LoginRecord, m_terminalInfo, 119);
TWAP_AT(LoginRecord, m_localIp, 375);
TWAP_AT(LoginRecord, m_mac, 407);
TWAP_AT(LoginRecord, m_flag428, 428);
TWAP_AT(LoginRecord, m_diskSerial, 470);

TWAP_RECORD(LoginResponse, 424);
TWAP_AT(LoginResponse, m_account, 11);
TWAP_AT(LoginResponse, m_frontId, 36);
TWAP_AT(LoginResponse, m_sessionId, 40);
TWAP_AT(LoginResponse, m_maxOrderRef, 44);
TWAP_AT(LoginResponse, m_tradingDay, 106);
TWAP_AT(LoginResponse, m_investorId, 115);
TWAP_RECORD(LogoutRecord, 16);

TWAP_RECORD(OrderEntryRecord, 200);
TWAP_AT(OrderEntryRecord, m_investorId, 1);
TWAP_AT(OrderEntryRecord, m_shareholderId, 33);
TWAP_AT(OrderEntryRecord, m_code, 44);
TWAP_AT(OrderEntryRecord, m_side, 75);
TWAP_AT(OrderEntryRecord, m_price, 80);
TWAP_AT(OrderEntryRecord, m_volume, 88);
TWAP_AT(OrderEntryRecord, m_priceKind, 92);
TWAP_AT(OrderEntryRecord, m_timeCondition, 93);
TWAP_AT(OrderEntryRecord, m_volumeCondition, 94);
TWAP_AT(OrderEntryRecord, m_orderRef, 96);
TWAP_AT(OrderEntryRecord, m_flag100, 100);
TWAP_AT(OrderEntryRecord, m_flag132, 132);
TWAP_AT(OrderEntryRecord, m_remark, 160);
TWAP_AT(OrderEntryRecord, m_userInt, 196);

TWAP_RECORD(CancelRecord, 104);
TWAP_AT(CancelRecord, m_frontId, 4);
TWAP_AT(CancelRecord, m_sessionId, 8);
TWAP_AT(CancelRecord, m_orderRef, 12);
TWAP_AT(CancelRecord, m_orderSysId, 16);
TWAP_AT(CancelRecord, m_actionFlag, 37);
TWAP_AT(CancelRecord, m_cancelRef, 40);

TWAP_RECORD(OrderRecord, 552);
TWAP_AT(OrderRecord, m_investorId, 1);
TWAP_AT(OrderRecord, m_code, 44);
TWAP_AT(OrderRecord, m_side, 75);
TWAP_AT(OrderRecord, m_priceKind, 76);
TWAP_AT(OrderRecord, m_timeCondition, 77);
TWAP_AT(OrderRecord, m_volumeCondition, 78);
TWAP_AT(OrderRecord, m_price, 80);
TWAP_AT(OrderRecord, m_volume, 88);
TWAP_AT(OrderRecord, m_remark, 104);
TWAP_AT(OrderRecord, m_userInt, 140);
TWAP_AT(OrderRecord, m_requestId, 144);
TWAP_AT(OrderRecord, m_frontId, 148);
TWAP_AT(OrderRecord, m_sessionId, 152);
TWAP_AT(OrderRecord, m_orderRef, 156);
TWAP_AT(OrderRecord, m_orderSysId, 173);
TWAP_AT(OrderRecord, m_orderStatus, 194);
TWAP_AT(OrderRecord, m_statusCode2, 195);
TWAP_AT(OrderRecord, m_statusMsg, 196);
TWAP_AT(OrderRecord, m_tradedVolume, 280);
TWAP_AT(OrderRecord, m_insertTime, 322);
TWAP_AT(OrderRecord, m_cancelTime, 356);
TWAP_AT(OrderRecord, m_tradedAmount, 416);
TWAP_AT(OrderRecord, m_availableFunds, 520);
TWAP_AT(OrderRecord, m_int528, 528);

TWAP_RECORD(TradeRecord, 208);
TWAP_AT(TradeRecord, m_text12, 12);
TWAP_AT(TradeRecord, m_code, 55);
TWAP_AT(TradeRecord, m_tradeId, 86);
TWAP_AT(TradeRecord, m_side, 107);
TWAP_AT(TradeRecord, m_orderSysId, 108);
TWAP_AT(TradeRecord, m_price, 144);
TWAP_AT(TradeRecord, m_volume, 152);
TWAP_AT(TradeRecord, m_tradeTime, 165);
TWAP_AT(TradeRecord, m_orderRef, 196);

TWAP_RECORD(TradeRow, 96);
TWAP_AT(TradeRow, m_exchange, 13);
TWAP_AT(TradeRow, m_code, 14);
TWAP_AT(TradeRow, m_side, 21);
TWAP_AT(TradeRow, m_orderSysId, 22);
TWAP_AT(TradeRow, m_tradeId, 43);
TWAP_AT(TradeRow, m_orderRef, 64);
TWAP_AT(TradeRow, m_tradeTime, 68);
TWAP_AT(TradeRow, m_price, 80);
TWAP_AT(TradeRow, m_volume, 88);

TWAP_RECORD(QuoteSnapshot, 464);
TWAP_AT(QuoteSnapshot, m_code, 9);
TWAP_AT(QuoteSnapshot, m_exchange, 40);
TWAP_AT(QuoteSnapshot, m_preClosePrice, 128);
TWAP_AT(QuoteSnapshot, m_openPrice, 136);
TWAP_AT(QuoteSnapshot, m_int144, 144);
TWAP_AT(QuoteSnapshot, m_int148, 148);
TWAP_AT(QuoteSnapshot, m_double152, 152);
TWAP_AT(QuoteSnapshot, m_int160, 160);
TWAP_AT(QuoteSnapshot, m_int164, 164);
TWAP_AT(QuoteSnapshot, m_lastPrice, 168);
TWAP_AT(QuoteSnapshot, m_volume, 176);
TWAP_AT(QuoteSnapshot, m_turnover, 184);
TWAP_AT(QuoteSnapshot, m_bidPrice1, 192);
TWAP_AT(QuoteSnapshot, m_askPrice1, 200);
TWAP_AT(QuoteSnapshot, m_upperLimitPrice, 208);
TWAP_AT(QuoteSnapshot, m_lowerLimitPrice, 216);
TWAP_AT(QuoteSnapshot, m_double240, 240);
TWAP_AT(QuoteSnapshot, m_double248, 248);
TWAP_AT(QuoteSnapshot, m_bidVolume1, 264);
TWAP_AT(QuoteSnapshot, m_askVolume1, 272);
TWAP_AT(QuoteSnapshot, m_bidPrice2, 280);
TWAP_AT(QuoteSnapshot, m_bidVolume2, 288);
TWAP_AT(QuoteSnapshot, m_askPrice2, 296);
TWAP_AT(QuoteSnapshot, m_askVolume2, 304);
TWAP_AT(QuoteSnapshot, m_bidPrice3, 312);
TWAP_AT(QuoteSnapshot, m_bidVolume3, 320);
TWAP_AT(QuoteSnapshot, m_askPrice3, 328);
TWAP_AT(QuoteSnapshot, m_askVolume3, 336);
TWAP_AT(QuoteSnapshot, m_bidPrice4, 344);
TWAP_AT(QuoteSnapshot, m_bidVolume4, 352);
TWAP_AT(QuoteSnapshot, m_askPrice4, 360);
TWAP_AT(QuoteSnapshot, m_askVolume4, 368);
TWAP_AT(QuoteSnapshot, m_bidPrice5, 376);
TWAP_AT(QuoteSnapshot, m_bidVolume5, 384);
TWAP_AT(QuoteSnapshot, m_askPrice5, 392);
TWAP_AT(QuoteSnapshot, m_askVolume5, 400);
TWAP_AT(QuoteSnapshot, m_updateTime, 408);
TWAP_AT(QuoteSnapshot, m_int420, 420);
TWAP_AT(QuoteSnapshot, m_closePrice, 424);
TWAP_AT(QuoteSnapshot, m_tradingPhase, 440);
TWAP_AT(QuoteSnapshot, m_int444, 444);

TWAP_RECORD(SecurityRecord, 424);
TWAP_AT(SecurityRecord, m_exchange, 9);
TWAP_AT(SecurityRecord, m_code, 10);
TWAP_AT(SecurityRecord, m_shortName, 41);
TWAP_AT(SecurityRecord, m_name, 122);
TWAP_AT(SecurityRecord, m_productKind, 235);
TWAP_AT(SecurityRecord, m_securityType, 236);
TWAP_AT(SecurityRecord, m_lot, 240);
TWAP_AT(SecurityRecord, m_maxLimitBuyVolume, 244);
TWAP_AT(SecurityRecord, m_minStarVolume, 248);
TWAP_AT(SecurityRecord, m_maxLimitSellVolume, 256);
TWAP_AT(SecurityRecord, m_lot2, 260);
TWAP_AT(SecurityRecord, m_maxMarketVolume, 280);
TWAP_AT(SecurityRecord, m_priceTick, 320);
TWAP_AT(SecurityRecord, m_preClosePrice, 400);
TWAP_AT(SecurityRecord, m_upperLimitPrice, 408);
TWAP_AT(SecurityRecord, m_lowerLimitPrice, 416);

TWAP_RECORD(PositionRecord, 400);
TWAP_AT(PositionRecord, m_code, 54);
TWAP_AT(PositionRecord, m_name, 85);
TWAP_AT(PositionRecord, m_double176, 176);
TWAP_AT(PositionRecord, m_double184, 184);
TWAP_AT(PositionRecord, m_int192, 192);
TWAP_AT(PositionRecord, m_int196, 196);
TWAP_AT(PositionRecord, m_totalCost, 208);
TWAP_AT(PositionRecord, m_previousVolume, 216);
TWAP_AT(PositionRecord, m_sellableVolume, 220);
TWAP_AT(PositionRecord, m_balance, 224);
TWAP_AT(PositionRecord, m_financingVolume, 240);
TWAP_AT(PositionRecord, m_lendingVolume, 244);
TWAP_AT(PositionRecord, m_int248, 248);
TWAP_AT(PositionRecord, m_financingAmount, 280);
TWAP_AT(PositionRecord, m_lendingAmount, 320);

TWAP_RECORD(FundRecord, 248);
TWAP_AT(FundRecord, m_account, 11);
TWAP_AT(FundRecord, m_currency, 32);
TWAP_AT(FundRecord, m_double48, 48);
TWAP_AT(FundRecord, m_available, 56);
TWAP_AT(FundRecord, m_double80, 80);
TWAP_AT(FundRecord, m_double88, 88);
TWAP_AT(FundRecord, m_double96, 96);
TWAP_AT(FundRecord, m_double112, 112);
TWAP_AT(FundRecord, m_double128, 128);
TWAP_AT(FundRecord, m_char161, 161);
TWAP_AT(FundRecord, m_text162, 162);

TWAP_RECORD(CreditFundRecord, 272);
TWAP_AT(CreditFundRecord, m_account, 11);
TWAP_AT(CreditFundRecord, m_currency, 32);
TWAP_AT(CreditFundRecord, m_double40, 40);
TWAP_AT(CreditFundRecord, m_double48, 48);
TWAP_AT(CreditFundRecord, m_available, 56);
TWAP_AT(CreditFundRecord, m_double80, 80);
TWAP_AT(CreditFundRecord, m_double128, 128);
TWAP_AT(CreditFundRecord, m_char144, 144);
TWAP_AT(CreditFundRecord, m_text145, 145);
TWAP_AT(CreditFundRecord, m_char161, 161);
TWAP_AT(CreditFundRecord, m_text162, 162);
TWAP_AT(CreditFundRecord, m_double200, 200);
TWAP_AT(CreditFundRecord, m_double224, 224);
TWAP_RECORD(RealTimeMarginRecord, 304);
TWAP_RECORD(CreditInfoRecord, 208);
TWAP_AT(CreditInfoRecord, m_frozenCash, 16);
TWAP_AT(CreditInfoRecord, m_netAssets, 24);
TWAP_AT(CreditInfoRecord, m_maintenanceRatio, 32);

TWAP_RECORD(ShareholderAccount, 40);
TWAP_AT(ShareholderAccount, m_exchange, 16);
TWAP_AT(ShareholderAccount, m_shareholderId, 17);
TWAP_AT(ShareholderAccount, m_char28, 28);
TWAP_AT(ShareholderAccount, m_char29, 29);

TWAP_RECORD(CommissionRate, 120);
TWAP_AT(CommissionRate, m_code14, 14);
TWAP_AT(CommissionRate, m_code15, 15);
TWAP_AT(CommissionRate, m_code48, 48);
TWAP_AT(CommissionRate, m_rate, 56);
TWAP_AT(CommissionRate, m_minimum, 64);
TWAP_RECORD(ExchangeFeeRate, 280);
TWAP_AT(ExchangeFeeRate, m_transferRate, 24);
TWAP_AT(ExchangeFeeRate, m_stampTaxRate, 32);
TWAP_RECORD(PriceTickRow, 40);
TWAP_AT(PriceTickRow, m_priceTick, 32);
TWAP_RECORD(RepoInTransitRow, 264);
TWAP_AT(RepoInTransitRow, m_date, 54);
TWAP_AT(RepoInTransitRow, m_double208, 208);
TWAP_AT(RepoInTransitRow, m_double240, 240);
TWAP_AT(RepoInTransitRow, m_double248, 248);

TWAP_RECORD(QueryFundsRequest, 50);
TWAP_RECORD(QueryPositionsRequest, 75);
TWAP_AT(QueryPositionsRequest, m_investorId, 1);
TWAP_RECORD(QueryShareholderAccountsRequest, 30);
TWAP_RECORD(QueryCommissionRatesRequest, 28);
TWAP_RECORD(QueryExchangeFeeRatesRequest, 1);
TWAP_RECORD(QueryOrdersRequest, 156);
TWAP_AT(QueryOrdersRequest, m_investorId, 1);
TWAP_AT(QueryOrdersRequest, m_maxCount, 148);
TWAP_RECORD(QueryTradesRequest, 114);
TWAP_AT(QueryTradesRequest, m_investorId, 1);
TWAP_RECORD(QuerySecuritiesRequest, 33);
TWAP_RECORD(QueryPriceTicksRequest, 1);
TWAP_RECORD(QueryRepoInTransitRequest, 113);
TWAP_RECORD(QueryRealTimeMarginRequest, 16);
TWAP_RECORD(QueryNewShareInfoRequest, 32);
TWAP_RECORD(QueryEligibleSecuritiesRequest, 32);
TWAP_RECORD(QueryNewShareQuotaRequest, 29);
TWAP_RECORD(QueryCreditInfoRequest, 16);
TWAP_RECORD(QueryDebtsRequest, 98);
TWAP_RECORD(QueryFinancingPositionsRequest, 17);
TWAP_RECORD(QueryLendingPositionsRequest, 48);

TWAP_RECORD(MaxOrderVolumeRecord, 120);
TWAP_AT(MaxOrderVolumeRecord, m_code, 1);
TWAP_AT(MaxOrderVolumeRecord, m_shareholderId, 64);
TWAP_AT(MaxOrderVolumeRecord, m_side, 75);
TWAP_AT(MaxOrderVolumeRecord, m_priceKind, 76);
TWAP_AT(MaxOrderVolumeRecord, m_price, 80);
TWAP_AT(MaxOrderVolumeRecord, m_flag88, 88);
TWAP_AT(MaxOrderVolumeRecord, m_maxVolume, 92);
TWAP_AT(MaxOrderVolumeRecord, m_flag117, 117);

TWAP_RECORD(InputTransferFundField, 184);
TWAP_AT(InputTransferFundField, m_account, 11);
TWAP_AT(InputTransferFundField, m_currency, 32);
TWAP_AT(InputTransferFundField, m_requestId, 36);
TWAP_AT(InputTransferFundField, m_transferKind, 40);
TWAP_AT(InputTransferFundField, m_amount, 48);
TWAP_AT(InputTransferFundField, m_char56, 56);
TWAP_AT(InputTransferFundField, m_fundPassword, 57);
TWAP_AT(InputTransferFundField, m_bankPassword, 98);
TWAP_AT(InputTransferFundField, m_flag171, 171);
TWAP_RECORD(TransferReport, 128);
TWAP_AT(TransferReport, m_status, 56);
TWAP_RECORD(InquiryFundRequest, 48);
TWAP_AT(InquiryFundRequest, m_account, 11);
TWAP_AT(InquiryFundRequest, m_currency, 32);
TWAP_AT(InquiryFundRequest, m_department, 33);
TWAP_RECORD(FastSystemFundRecord, 56);
TWAP_AT(FastSystemFundRecord, m_available, 48);
TWAP_RECORD(FastSystemFundBalance, 56);
TWAP_AT(FastSystemFundBalance, m_available, 32);
TWAP_RECORD(BankAccountFundRecord, 80);
TWAP_AT(BankAccountFundRecord, m_bankBalance, 72);

TWAP_RECORD(VasLoginRecord, 868);
TWAP_AT(VasLoginRecord, m_password, 22);
TWAP_AT(VasLoginRecord, m_flag544, 544);
TWAP_RECORD(LastLoginQuery, 60);
TWAP_AT(LastLoginQuery, m_accountKind, 13);
TWAP_AT(LastLoginQuery, m_flag14, 14);
TWAP_AT(LastLoginQuery, m_flag52, 52);
TWAP_AT(LastLoginQuery, m_int56, 56);
TWAP_AT(LastLoginRecord, m_ip, 145);
TWAP_AT(LastLoginRecord, m_mac, 161);
TWAP_AT(LastLoginRecord, m_date, 182);
TWAP_AT(LastLoginRecord, m_time, 191);

#undef TWAP_RECORD
#undef TWAP_AT

}  // namespace twap

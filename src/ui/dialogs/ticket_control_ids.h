// Control numbers of the manual order ticket. Each is also the control's object name (the decimal
// number), which is how tests and screenshots find it; OrderTicketDialog::Static and ::Button take
// these numbers. The comment says what the control shows, with its caption where it has one.
#pragma once

namespace twap {

// Entry side.
inline constexpr int kTicketCodeEdit = 1042;               // code entry after "证券代码"
inline constexpr int kTicketPriceEdit = 1043;              // price entry after "委托价格"
inline constexpr int kTicketVolumeEdit = 1044;             // volume entry after "委托数量"
inline constexpr int kTicketSecurityName = 1046;           // security name under the code entry
inline constexpr int kTicketPriceDown = 1121;              // price step down (arrow button)
inline constexpr int kTicketPriceUp = 1122;                // price step up (arrow button)
inline constexpr int kTicketVolumeDown = 1124;             // volume step down (arrow button)
inline constexpr int kTicketVolumeUp = 1126;               // volume step up (arrow button)
inline constexpr int kTicketLimitDownPrice = 1135;         // value after "跌停"
inline constexpr int kTicketLimitUpPrice = 1136;           // value after "涨停"
inline constexpr int kTicketVolumeInWords = 1176;          // the volume in Chinese numerals, under the volume
inline constexpr int kTicketMaxBuy = 1175;                 // value after "最大可买"
inline constexpr int kTicketMaxSell = 1137;                // value after "最大可卖"
inline constexpr int kTicketMaxCreditBuy = 1178;           // value after "最大可融" (credit mode)
inline constexpr int kTicketMaxCreditSell = 1179;          // value after "最大可融券" (credit mode)
inline constexpr int kTicketMaxCreditBuyCaption = 1194;    // the caption "最大可融"
inline constexpr int kTicketMaxCreditSellCaption = 1195;   // the caption "最大可融券"
inline constexpr int kTicketBuyButton = 1047;              // "买 入"
inline constexpr int kTicketSellButton = 1048;             // "卖 出"
inline constexpr int kTicketCreditBuyButton = 1049;        // "融资买入"
inline constexpr int kTicketCreditSellButton = 1050;       // "融券卖出"
inline constexpr int kTicketOddLotButton = 1197;           // "碎股卖出" (connect ticket only)

// Quotation panel.
inline constexpr int kTicketBoard = 1138;                  // board of the security: "沪A", "深A", "港股", "北京"
inline constexpr int kTicketPanelCode = 1139;              // security code
inline constexpr int kTicketPanelName = 1140;              // security name
inline constexpr int kTicketQuoteTime = 1141;              // value after "时间"
inline constexpr int kTicketLastPrice = 1157;              // value after "最新"
inline constexpr int kTicketChange = 1158;                 // value after "涨跌"
inline constexpr int kTicketChangePercent = 1159;          // value after "幅度"
// The five levels: rows "卖5" down to "卖1", then "买1" down to "买5"; each row shows the price, the
// volume and the volume's change since the last quote.
inline constexpr int kTicketAsk5Price = 1142;              // "卖5" price; "卖4".."卖1" follow
inline constexpr int kTicketAsk5Volume = 1147;             // "卖5" volume; "卖4".."卖1" follow
inline constexpr int kTicketAsk5Increment = 1152;          // "卖5" volume change; "卖4".."卖1" follow
inline constexpr int kTicketBid1Price = 1160;              // "买1" price; "买2".."买5" follow
inline constexpr int kTicketBid1Volume = 1165;             // "买1" volume; "买2".."买5" follow
inline constexpr int kTicketBid1Increment = 1170;          // "买1" volume change; "买2".."买5" follow
constexpr int TicketAskPriceId(int level) { return kTicketAsk5Price + (5 - level); }
constexpr int TicketAskVolumeId(int level) { return kTicketAsk5Volume + (5 - level); }
constexpr int TicketAskIncrementId(int level) { return kTicketAsk5Increment + (5 - level); }
constexpr int TicketBidPriceId(int level) { return kTicketBid1Price + (level - 1); }
constexpr int TicketBidVolumeId(int level) { return kTicketBid1Volume + (level - 1); }
constexpr int TicketBidIncrementId(int level) { return kTicketBid1Increment + (level - 1); }

// Order list and its buttons.
inline constexpr int kTicketOrderList = 1045;              // list of the day's manual orders
inline constexpr int kTicketOnlyCancellable = 1053;        // check box "仅查可撤委托"
inline constexpr int kTicketCancelResult = 1177;           // outcome of the latest cancel, beside the check box
inline constexpr int kTicketRefreshButton = 1104;          // "刷 新"
inline constexpr int kTicketCancelAllButton = 1203;        // "全部撤单"
inline constexpr int kTicketCloseButton = 2;               // "关 闭"
inline constexpr int kTicketDropList = 1204;               // list of the securities under one code, below the code entry

}  // namespace twap

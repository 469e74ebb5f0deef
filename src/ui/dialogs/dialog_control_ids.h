// Control numbers of the smaller dialogs (login, lock, add strategy, one-key, fund transfer,
// strategy order cancel, disclaimer, data export), as the object names their controls carry (the
// decimal number). The comment says what the control is, with its caption where it has one. The
// order ticket and the strategy editor have their own lists beside them.
#pragma once

namespace twap {

// Login dialog.
inline constexpr char kLoginDialog[] = "1203";             // the dialog itself
inline constexpr char kLoginSystem[] = "1193";             // list after "交易系统": "0-普通交易", "1-信用交易"
inline constexpr char kLoginAccount[] = "1032";            // entry after "客 户 号"
inline constexpr char kLoginPassword[] = "1036";           // entry after "交易密码"
inline constexpr char kLoginCaptcha[] = "1201";            // entry after "验 证 码"
inline constexpr char kLoginRefreshCaptcha[] = "1202";     // "刷新" beside the captcha picture
inline constexpr char kLoginButton[] = "1";                // "登    录"
inline constexpr char kLoginExit[] = "2";                  // "退    出"
inline constexpr char kLoginNetwork[] = "3";               // "网络设置"
inline constexpr char kLoginStatus[] = "1034";             // status line ("连接服务器..." and the like)

// Lock dialog.
inline constexpr char kLockAccount[] = "1032";             // entry after "客户号" (read-only)
inline constexpr char kLockPassword[] = "1036";            // entry after "密 码"
inline constexpr char kLockUnlock[] = "1";                 // "解   锁"
inline constexpr char kLockStatus[] = "1034";              // status line

// Add-strategy dialog.
inline constexpr char kAddStrategyCode[] = "1049";         // entry after "证券代码"
inline constexpr char kAddStrategyMarket[] = "1128";       // list after "市场": "自动", "上海", ...
inline constexpr char kAddStrategyName[] = "1130";         // security name found for the code
inline constexpr char kAddStrategyNote[] = "1188";         // entry after "备注"
inline constexpr char kAddStrategyOk[] = "1";              // "确定"
inline constexpr char kAddStrategyCancel[] = "2";          // "取消"
inline constexpr char kAddStrategyDropList[] = "1204";     // list of the securities under one code

// One-key dialog.
inline constexpr char kOneKeyPriceType[] = "1190";         // list after "报单价格类型"
inline constexpr char kOneKeyOrderSeconds[] = "1114";      // entry after "报单间隔(秒)"
inline constexpr char kOneKeyCancelSeconds[] = "1191";     // entry after "撤单间隔(秒)"
inline constexpr char kOneKeyVolume[] = "1196";            // entry after "每笔数量"
inline constexpr char kOneKeyStart[] = "1";                // "启动"
inline constexpr char kOneKeyClose[] = "2";                // "关闭"

// Fund transfer dialog.
inline constexpr char kTransferDirection[] = "1000";       // list after "划转方向"
inline constexpr char kTransferBalance[] = "1020";         // value after "可划余额"
inline constexpr char kTransferAmount[] = "1002";          // entry after "划转金额"
inline constexpr char kTransferBankPassword[] = "1004";    // entry after "银行密码"
inline constexpr char kTransferFundPassword[] = "1006";    // entry after "资金密码"
inline constexpr char kTransferButton[] = "1";             // "划   转"

// Strategy order cancel dialog.
inline constexpr char kStrategyCancelList[] = "1180";      // list of the strategies' orders
inline constexpr char kStrategyCancelShowCancelled[] = "1185";  // check box "显示已撤委托"
inline constexpr char kStrategyCancelStrategyFilter[] = "1186";  // entry after "策略号筛选"
inline constexpr char kStrategyCancelCodeFilter[] = "1189";      // entry after "股票筛选"
inline constexpr char kStrategyCancelResult[] = "1187";    // outcome of the latest cancel
inline constexpr char kStrategyCancelRefresh[] = "1182";   // "刷新"
inline constexpr char kStrategyCancelBatch[] = "1179";     // "批量撤单"
inline constexpr char kStrategyCancelClose[] = "2";        // "关 闭"

// Disclaimer dialog.
inline constexpr char kDisclaimerText[] = "1206";          // the disclaimer text
inline constexpr char kDisclaimerAgree[] = "1";            // "我已阅读并且同意签署", with the countdown
inline constexpr char kDisclaimerCancel[] = "2";           // "取消"

// Data export dialog.
inline constexpr char kExportOrders[] = "1190";            // "委托明细"
inline constexpr char kExportTrades[] = "1191";            // "成交明细"
inline constexpr char kExportPositions[] = "1";            // "股份明细"

}  // namespace twap

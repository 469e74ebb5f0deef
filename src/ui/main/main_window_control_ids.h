// Control numbers of the main window and of the small boxes it opens, as the object names their
// controls carry (the decimal number). MainWindow::ButtonOf takes these names, and tests and
// screenshots find the controls by them. The comment says what the control is, with its caption
// where it has one.
#pragma once

namespace twap {

// Strategy list and its buttons.
inline constexpr char kMainStrategyCaption[] = "1003";    // "策略信息（双击策略查看详细信息）"
inline constexpr char kMainStrategyList[] = "1001";       // list of the strategies
inline constexpr char kMainSelectAll[] = "1005";          // "全选"
inline constexpr char kMainInvertSelection[] = "1007";    // "反选"
inline constexpr char kMainOneKeyCheck[] = "1189";        // check box "启用一键撤补"
inline constexpr char kMainStart[] = "1018";              // "启动(F1)", "一键撤补" while one-key is on
inline constexpr char kMainStop[] = "1038";               // "停止(F2)"
inline constexpr char kMainPause[] = "1039";              // "暂停(F3)"
inline constexpr char kMainSetParameters[] = "1010";      // "设置参数"
inline constexpr char kMainViewLog[] = "1017";            // "查看日志"

// Funds and status line.
inline constexpr char kMainFundCaption[] = "1023";        // "资金信息"
inline constexpr char kMainTotalAssets[] = "1055";        // "总资产:..."
inline constexpr char kMainFundsTime[] = "9190";  // "(HH:MM:SS更新)": the fund row's and the total's last update
inline constexpr char kMainMarketLink[] = "1012";         // "行情通讯..." state of the market link
inline constexpr char kMainTradeLink[] = "1013";          // "交易通讯..." state of the trade link
inline constexpr char kMainClock[] = "1015";              // the time of day
inline constexpr char kMainRequestLine[] = "requests";    // orders and cancels today, the limits in force
inline constexpr char kMainFundList[] = "1022";           // list of the fund accounts

// Account tabs and the buttons beside them.
inline constexpr char kMainOnlyStrategyCodes[] = "1085";  // check box "只显示策略相关的股票信息"
inline constexpr char kMainAbortProfitTaking[] = "1202";  // "取消止盈"
inline constexpr char kMainExportData[] = "1120";         // "导出数据"
inline constexpr char kMainTabs[] = "1059";               // the tabs "股份", "委托", "成交", "提示信息"
inline constexpr char kMainPositionList[] = "1025";       // tab "股份"
inline constexpr char kMainOrderList[] = "1072";          // tab "委托"
inline constexpr char kMainTradeList[] = "1061";          // tab "成交"
inline constexpr char kMainTipList[] = "1088";            // tab "提示信息"

// Right-hand buttons.
inline constexpr char kMainLockWindow[] = "1027";         // "锁定窗口"
inline constexpr char kMainRefreshFunds[] = "1028";       // "刷新资金股份"
inline constexpr char kMainStrategyCancel[] = "1031";     // "策略撤单"
inline constexpr char kMainManualOrder[] = "1029";        // "手工补单"
inline constexpr char kMainConnectManualOrder[] = "1030"; // "深港通手工补单"
inline constexpr char kMainFundTransfer[] = "1041";       // "资金划转"
inline constexpr char kMainAbout[] = "16";                // "关于 %s(&A)...": the product name
inline constexpr char kMainExit[] = "2";                  // "退出"

// Auto-closing box.
inline constexpr char kAutoCloseIcon[] = "1127";          // the information icon
inline constexpr char kAutoCloseText[] = "1125";          // the message
inline constexpr char kAutoCloseOk[] = "1";               // "确定"

// About box.
inline constexpr char kAboutProduct[] = "1131";           // "%s，版本 %s": product name, version

// Strategy details dialog.
inline constexpr char kDetailsStrategy[] = "1057";        // "策  略  名:   ..."
inline constexpr char kDetailsState[] = "1116";           // "状      态:   ..."
inline constexpr char kDetailsCurrentSlice[] = "1107";    // "当前时间片:   ..."
inline constexpr char kDetailsSlices[] = "1097";          // one line per time slice

// Strategy view (opened from the strategy list's context menu).
inline constexpr char kStrategyViewDialog[] = "2100";      // "执行视图 - CODE NAME"
inline constexpr char kStrategyViewVolumeChart[] = "2101"; // "计划与成交": planned against traded volume
inline constexpr char kStrategyViewPriceChart[] = "2102";  // "成交与市场价格": fills, last price, VWAP, TWAP
inline constexpr char kStrategyViewFigures[] = "2103";     // the figures, one row each
inline constexpr char kStrategyViewChildOrders[] = "2104"; // the child-order settings and participation by slice

}  // namespace twap

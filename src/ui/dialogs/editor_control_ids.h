// Control numbers of the strategy parameter editor, as the object names its controls carry (the
// decimal number); tests and screenshots find the controls by them. The comment says what the
// control is, with its caption where it has one.
#pragma once

namespace twap {

// Tables.
inline constexpr char kEditorStrategyTable[] = "1091";       // strategies: "策略号", "证券代码", "证券名称"
inline constexpr char kEditorSliceTable[] = "1090";          // time slices of the selected strategy

// Direction.
inline constexpr char kEditorBuy[] = "1118";                 // radio button "买入"
inline constexpr char kEditorSell[] = "1115";                // radio button "卖出"
inline constexpr char kEditorCreditBuy[] = "1114";           // radio button "融资买入"
inline constexpr char kEditorCreditSell[] = "1116";          // radio button "融券卖出"

// Slice entry.
inline constexpr char kEditorStartTime[] = "1093";           // time after "开始时间"
inline constexpr char kEditorEndTime[] = "1094";             // time after "结束时间"
inline constexpr char kEditorTotal[] = "1070";               // entry after "片内总量"
inline constexpr char kEditorSingle[] = "1044";              // entry after "每笔数量"
inline constexpr char kEditorPriceType[] = "1063";           // list after "缺省价格类型"
inline constexpr char kEditorMarketTypeCaption[] = "1184";   // the caption "市价类型"
inline constexpr char kEditorMarketType[] = "1064";          // list after "市价类型"
inline constexpr char kEditorOrderPriceCaption[] = "1187";   // the caption "报单价格(元)"
inline constexpr char kEditorOrderPrice[] = "1109";          // entry after "报单价格(元)"
inline constexpr char kEditorOptimizeCaption[] = "1185";     // the caption "报价优化" / "报价优化价差"
inline constexpr char kEditorOptimize[] = "1108";            // entry after "报价优化"
inline constexpr char kEditorOptimizeUnit[] = "1200";        // list of the optimisation unit (ticks or percent)
inline constexpr char kEditorProtectRatioCaption[] = "1183"; // the caption "保护比例"
inline constexpr char kEditorProtectRatio[] = "1045";        // entry after "保护比例"
inline constexpr char kEditorProtectPercentSign[] = "1186";  // the "%" after the protect ratio
inline constexpr char kEditorCancelType[] = "1178";          // list after "撤单类型"
inline constexpr char kEditorLimitCaption[] = "1123";        // the caption "限价(元)" / "上限价格(元)" / "下限价格(元)"
inline constexpr char kEditorLimitPrice[] = "1106";          // entry after the limit caption
inline constexpr char kEditorCancelSeconds[] = "1113";       // entry after "撤单时间(秒)"
inline constexpr char kEditorRisingGate[] = "1189";          // check box "一分钟阳线判断"
inline constexpr char kEditorEstimate[] = "1098";            // "预计笔数：..." under the entry

// Buttons.
inline constexpr char kEditorAddSlice[] = "1096";            // "添加时间片"
inline constexpr char kEditorDeleteSlice[] = "1095";         // "删除时间片"
inline constexpr char kEditorAddStrategy[] = "5";            // "增加策略"
inline constexpr char kEditorDeleteStrategy[] = "6";         // "删除策略"
inline constexpr char kEditorClearStrategies[] = "8";        // "清空策略"
inline constexpr char kEditorImport[] = "1021";              // "导入策略"
inline constexpr char kEditorExport[] = "1030";              // "导出策略"
inline constexpr char kEditorSave[] = "1112";                // "保  存"
inline constexpr char kEditorClose[] = "2";                  // "关  闭"
inline constexpr char kEditorSchedulePreview[] = "2001";     // "计划预览": opens the schedule preview

// The schedule preview.
inline constexpr char kPreviewSummary[] = "2002";            // orders, order messages, busiest second
inline constexpr char kPreviewWarnings[] = "2003";           // the start's warnings, or "无启动警告"
inline constexpr char kPreviewTable[] = "2004";              // one row per scheduled order

// The report of an import that left lines out.
inline constexpr char kImportReport[] = "2010";              // the window
inline constexpr char kImportReportSummary[] = "2011";       // "导入策略：成功%d条，失败%d条"
inline constexpr char kImportReportLines[] = "2012";         // one row per failed line: number and reason

// In-place editors of a slice table cell.
inline constexpr char kEditorCellEdit[] = "1100";            // text of a number or price cell
inline constexpr char kEditorCellList[] = "1101";            // choice of a list cell
inline constexpr char kEditorCellTime[] = "1102";            // time of a start or end cell
inline constexpr char kEditorEstimateBox[] = "1103";         // the estimate shown beside a cell being edited

}  // namespace twap

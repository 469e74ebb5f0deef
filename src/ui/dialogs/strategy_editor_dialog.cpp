/*
 * Edits a list of strategies and their time slices, working on a copy of the current strategy's
 * slices. Selecting a strategy copies its slices into m_working; adding, deleting or editing a
 * slice changes that copy, sets m_modified and redraws the table with FillSliceList. SavePrompt is
 * the one place that writes m_working back to the strategy, after asking and checking. The default
 * strategy file is written on closing and after an import that added strategies, not by the save
 * button. The floating cell editors share m_hitRow and m_hitColumn, which must name the edited
 * cell before an editor is committed.
 */
#include "ui/dialogs/strategy_editor_dialog.h"

#include "engine/child_order_shaping.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QRegularExpressionValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <utility>

#include "engine/child_order_shaping.h"
#include "engine/risk_limits.h"
#include "engine/schedule_preview.h"
#include "engine/slice_start_rules.h"
#include "gateway/account_book.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/string_ids.h"
#include "strategy/slice_rules.h"
#include "ui/dialogs/add_strategy_dialog.h"
#include "ui/widgets/child_order_fields.h"
#include "ui/dialogs/editor_control_ids.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/dialogs/import_report_dialog.h"
#include "ui/dialogs/schedule_preview_dialog.h"
#include "ui/ui_text.h"
#include "ui/widgets/tool_tips.h"
#include "ui/widgets/input_edits.h"

namespace twap {
namespace {

// Shared by import and export, so a file saved under one dialog's filter is listed by the other.
constexpr const char* kCsvFilter = "(*.csv)";

// Qt makes push buttons in a dialog auto-default, so Enter in a field could click one of them.
// Turning this off leaves Enter to eventFilter and keyPressEvent, which commit the open cell
// editor.
QPushButton* Button(int textId, const char* id, QWidget* parent) {
  auto* b = new QPushButton(T(textId), parent);
  b->setObjectName(id);
  b->setAutoDefault(false);
  return b;
}

// Hands back the same pointer with its own type, so a field is created, named and stored in one
// expression. The names are also the keys of the tool tip list in the constructor.
template <class W>
W* Named(W* w, const char* id) {
  w->setObjectName(id);
  return w;
}

// Starts without rows; the fill functions set the count. Qt's own cell editing is switched off
// because slice cells are edited by the floating widgets that OpenCellEditor places, and their
// values go through the commit checks before a cell shows them.
QTableWidget* MakeTable(int columns, const char* id, QWidget* parent) {
  auto* t = new QTableWidget(0, columns, parent);
  t->setObjectName(id);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setShowGrid(true);
  t->verticalHeader()->hide();
  t->verticalHeader()->setDefaultSectionSize(22);
  t->horizontalHeader()->setMinimumSectionSize(20);
  return t;
}

// `extra` goes straight after the loaded text; the delete question uses it to append the
// strategy's code. An answer other than yes counts as no.
bool Yes(int textId, const std::string& extra = {}) {
  return ShowMessageBox(LoadText(textId) + extra, "", MsgButtons::kYesNo) == IDYES;
}

// Silent for a passed check, so a caller can hand over a result without testing it first, as
// RefreshEstimate does.
void Box(const RuleResult& r) {
  if (!r.Ok()) ShowMessageBox(r.text);
}

// Turns each CR LF pair into a single LF for the Qt text widgets: "a\r\nb" becomes "a\nb" and
// shows as two lines.
QString Display(const std::string& s) { return Q(s).replace("\r\n", "\n"); }

}  // namespace

// `files` may be null: import and export then get an empty path and return without doing anything.
StrategyEditorDialog::StrategyEditorDialog(const AccountBook* store, StrategyList& strategies, bool creditMode,
                                           StrategyFileState* fileState, WindowHandle mainWnd, FileDialogs* files,
                                           QWidget* parent)
    : QDialog(parent),
      m_store(store),
      m_strategies(strategies),
      m_credit(creditMode),
      m_fileState(fileState),
      m_mainWnd(std::move(mainWnd)),
      m_files(files) {
  setObjectName("deZARedOvuzidido");
  setWindowTitle(T(kTextEditorTitle));
  // OnAddStrategy reaches the add dialog through this function object, which returns false when
  // the user cancels. The child order settings have no output parameter, so they are left in
  // m_addedChildOrders for OnAddStrategy to take.
  m_addRunner = [this, store, credit = creditMode](QWidget* parent, std::string* code, std::string* note) {
    AddStrategyDialog dlg(store, credit, parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    *code = dlg.Code();
    *note = dlg.Note();
    m_addedChildOrders = dlg.ChildOrders();
    return true;
  };
  BuildControls();
  // Keyed by the object names that BuildControls gives the widgets, so it has to come after that
  // call.
  SetToolTips(this, {{kEditorStartTime, kTipEditorStartTime}, {kEditorEndTime, kTipEditorEndTime},
                      {kEditorTotal, kTipEditorTotal}, {kEditorSingle, kTipEditorSingle},
                      {kEditorPriceType, kTipEditorPriceType}, {kEditorMarketType, kTipEditorMarketType},
                      {kEditorOrderPrice, kTipEditorOrderPrice}, {kEditorOptimize, kTipEditorOptimize},
                      {kEditorCancelType, kTipEditorCancelType}, {kEditorLimitPrice, kTipEditorLimitPrice},
                      {kEditorCancelSeconds, kTipEditorCancelSeconds},
                      {kEditorSchedulePreview, kTipEditorSchedulePreview}});
  // No strategy is current yet: the strategy table is filled without a selection, and the slice
  // table shows only its total row.
  FillStrategyList();
  FillSliceList();
}

StrategyEditorDialog::~StrategyEditorDialog() = default;

void StrategyEditorDialog::BuildControls() {
  // Built in the order of the controls (the tab order follows it).
  BuildTables();
  // The build steps depend on each other. LayOutSliceEntry places the buttons and fields made by
  // the two calls before it, and BuildCellEditors needs the slice table's viewport. ConnectFields
  // runs last, so the starting values set while building do not reach handlers that expect a
  // current strategy or finished widgets.
  BuildDirectionButtons();
  const SliceFieldExtras extras = BuildSliceFields();
  QGridLayout* entry = LayOutSliceEntry(extras);
  auto* top = new QHBoxLayout;
  top->addWidget(m_strategyTable, 1);
  top->addLayout(entry, 2);
  QHBoxLayout* commands = BuildCommandRow();
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top, 3);
  lay->addWidget(m_sliceTable, 3);
  lay->addLayout(commands);

  BuildCellEditors();
  ConnectFields();
  resize(1100, 720);
}

void StrategyEditorDialog::BuildTables() {
  m_strategyTable = MakeTable(3, kEditorStrategyTable, this);
  m_strategyTable->setHorizontalHeaderLabels(
      {T(kTextEditorColumnStrategyNo), T(kTextEditorColumnCode), T(kTextEditorColumnName)});
  m_strategyTable->setMinimumWidth(260);
  m_sliceTable = MakeTable(kSliceColumnCount, kEditorSliceTable, this);
  QStringList heads;
  // Indexed by slice column, like kExtra in ApplyColumnWidths. A new column needs an entry at the
  // same place in both; a missing one at the end would be zero without a compile error.
  static const int kSliceHeaders[kSliceColumnCount] = {
      kTextSliceColumnNo,           kTextSliceColumnStart,      kTextSliceColumnEnd,
      kTextSliceColumnTaskRatio,    kTextSliceColumnTotal,      kTextSliceColumnSingle,
      kTextSliceColumnPriceType,    kTextSliceColumnOrderPrice, kTextSliceColumnOptimize,
      kTextSliceColumnOptimizeMode, kTextSliceColumnCancelType, kTextSliceColumnCancelSeconds,
      kTextSliceColumnLimitPrice,   kTextSliceColumnMarketType, kTextSliceColumnRisingGate};
  for (int c = 0; c < kSliceColumnCount; ++c) heads << T(kSliceHeaders[c]);
  m_sliceTable->setHorizontalHeaderLabels(heads);
}

// All four buttons exist in either mode and the credit pair is only hidden without credit, so
// later code can use the pointers without a null check. The group keeps at most one of the four
// checked.
void StrategyEditorDialog::BuildDirectionButtons() {
  m_directions = new QButtonGroup(this);
  m_buy = Named(new QRadioButton(T(kTextEditorBuy), this), kEditorBuy);
  m_sell = Named(new QRadioButton(T(kTextEditorSell), this), kEditorSell);
  m_creditBuy = Named(new QRadioButton(T(kTextEditorCreditBuy), this), kEditorCreditBuy);
  m_creditSell = Named(new QRadioButton(T(kTextEditorCreditSell), this), kEditorCreditSell);
  m_directions->addButton(m_buy);
  m_directions->addButton(m_sell);
  m_directions->addButton(m_creditBuy);
  m_directions->addButton(m_creditSell);
  m_creditBuy->setVisible(m_credit);
  m_creditSell->setVisible(m_credit);
}

// The slice's fields; the two protection-ratio labels stay hidden and are only laid out.
StrategyEditorDialog::SliceFieldExtras StrategyEditorDialog::BuildSliceFields() {
  SliceFieldExtras extras;
  m_start = Named(new QTimeEdit(QTime(9, 30, 0), this), kEditorStartTime);
  m_end = Named(new QTimeEdit(QTime(10, 0, 0), this), kEditorEndTime);
  for (QTimeEdit* t : {m_start, m_end}) t->setDisplayFormat("HH:mm:ss");
  m_total = Named(new VolumeLineEdit(this), kEditorTotal);
  m_single = Named(new VolumeLineEdit(this), kEditorSingle);
  m_total->setMaxLength(9);
  m_single->setMaxLength(9);
  m_priceType = Named(new QComboBox(this), kEditorPriceType);
  // Items are added in index order, so the combo's current index is itself the price type number.
  // SetCurrentIndex(kEditorPriceAsk1) and the comparisons in OnPriceTypeChanged rely on that.
  for (int i = 0; i < kEditorPriceTypeCount; ++i) m_priceType->addItem(Q(EditorPriceTypeDisplay(i, ThreadLanguage())));
  m_marketLabel = Named(new QLabel(T(kTextEditorMarketType), this), kEditorMarketTypeCaption);
  m_marketType = Named(new QComboBox(this), kEditorMarketType);
  m_orderPriceLabel = Named(new QLabel(T(kTextEditorOrderPrice), this), kEditorOrderPriceCaption);
  m_orderPrice = Named(new AmountLineEdit(this, 3, 9), kEditorOrderPrice);
  m_optimizeLabel = Named(new QLabel(T(kTextEditorOptimize), this), kEditorOptimizeCaption);
  m_optimize = Named(new QLineEdit(this), kEditorOptimize);
  m_optimize->setMaxLength(9);
  m_optimizeUnit = Named(new QComboBox(this), kEditorOptimizeUnit);
  m_optimizeUnit->addItems({"tick", "%"});
  // A signed whole number of ticks, or a signed percentage with decimals.
  auto* wholeTicks = new QRegularExpressionValidator(QRegularExpression("[+-]?[0-9]*"), m_optimize);
  auto* percentage = new QRegularExpressionValidator(QRegularExpression("[+-]?[0-9]*\\.?[0-9]*"), m_optimize);
  // The unit list was filled before the connection below, so its change to the first item ("tick")
  // switched nothing. The matching validator is therefore set by hand; later changes go through
  // the lambda.
  m_optimize->setValidator(wholeTicks);
  connect(m_optimizeUnit, &QComboBox::currentIndexChanged, m_optimize,
          [this, wholeTicks, percentage](int mode) {
            m_optimize->setValidator(mode == kOptimizePercent ? percentage : wholeTicks);
          });
  extras.protectLabel = Named(new QLabel(T(kTextEditorProtectRatio), this), kEditorProtectRatioCaption);
  m_protectRatio = Named(new QLineEdit(this), kEditorProtectRatio);
  extras.percent = Named(new QLabel("%", this), kEditorProtectPercentSign);
  m_cancelMode = Named(new QComboBox(this), kEditorCancelType);
  // The position is the cancel mode number, which OnCancelModeChanged compares with kCancelManual
  // and OnAddSlice passes on.
  for (int i = 0; i < 3; ++i) m_cancelMode->addItem(Q(CancelModeDisplay(i, ThreadLanguage())));
  m_limitLabel = Named(new QLabel(T(kTextEditorLimitPrice), this), kEditorLimitCaption);
  m_limitPrice = Named(new AmountLineEdit(this, 3, 9), kEditorLimitPrice);
  m_cancelSeconds = Named(new VolumeLineEdit(this), kEditorCancelSeconds);
  m_cancelSeconds->setMaxLength(3);
  m_cancelSeconds->setText("5");
  m_risingGate = Named(new QCheckBox(T(kTextEditorRisingGate), this), kEditorRisingGate);
  // In English the box is hidden, so the user cannot tick it and a slice added there is entered
  // with the gate off.
  m_risingGate->setVisible(!IsEnglish());
  m_childOrders = new ChildOrderFields(this);
  m_estimate = Named(new QLabel(this), kEditorEstimate);
  m_estimate->setMinimumHeight(50);
  m_estimate->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return extras;
}

// `r` is the grid row and is advanced in the call that adds the last cell of each row. A widget
// inserted after that call lands one row lower, so new cells belong before the `r++`.
QGridLayout* StrategyEditorDialog::LayOutSliceEntry(const SliceFieldExtras& extras) {
  auto* entry = new QGridLayout;
  int r = 0;
  auto* dirs = new QHBoxLayout;
  for (QRadioButton* b : {m_buy, m_sell, m_creditBuy, m_creditSell}) dirs->addWidget(b);
  dirs->addStretch();
  entry->addLayout(dirs, r++, 0, 1, 4);
  entry->addWidget(new QLabel(T(kTextEditorStartTime), this), r, 0);
  entry->addWidget(m_start, r, 1);
  entry->addWidget(new QLabel(T(kTextEditorEndTime), this), r, 2);
  entry->addWidget(m_end, r++, 3);
  entry->addWidget(new QLabel(T(kTextEditorTotal), this), r, 0);
  entry->addWidget(m_total, r, 1);
  entry->addWidget(new QLabel(T(kTextEditorSingle), this), r, 2);
  entry->addWidget(m_single, r++, 3);
  entry->addWidget(new QLabel(T(kTextEditorDefaultPriceType), this), r, 0);
  entry->addWidget(m_priceType, r, 1);
  entry->addWidget(m_marketLabel, r, 2);
  entry->addWidget(m_marketType, r++, 3);
  entry->addWidget(m_orderPriceLabel, r, 0);
  entry->addWidget(m_orderPrice, r, 1);
  entry->addWidget(m_optimizeLabel, r, 2);
  auto* opt = new QHBoxLayout;
  opt->addWidget(m_optimize);
  opt->addWidget(m_optimizeUnit);
  entry->addLayout(opt, r++, 3);
  entry->addWidget(extras.protectLabel, r, 0);
  entry->addWidget(m_protectRatio, r, 1);
  entry->addWidget(extras.percent, r++, 2);
  entry->addWidget(new QLabel(T(kTextEditorCancelType), this), r, 0);
  entry->addWidget(m_cancelMode, r, 1);
  entry->addWidget(m_limitLabel, r, 2);
  entry->addWidget(m_limitPrice, r++, 3);
  entry->addWidget(new QLabel(T(kTextEditorCancelSeconds), this), r, 0);
  entry->addWidget(m_cancelSeconds, r, 1);
  entry->addWidget(m_risingGate, r++, 2, 1, 2);
  entry->addWidget(m_childOrders, r++, 0, 1, 4);
  auto* sliceButtons = new QHBoxLayout;
  auto* addSlice = Button(kTextAddSlice, kEditorAddSlice, this);
  auto* delSlice = Button(kTextDeleteSlice, kEditorDeleteSlice, this);
  sliceButtons->addWidget(addSlice);
  sliceButtons->addWidget(delSlice);
  sliceButtons->addStretch();
  entry->addLayout(sliceButtons, r++, 0, 1, 4);
  entry->addWidget(m_estimate, r++, 0, 1, 4);
  // Hidden only after being placed, so they keep their grid cells while taking no room. The
  // protection ratio widgets are not shown again; the market type pair comes back when
  // OnPriceTypeChanged sees the market price type.
  extras.protectLabel->hide();
  m_protectRatio->hide();
  extras.percent->hide();
  m_marketLabel->hide();
  m_marketType->hide();
  connect(addSlice, &QPushButton::clicked, this, &StrategyEditorDialog::OnAddSlice);
  connect(delSlice, &QPushButton::clicked, this, &StrategyEditorDialog::OnDeleteSlice);
  return entry;
}

// The strategy list's commands, with save and close at the right.
QHBoxLayout* StrategyEditorDialog::BuildCommandRow() {
  auto* commands = new QHBoxLayout;
  auto* add = Button(kTextAddStrategy, kEditorAddStrategy, this);
  auto* del = Button(kTextDeleteStrategy, kEditorDeleteStrategy, this);
  auto* clear = Button(kTextClearStrategies, kEditorClearStrategies, this);
  auto* import = Button(kTextImportStrategies, kEditorImport, this);
  auto* exportButton = Button(kTextExportStrategies, kEditorExport, this);
  auto* save = Button(kTextSave, kEditorSave, this);
  auto* close = Button(kTextEditorClose, kEditorClose, this);
  auto* preview = Button(kTextSchedulePreview, kEditorSchedulePreview, this);
  // The stretch that follows separates these from save and close. The buttons are added here in a
  // different order from the one they were created in: preview is made last but stands before the
  // stretch.
  for (QPushButton* b : {add, del, clear, import, exportButton, preview}) commands->addWidget(b);
  connect(preview, &QPushButton::clicked, this, &StrategyEditorDialog::OnSchedulePreview);
  commands->addStretch();
  commands->addWidget(save);
  commands->addWidget(close);
  connect(add, &QPushButton::clicked, this, &StrategyEditorDialog::OnAddStrategy);
  connect(del, &QPushButton::clicked, this, &StrategyEditorDialog::OnDeleteStrategy);
  connect(clear, &QPushButton::clicked, this, &StrategyEditorDialog::OnClearAll);
  connect(import, &QPushButton::clicked, this, &StrategyEditorDialog::OnImport);
  connect(exportButton, &QPushButton::clicked, this, &StrategyEditorDialog::OnExport);
  // Save puts the edits into the strategy in memory. The file is written by OnClose.
  connect(save, &QPushButton::clicked, this, &StrategyEditorDialog::OnSave);
  connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
  return commands;
}

// In-place editors and the estimate box float over the slice list.
void StrategyEditorDialog::BuildCellEditors() {
  // The editors are children of the viewport, so the cell rectangle from visualRect can be used as
  // their geometry without converting coordinates.
  QWidget* vp = m_sliceTable->viewport();
  m_cellEdit = Named(new QLineEdit(vp), kEditorCellEdit);
  m_cellList = Named(new QComboBox(vp), kEditorCellList);
  m_cellTime = Named(new QTimeEdit(vp), kEditorCellTime);
  m_cellTime->setDisplayFormat("HH:mm:ss");
  m_estimateBox = Named(new QPlainTextEdit(vp), kEditorEstimateBox);
  m_estimateBox->setReadOnly(true);
  m_estimateBox->setFixedSize(250, 80);
  for (QWidget* w : std::initializer_list<QWidget*>{m_cellEdit, m_cellList, m_cellTime, m_estimateBox}) {
    w->setFont(font());
    w->hide();
  }
  // The filter sees Enter, Escape and the loss of focus before the editor handles them, which is
  // how a value is committed when the user clicks elsewhere.
  m_cellEdit->installEventFilter(this);
  m_cellTime->installEventFilter(this);
  m_cellList->installEventFilter(this);
  connect(m_cellEdit, &QLineEdit::textChanged, this, [this] { RefreshEstimateBox(); });
  // activated comes only from a choice by the user, not from filling the list or setting its index
  // in code, so opening the list commits nothing.
  connect(m_cellList, &QComboBox::activated, this, &StrategyEditorDialog::CommitDropList);
}

// The lists' clicks and the fields' changes.
void StrategyEditorDialog::ConnectFields() {
  connect(m_strategyTable, &QTableWidget::cellClicked, this, [this](int row, int) { OnSelectStrategy(row); });
  m_strategyTable->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_strategyTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // rowAt gives -1 below the last row, and such a right click is ignored. On a row the click
    // selects it, with the flag that makes OnSelectStrategy leave the direction buttons and their
    // defaults alone.
    const int row = m_strategyTable->rowAt(p.y());
    if (row >= 0) {
      m_strategyTable->selectRow(row);
      OnSelectStrategy(row, true);
    }
  });
  connect(m_buy, &QRadioButton::clicked, this, [this] { OnDirectionClicked(kDirBuy); });
  connect(m_creditBuy, &QRadioButton::clicked, this, [this] { OnDirectionClicked(kDirCreditBuy); });
  connect(m_sell, &QRadioButton::clicked, this, [this] { OnDirectionClicked(kDirSell); });
  connect(m_creditSell, &QRadioButton::clicked, this, [this] { OnDirectionClicked(kDirCreditSell); });
  connect(m_priceType, &QComboBox::activated, this, [this] { OnPriceTypeChanged(); });
  // The settings belong to the strategy and are saved with its slices.
  connect(m_childOrders, &ChildOrderFields::Edited, this, [this] {
    // Without a current strategy there is nothing to save the settings to, so no edit is recorded.
    if (m_current) m_modified = true;
  });
  connect(m_cancelMode, &QComboBox::activated, this, [this] { OnCancelModeChanged(); });
  // Keystrokes only update the estimate; a refusal is shown as a box once the value is committed
  // (Enter or leaving the field), so no keystroke is lost to a box.
  for (QLineEdit* volume : {m_total, m_single}) {
    connect(volume, &QLineEdit::textChanged, this, [this] { RefreshEstimate(); });
    connect(volume, &QLineEdit::editingFinished, this, [this] { RefreshEstimate(RefusalBox::kShow); });
  }
  connect(m_start, &QTimeEdit::timeChanged, this, [this] { RefreshEstimate(); });
  connect(m_end, &QTimeEdit::timeChanged, this, [this] { RefreshEstimate(); });
  connect(m_sliceTable, &QTableWidget::cellDoubleClicked, this, &StrategyEditorDialog::OpenCellEditor);
  // Only the row is noted on a click; the column is set when an editor is opened by a double
  // click.
  connect(m_sliceTable, &QTableWidget::cellClicked, this, [this](int row, int) { SetHitRow(row); });
}

// ---- Lists -------------------------------------------------------------------------------------

void StrategyEditorDialog::FillStrategyList() {
  // Table rows follow the order of All(). OnImport and OnDeleteStrategy rely on it when they pair
  // row 0 with front(), and OnAddStrategy when it takes the last row for the appended strategy.
  const auto all = m_strategies.All();
  m_strategyTable->setRowCount(static_cast<int>(all.size()));
  for (int r = 0; r < static_cast<int>(all.size()); ++r) {
    const Strategy& s = *all[r];
    std::string name = s.m_securityName;
    // A strategy without a name of its own shows the one found for its code. The looked-up name is
    // only displayed, not stored in the strategy.
    if (name.empty()) name = LookupSecurityFacts(m_store, s.m_code, m_credit).name;
    const QString texts[3] = {QString::number(s.m_strategyId), Q(s.m_code), Q(name)};
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      item->setTextAlignment(c < 2 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
      m_strategyTable->setItem(r, c, item);
    }
  }
  ApplyColumnWidths();
}

void StrategyEditorDialog::ApplyColumnWidths() {
  // The viewport is divided into 13 units, of which the columns take 3, 4 and 4. At 260 pixels a
  // unit is 20 and the widths are 60, 80 and 80. The lower bounds keep columns usable while the
  // table has almost no width.
  const int w = std::max(1, m_strategyTable->viewport()->width() / 13);
  m_strategyTable->setColumnWidth(0, std::max(20, 3 * w));
  m_strategyTable->setColumnWidth(1, std::max(20, 4 * w));
  m_strategyTable->setColumnWidth(2, std::max(20, 4 * w));
  // The base width is an eleventh of the viewport and kExtra adjusts it per column. At 1100 pixels
  // the base is 100, giving 65 for the first column, 106 for the two times and 220 for the last
  // two, unless a heading needs more. Fifteen columns then exceed the viewport.
  const int sw = std::max(1, m_sliceTable->viewport()->width() / 11);
  static const int kExtra[kSliceColumnCount] = {-35, 6, 6, 0, 0, 0, 0, 0, 0, 0, 60, 0, -20, 120, 120};
  // Never narrower than the heading (the English ones are longer): the list scrolls sideways instead.
  QHeaderView* header = m_sliceTable->horizontalHeader();
  for (int c = 0; c < kSliceColumnCount; ++c) {
    m_sliceTable->setColumnWidth(c, std::max({20, sw + kExtra[c], header->sectionSizeHint(c)}));
  }
}

void StrategyEditorDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  ApplyColumnWidths();
}

// The widths are computed again here because the viewports may get their real size only when the
// dialog is shown.
void StrategyEditorDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ApplyColumnWidths();
}

void StrategyEditorDialog::FillSliceList() {
  // The editors sit at the position of a cell that is about to be replaced, so they are closed
  // before the rows are rebuilt.
  HideCellEditors();
  int64_t sum = 0;
  // The total must be known before any row is written, because each cell's text is made with it.
  // With slices of 3000 and 1000 every call gets 4000.
  for (const TimeSlice& s : m_working) sum += s.totalVolume;
  const bool connect = m_current && IsConnectCode(m_current->m_code);
  const int decimals = PriceDecimalsOfTick(Facts().tick);
  const int lang = ThreadLanguage();
  const int rows = static_cast<int>(m_working.size());
  // One more row than there are slices: the last holds the totals. A table row equal to
  // m_working.size() is therefore not a slice, and code that indexes m_working by row must refuse
  // it.
  m_sliceTable->setRowCount(rows + 1);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kSliceColumnCount; ++c) {
      auto* item = new QTableWidgetItem(Q(SliceCellText(m_working[r], r, c, sum, connect, lang, decimals)));
      item->setTextAlignment(Qt::AlignCenter);
      m_sliceTable->setItem(r, c, item);
    }
  }
  for (int c = 0; c < kSliceColumnCount; ++c) {
    auto* item = new QTableWidgetItem(Q(SliceTotalCellText(c, sum, lang)));
    item->setTextAlignment(Qt::AlignCenter);
    m_sliceTable->setItem(rows, c, item);
  }
}

// ---- Strategy selection and defaults -----------------------------------------------------------

void StrategyEditorDialog::SetDirectionButtons(char d) {
  QRadioButton* b = nullptr;
  if (m_credit) {
    b = d == kDirSell ? m_sell : d == kDirBuy ? m_buy : d == kDirCreditBuy ? m_creditBuy : d == kDirCreditSell ? m_creditSell : nullptr;
  } else {
    b = d == kDirSell ? m_sell : m_buy;
  }
  if (!b) return;  // an unknown code leaves the buttons alone
  // setChecked does not emit clicked, so the defaults that go with the direction are applied by
  // the explicit call after it.
  b->setChecked(true);
  OnDirectionClicked(d);
}

// Returns 0 when no direction is chosen. The credit buttons count only in credit mode.
char StrategyEditorDialog::CheckedDirection() const {
  if (m_buy->isChecked()) return kDirBuy;
  if (m_sell->isChecked()) return kDirSell;
  if (m_credit && m_creditSell->isChecked()) return kDirCreditSell;
  if (m_credit && m_creditBuy->isChecked()) return kDirCreditBuy;
  return 0;
}

// m_current is assigned first because SetDirectionButtons ends in OnDirectionClicked, which shows
// a box and stops when there is no current strategy. `s` may be null, as when Find has no match;
// the working copy is then empty.
void StrategyEditorDialog::MakeCurrent(const StrategyPtr& s, bool setDirection) {
  m_current = s;
  if (s && setDirection) SetDirectionButtons(s->m_direction);
  ReloadWorking();
}

// Drops unsaved edits and takes the slices and settings from the strategy again. The flag is
// cleared after the settings are put into the fields, so a change signal from them cannot leave
// the fresh copy marked as modified.
void StrategyEditorDialog::ReloadWorking() {
  m_working = m_current ? m_current->CopySlices() : std::vector<TimeSlice>{};
  m_childOrders->Set(m_current ? m_current->ChildOrders() : ChildOrderSettings{});
  m_modified = false;
  m_hitRow = m_hitColumn = -1;
  FillSliceList();
}

void StrategyEditorDialog::OnSelectStrategy(int row, bool rightClick) {
  // A click on the selected row does nothing, so unsaved edits are not asked about and the working
  // copy is not reloaded.
  if (row < 0 || row == m_selectedRow) return;
  if (m_modified) {
    SavePrompt();
    // A flag still set after SavePrompt means the user wanted to save but a check refused. A left
    // click then goes back to the former row so the entry can be corrected; a right click moves on
    // and drops the edits.
    if (m_modified && !rightClick) {
      if (m_selectedRow >= 0) m_strategyTable->selectRow(m_selectedRow);
      return;
    }
    m_modified = false;
  }
  auto* idItem = m_strategyTable->item(row, 0);
  if (!idItem) return;
  m_selectedRow = row;
  MakeCurrent(m_strategies.Find(idItem->text().toInt()), !rightClick);
}

void StrategyEditorDialog::OnDirectionClicked(char direction) {
  if (!m_current) {
    ShowMessageBox(LoadText(kTextSelectStrategyBeforeDirection));
    return;
  }
  m_optimizeLabel->setText(T(kTextEditorOptimizeSpread));
  // Presets for the entry fields: a buy starts from the first ask price plus one tick with an
  // upper limit, a sell from the first bid minus one with a lower limit. Only the fields for the
  // next slice change; existing slices keep their values.
  if (IsBuyDirection(direction)) {
    m_optimize->setText("+1");
    m_limitLabel->setText(T(kTextEditorUpperLimit));
    m_priceType->setCurrentIndex(kEditorPriceAsk1);
  } else {
    m_optimize->setText("-1");
    m_limitLabel->setText(T(kTextEditorLowerLimit));
    m_priceType->setCurrentIndex(kEditorPriceBid1);
  }
  // setCurrentIndex does not emit activated, so the fields that depend on the price type are
  // updated by hand.
  OnPriceTypeChanged();
}

// Shows the fields that apply to the chosen price type and empties those that do not, so a value
// typed for another type is not passed to OnAddSlice from a hidden field.
void StrategyEditorDialog::OnPriceTypeChanged() {
  if (!m_current) {
    ShowMessageBox(LoadText(kTextSelectStrategyBeforePriceType));
    return;
  }
  m_protectRatio->clear();
  // The list stays empty except for the market price type, and OnAddSlice tests its item count to
  // decide whether the slice gets a market type name.
  m_marketType->clear();
  const int index = m_priceType->currentIndex();
  auto show = [](std::initializer_list<QWidget*> ws, bool visible) {
    for (QWidget* w : ws) w->setVisible(visible);
  };
  if (index == kEditorPriceMarket) {
    show({m_marketLabel, m_marketType}, true);
    show({m_optimizeUnit, m_optimize, m_limitLabel, m_limitPrice, m_orderPriceLabel, m_orderPrice}, false);
    m_limitPrice->clear();
    m_orderPrice->clear();
    m_orderPrice->setEnabled(false);
    m_marketType->addItem(Q(MarketTypeDisplay(0, ThreadLanguage())));
    m_marketType->setCurrentIndex(0);
    // A protective price is asked for where the exchange requires one.
    if (NeedsProtectivePrice(m_current->m_code, Facts())) show({m_limitLabel, m_limitPrice}, true);
  } else if (index == kEditorPriceLimit) {
    show({m_optimizeUnit, m_optimize, m_orderPriceLabel, m_orderPrice}, true);
    show({m_marketLabel, m_marketType, m_limitLabel, m_limitPrice}, false);
    m_limitPrice->clear();
    m_orderPrice->setEnabled(true);
  } else {
    show({m_optimizeUnit, m_optimize, m_limitLabel, m_limitPrice, m_orderPriceLabel, m_orderPrice}, true);
    show({m_marketLabel, m_marketType}, false);
    m_orderPrice->setEnabled(false);
    m_orderPrice->clear();
  }
}

// With manual cancelling the seconds field is disabled, but its text stays and is there again when
// another mode is chosen.
void StrategyEditorDialog::OnCancelModeChanged() { m_cancelSeconds->setEnabled(m_cancelMode->currentIndex() != kCancelManual); }

// Combines the picker's time of day with today's date, since slices hold full tick values and the
// picker shows only a time.
int64_t StrategyEditorDialog::PickerTicks(const QTimeEdit* edit) const {
  const QTime t = edit->time();
  return TodayAt(t.hour(), t.minute(), t.second());
}

void StrategyEditorDialog::RefreshEstimate(RefusalBox box) {
  EstimateResult r = LiveEstimate(U(m_total->text()), U(m_single->text()), PickerTicks(m_start), PickerTicks(m_end));
  // While typing, a refusal reads in the estimate's place; the box waits for the commit.
  m_estimate->setText(Display(r.box.Ok() ? r.text : r.box.text));
  if (box == RefusalBox::kShow) Box(r.box);
}

// Default facts when no strategy is current, so callers such as FillSliceList need no check of
// their own.
SecurityFacts StrategyEditorDialog::Facts() const {
  return m_current ? LookupSecurityFacts(m_store, m_current->m_code, m_credit) : SecurityFacts{};
}

// Covers the whole list, not just the current strategy. Clearing the list and deleting a slice are
// refused while it returns true.
bool StrategyEditorDialog::AnyRunning() const {
  for (const auto& s : m_strategies.All()) {
    if (s->Picture()->state == kStateRunning) return true;
  }
  return false;
}

// ---- Save, close ---------------------------------------------------------------------------------

void StrategyEditorDialog::SavePrompt() {
  // The current strategy may have left the list. Its edits then have nowhere to go, so the flag is
  // cleared without a question.
  if (!m_current || !m_strategies.Find(m_current->m_strategyId)) {
    m_modified = false;
    return;
  }
  const std::string question = StrFormat(LoadText(kTextSaveChangesTo).c_str(), m_current->m_code.c_str());
  if (ShowMessageBox(question, "", MsgButtons::kYesNo) != IDYES) {
    m_modified = false;
    return;
  }
  // Callers tell the outcome by m_modified. It is cleared after a save or a "no", and stays true
  // when the slices or the child order settings are refused.
  RuleResult r = CheckSlicesForSave(m_working, m_current->m_code, Facts());
  if (!r.Ok()) {
    Box(r);
    return;
  }
  ChildOrderSettings settings;
  std::string refusal;
  // Both checks come before the first write, so a refused setting leaves the strategy's slices
  // unchanged too.
  if (!m_childOrders->Read(&settings, &refusal)) {
    ShowMessageBox(refusal);
    return;
  }
  m_current->SetSlices(m_working);
  m_current->SetChildOrders(settings);
  m_modified = false;
}

void StrategyEditorDialog::OnSave() {
  if (!m_current) return;
  // A running strategy is refused before anything else, even when there is nothing to save; the
  // edits stay in the working copy.
  if (m_current->Picture()->state == kStateRunning) {
    ShowMessageBox(LoadText(kTextStrategyRunningNoModify));
    return;
  }
  if (!m_modified) return;
  // Slices out of time order are not offered for saving. The choice is then to drop the changes or
  // to go back and correct them.
  if (SlicesInOrder(m_working)) {
    SavePrompt();
  } else if (Yes(kTextWrongTimeAbandonChanges)) {
    ReloadWorking();
  }
}

// Returns false when the dialog has to stay open: the save was refused by a check, or the user did
// not want to give up slices in the wrong order.
bool StrategyEditorDialog::OnClose() {
  if (m_ended) return true;
  if (m_modified) {
    if (SlicesInOrder(m_working)) {
      SavePrompt();
      if (m_modified) return false;
    } else {
      if (!Yes(kTextWrongTimeAbandonChanges)) return false;
      ReloadWorking();
    }
  }
  SaveAllToDefaultFile();
  // Set before done(), so a close event that arrives from then on is accepted at once, without a
  // second question or a second write of the file.
  m_ended = true;
  done(QDialog::Accepted);
  return true;
}

void StrategyEditorDialog::SaveAllToDefaultFile() {
  ExportOptions o;
  o.creditMode = m_credit;
  // Only this write passes the shared file state along; an export to a file the user chooses
  // leaves it out.
  o.fileState = m_fileState;
  ExportStrategies(m_strategies, "", o);
}

// The close box takes the same path as the close button; ignoring the event keeps the window open
// when OnClose returns false.
void StrategyEditorDialog::closeEvent(QCloseEvent* e) {
  if (m_ended || OnClose()) {
    e->accept();
  } else {
    e->ignore();
  }
}

// ---- Strategy commands -------------------------------------------------------------------------

void StrategyEditorDialog::OnAddStrategy() {
  if (m_modified) SavePrompt();
  std::string code, note;
  if (!m_addRunner || !m_addRunner(this, &code, &note)) return;
  auto s = std::make_shared<Strategy>(code, m_strategies.NextStrategyId(), m_mainWnd);
  // exchange empties the member as it reads it, so these settings cannot carry over to a later
  // strategy.
  s->SetChildOrders(std::exchange(m_addedChildOrders, {}));
  // The note given in the dialog is kept as the strategy's own name.
  if (!note.empty()) s->m_securityName = note;
  m_strategies.Append(s);
  // A new strategy has no pending edits: the working copy is taken from it directly and the flag
  // is cleared.
  m_current = s;
  m_working = s->CopySlices();
  m_modified = false;
  FillStrategyList();
  m_selectedRow = m_strategyTable->rowCount() - 1;
  m_strategyTable->selectRow(m_selectedRow);
  m_strategyTable->setFocus();
  m_strategyTable->scrollToBottom();
  FillSliceList();
}

void StrategyEditorDialog::OnDeleteStrategy() {
  // The table's current row wins over the last selected one, which serves as a fallback when the
  // table has none.
  const int row = m_strategyTable->currentRow() >= 0 ? m_strategyTable->currentRow() : m_selectedRow;
  if (row < 0 || !m_strategyTable->item(row, 0)) {
    ShowMessageBox(LoadText(kTextSelectStrategyToDelete));
    return;
  }
  // The shared pointer keeps the strategy alive through the question and after Remove. It can be
  // null if the strategy is no longer in the list, which is tested once the user has confirmed.
  StrategyPtr s = m_strategies.Find(m_strategyTable->item(row, 0)->text().toInt());
  if (!Yes(kTextConfirmDeleteStrategy, U(m_strategyTable->item(row, 1)->text()))) return;
  if (!s) return;
  if (s->Picture()->state == kStateRunning) {
    ShowMessageBox(LoadText(kTextStrategyRunningNoDelete));
    return;
  }
  // The list drops its reference; threads or the dispatch still holding one keep it alive.
  m_strategies.Remove(s.get());
  FillStrategyList();
  const auto all = m_strategies.All();
  // After a deletion the first remaining strategy becomes current, or none when the list is empty:
  // row -1 and a null m_current, for which ReloadWorking shows an empty slice list.
  m_selectedRow = all.empty() ? -1 : 0;
  if (!all.empty()) {
    m_strategyTable->selectRow(0);
    m_strategyTable->setFocus();
  }
  m_current = all.empty() ? nullptr : all.front();
  ReloadWorking();
}

void StrategyEditorDialog::OnClearAll() {
  // One running strategy is enough to refuse, since clearing would remove it along with the rest.
  if (AnyRunning()) {
    ShowMessageBox(LoadText(kTextStrategyRunningNoClear));
    return;
  }
  if (!Yes(kTextConfirmClearStrategies)) return;
  m_strategies.Clear();
  m_current.reset();
  m_selectedRow = -1;
  m_working.clear();
  m_modified = false;
  FillStrategyList();
  FillSliceList();
}

void StrategyEditorDialog::OnImport() {
  const std::string path =
      m_files ? m_files->OpenFile(this, LoadText(kTextChooseStrategyFile), kCsvFilter) : std::string();
  if (path.empty()) return;
  // Edits in progress are offered for saving first: the import may change the current strategy.
  if (m_modified) SavePrompt();
  // The size before the import shows afterwards whether strategies were added. Only then is the
  // list filled again, the first strategy made current and the default file written.
  const size_t before = m_strategies.Size();
  ImportOptions o;
  o.creditMode = m_credit;
  o.parentWnd = m_mainWnd;
  o.showSummaryBox = false;  // the report below says it once, with the failed lines
  ImportResult r = ImportStrategies(m_strategies, path, o);
  if (r.opened) {
    // The report opens without blocking, so the steps below run while it is still on the screen.
    // The box for a clean import waits for the user first.
    if (r.failures.empty()) {
      ShowMessageBox(LoadText(kTextImportFinished), "", MsgButtons::kOk, MsgIcon::kInformation);
    } else {
      (new ImportReportDialog(r, this))->open();
    }
    if (m_strategies.Size() > before) {
      FillStrategyList();
      m_selectedRow = 0;
      m_strategyTable->selectRow(0);
      m_strategyTable->setFocus();
      m_current = m_strategies.All().front();
      SetDirectionButtons(m_current->m_direction);
      SaveAllToDefaultFile();
    }
  }
  // Runs even when the import added nothing, so the slice table again shows the current strategy's
  // stored slices.
  ReloadWorking();
}

void StrategyEditorDialog::OnExport() {
  const std::string path =
      m_files ? m_files->SaveFile(this, LoadText(kTextChooseOutputFile), kStrategyFileScratch, kCsvFilter)
              : std::string();
  if (path.empty()) return;
  ExportOptions o;
  o.creditMode = m_credit;
  ExportResult r = ExportStrategies(m_strategies, path, o);
  if (r.written) {
    ShowMessageBox(LoadText(kTextExportSucceeded), "", MsgButtons::kOk, MsgIcon::kInformation);
  } else {
    ShowMessageBox(r.error);
  }
}

// ---- Slices ------------------------------------------------------------------------------------

void StrategyEditorDialog::OnAddSlice() {
  // Collects the fields as typed, without parsing them here. CheckNewSlice judges them together
  // with the context and fills `slice`, which is used only when the check passes.
  SliceEntry e;
  e.start = PickerTicks(m_start);
  e.end = PickerTicks(m_end);
  e.direction = CheckedDirection();
  e.priceTypeIndex = m_priceType->currentIndex();
  // The combo shows the name in the interface language; the entry gets the fixed default name
  // instead. An empty list, meaning another price type, gives an empty name.
  e.marketTypeName = m_marketType->count() > 0 ? std::string(kMarketTypeDefaultName) : std::string();
  e.optimizeMode = m_optimizeUnit->currentIndex();
  e.optimizeText = U(m_optimize->text());
  e.totalText = U(m_total->text());
  e.perOrderText = U(m_single->text());
  e.cancelIndex = m_cancelMode->currentIndex();
  e.cancelText = U(m_cancelSeconds->text());
  e.orderPriceText = U(m_orderPrice->text());
  e.limitPriceText = U(m_limitPrice->text());
  e.risingGate = m_risingGate->isChecked();
  SliceEntryContext ctx;
  ctx.hasStrategy = m_current != nullptr;
  if (m_current) {
    ctx.running = m_current->Picture()->state == kStateRunning;
    ctx.code = m_current->m_code;
    ctx.strategyDirection = &m_current->m_direction;
    ctx.facts = Facts();
  }
  ctx.creditMode = m_credit;
  // Lets the check compare the entry with the slices already in the working copy, including
  // unsaved ones.
  ctx.working = &m_working;
  TimeSlice slice;
  RuleResult r = CheckNewSlice(e, ctx, &slice);
  if (!r.Ok()) {
    Box(r);
    return;
  }
  // InsertSliceOrdered chooses the position, so the new slice is not necessarily the last row.
  InsertSliceOrdered(m_working, std::move(slice));
  m_modified = true;
  FillSliceList();
}

void StrategyEditorDialog::SetHitRow(int row) {
  m_hitRow = row;
  if (row < 0) m_hitColumn = -1;
}

void StrategyEditorDialog::OnDeleteSlice() {
  // Refused while any strategy runs, unlike cell editing and saving, which look only at the
  // current one.
  if (AnyRunning()) {
    ShowMessageBox(LoadText(kTextStrategyRunningNoModify));
    return;
  }
  if (m_hitRow < 0) {
    ShowMessageBox(LoadText(kTextSelectSliceToDelete));
    return;
  }
  // The row must first have been marked by a click or key, but the table's current row then takes
  // over, so moving with the arrow keys deletes the row that is highlighted.
  if (m_sliceTable->currentRow() >= 0) m_hitRow = m_sliceTable->currentRow();
  // With three slices, rows 0 to 2 can be deleted and row 3 is the total, which is refused here
  // before it could index past the end of m_working.
  if (m_hitRow >= static_cast<int>(m_working.size())) {
    ShowMessageBox(LoadText(kTextTotalRowNoDelete));
    return;
  }
  m_working.erase(m_working.begin() + m_hitRow);
  m_modified = true;
  FillSliceList();
  // Clearing the mark means the next deletion needs a row to be chosen again, instead of taking
  // the slice that moved up into this place.
  m_hitRow = -1;
}

void StrategyEditorDialog::HideCellEditors() {
  m_cellEdit->hide();
  m_cellList->hide();
  m_cellTime->hide();
  m_estimateBox->hide();
}

// The position of an item is its meaning: CommitDropList passes the index on and derives the
// stored name from it. The order here must match the numbering used by EditorPriceTypeName and
// CancelModeName.
void StrategyEditorDialog::FillCellList(int column) {
  m_cellList->clear();
  const int lang = ThreadLanguage();
  if (column == kColPriceType) {
    for (int i = 0; i < kEditorPriceTypeCount; ++i) m_cellList->addItem(Q(EditorPriceTypeDisplay(i, lang)));
  } else if (column == kColOptimizeMode) {
    m_cellList->addItems({"tick", "%"});
  } else if (column == kColCancelMode) {
    for (int i = 0; i < 3; ++i) m_cellList->addItem(Q(CancelModeDisplay(i, lang)));
  } else if (column == kColMarketType) {
    m_cellList->addItem(Q(MarketTypeDisplay(0, lang)));
  } else if (column == kColRisingGate) {
    m_cellList->addItems(lang == kLangEnglish ? QStringList{"Stop", "Start"} : QStringList{"关闭", "开启"});
  }
}

void StrategyEditorDialog::OpenCellEditor(int row, int column) {
  if (m_current && m_current->Picture()->state == kStateRunning) {
    ShowMessageBox(LoadText(kTextStrategyRunningNoModify));
    return;
  }
  if (row < 0 || column < 0) {
    m_hitRow = m_hitColumn = -1;
    return;
  }
  if (row >= static_cast<int>(m_working.size())) return;  // the total row is never edited
  const TimeSlice& s = m_working[row];
  // EditorForCell picks the widget from the column, the slice and the security. A cell it gives no
  // editor for is left as it is, and an editor already open stays.
  const CellEditor kind = EditorForCell(column, s, m_current ? m_current->m_code : std::string(), Facts());
  if (kind == CellEditor::kNone) return;
  HideCellEditors();
  // Recorded before the editor is shown, because RefreshEstimateBox and the commit functions find
  // their slice and field through these two members.
  m_hitRow = row;
  m_hitColumn = column;
  const QRect cell = m_sliceTable->visualRect(m_sliceTable->model()->index(row, column));
  const QString text = m_sliceTable->item(row, column) ? m_sliceTable->item(row, column)->text() : QString();
  switch (kind) {
    case CellEditor::kTime: {
      const int64_t ticks = column == kColStart ? s.start : s.end;
      const LocalTime lt = ToLocal(ticks);
      m_cellTime->setTime(QTime(lt.hour, lt.minute, lt.second));
      // The picker is drawn ten pixels wider and higher than the cell.
      m_cellTime->setGeometry(cell.adjusted(0, 0, 10, 10));
      m_cellTime->show();
      m_cellTime->setFocus();
      break;
    }
    case CellEditor::kEdit:
      m_cellEdit->setGeometry(cell);
      m_cellEdit->setText(text);
      m_cellEdit->show();
      m_cellEdit->setFocus();
      m_cellEdit->selectAll();
      if (column == kColTotal || column == kColSingle) {
        m_estimateBox->move(cell.bottomRight());
        // setText ran while the editor was still hidden, so the refresh it triggered only hid the
        // box. This call shows it for the starting value.
        RefreshEstimateBox();
      }
      break;
    case CellEditor::kList: {
      QSignalBlocker block(m_cellList);
      FillCellList(column);
      // Integer division: at most 13 entries show before the list scrolls.
      m_cellList->setMaxVisibleItems(300 / 22);
      // The list starts at its first entry whatever the cell holds; the cell changes only if the
      // user picks an entry with another text.
      m_cellList->setCurrentIndex(0);
      m_cellList->setGeometry(cell);
      m_cellList->show();
      m_cellList->setFocus();
      break;
    }
    case CellEditor::kNone: break;
  }
}

// Estimates the slice as if the typed number were already committed. With a total of 5000 and 500
// per order, typing 8000 in the total cell estimates 8000 and 500. The box is hidden for other
// columns, without a valid slice row, or when the editor is not visible.
void StrategyEditorDialog::RefreshEstimateBox() {
  if (!m_estimateBox || m_hitRow < 0 || m_hitRow >= static_cast<int>(m_working.size()) ||
      (m_hitColumn != kColTotal && m_hitColumn != kColSingle) || !m_cellEdit->isVisible()) {
    if (m_estimateBox) m_estimateBox->hide();
    return;
  }
  const TimeSlice& s = m_working[m_hitRow];
  // Text that is not a whole number reads as 0, and EstimateBoxText decides whether there is
  // something to show for it.
  const int64_t edited = m_cellEdit->text().toLongLong();
  const int64_t total = m_hitColumn == kColTotal ? edited : s.totalVolume;
  const int64_t single = m_hitColumn == kColSingle ? edited : s.orderVolume;
  const std::string text = EstimateBoxText(total, single, s.start, s.end);
  if (text.empty()) {
    m_estimateBox->hide();
    return;
  }
  m_estimateBox->setPlainText(Display(text));
  m_estimateBox->show();
  m_estimateBox->raise();
}

void StrategyEditorDialog::CommitEditBox() {
  if (!m_cellEdit->isVisible()) return;
  // Hidden before the check: a box shown below takes the focus away, and the commit that this loss
  // of focus triggers stops at the visibility test above instead of running twice.
  m_cellEdit->hide();
  m_estimateBox->hide();
  if (m_hitRow < 0 || m_hitRow >= static_cast<int>(m_working.size())) return;
  // The change is tried on a copy. A refused value shows its box and leaves the slice in m_working
  // as it was.
  TimeSlice edited = m_working[m_hitRow];
  RuleResult r = CommitEditCell(edited, m_hitColumn, U(m_cellEdit->text()), m_current ? m_current->m_code : "", Facts());
  if (!r.Ok()) {
    Box(r);
    return;
  }
  m_working[m_hitRow] = std::move(edited);
  m_modified = true;
  FillSliceList();
}

void StrategyEditorDialog::CommitTimePicker() {
  if (!m_cellTime->isVisible()) return;
  m_cellTime->hide();
  if (m_hitRow < 0 || m_hitRow >= static_cast<int>(m_working.size())) return;
  const QTime t = m_cellTime->time();
  const int64_t ticks = TodayAt(t.hour(), t.minute(), t.second());
  TimeSlice edited = m_working[m_hitRow];
  const int64_t before = m_hitColumn == kColStart ? edited.start : edited.end;
  // Compared as time text, not as ticks, so opening and leaving the picker unchanged does not mark
  // the slices as modified.
  if (TimeText(before) == TimeText(ticks)) return;  // only a changed value is committed
  RuleResult r = CommitTimeCell(edited, m_hitColumn, ticks);
  if (!r.Ok()) {
    Box(r);
    return;
  }
  m_working[m_hitRow] = std::move(edited);
  m_modified = true;
  FillSliceList();
}

void StrategyEditorDialog::CommitDropList(int index) {
  m_cellList->hide();
  if (m_hitRow < 0 || m_hitRow >= static_cast<int>(m_working.size()) || index < 0) return;
  const QString cellText = m_sliceTable->item(m_hitRow, m_hitColumn) ? m_sliceTable->item(m_hitRow, m_hitColumn)->text() : QString();
  // Choosing what the cell already shows counts as no change. The comparison has to use the
  // displayed text, before it is replaced by the stored name below.
  if (m_cellList->itemText(index) == cellText) return;
  // Names are stored in Chinese whatever the interface language shows.
  std::string text = U(m_cellList->itemText(index));
  if (m_hitColumn == kColPriceType) text = EditorPriceTypeName(index);
  if (m_hitColumn == kColMarketType) text = kMarketTypeDefaultName;
  if (m_hitColumn == kColCancelMode) text = CancelModeName(index);
  TimeSlice edited = m_working[m_hitRow];
  RuleResult r = CommitListCell(edited, m_hitColumn, index, text, m_current ? m_current->m_code : "");
  if (!r.Ok()) {
    Box(r);
    return;
  }
  m_working[m_hitRow] = std::move(edited);
  m_modified = true;
  FillSliceList();
}

// ---- Keyboard and focus ------------------------------------------------------------------------

bool StrategyEditorDialog::eventFilter(QObject* watched, QEvent* event) {
  const bool enter = event->type() == QEvent::KeyPress &&
                     (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
  const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
  // Escape is swallowed in the cell editors, so it neither closes the editor nor reaches the
  // dialog.
  if (escape) return true;
  if (watched == m_cellEdit) {
    if (enter || event->type() == QEvent::FocusOut) {
      CommitEditBox();
      return enter;
    }
  } else if (watched == m_cellTime) {
    if (enter || event->type() == QEvent::FocusOut) {
      CommitTimePicker();
      return enter;
    }
  } else if (watched == m_cellList) {
    // Enter closes the list without committing; a value is taken only through the activated
    // signal.
    if (enter) {
      m_cellList->hide();
      return true;
    }
    // Opening the popup takes the focus from the combo as well. Without the test for a visible
    // popup, the list would vanish as soon as it was opened.
    if (event->type() == QEvent::FocusOut && !m_cellList->view()->isVisible()) m_cellList->hide();
  }
  return QDialog::eventFilter(watched, event);
}

void StrategyEditorDialog::keyPressEvent(QKeyEvent* e) {
  // QDialog would reject the dialog on Escape and so skip the save question in OnClose.
  if (e->key() == Qt::Key_Escape) return;
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (m_cellEdit->isVisible()) {
      CommitEditBox();
      return;
    }
    if (m_cellList->isVisible() || m_cellTime->isVisible()) {
      // Serves both widgets: CommitTimePicker returns at once if the picker is not the visible
      // one, and the list is just hidden.
      CommitTimePicker();
      m_cellList->hide();
      return;
    }
  }
  // Lets the user mark a slice for deletion from the keyboard, without a click.
  if (m_sliceTable->hasFocus()) SetHitRow(m_sliceTable->currentRow());
  QDialog::keyPressEvent(e);
}

// Works on m_working, so unsaved slices are previewed. Nothing is written to the strategy.
SchedulePreview StrategyEditorDialog::PreviewOfCurrent() const {
  if (!m_current) return {};
  const SecurityRecord* rec = nullptr;
  bool listServed = false;
  if (m_store) {
    const SecurityStore& securities = m_credit ? m_store->m_creditSecurities : m_store->m_securities;
    rec = securities.FindByCodeKey(CodeKeyOfStrategyCode(m_current->m_code));
    // Tells a code missing from a loaded list apart from a list that has no entries yet;
    // UnknownSecurityRefusal gets both facts.
    listServed = securities.Size() > 0;
  }
  // The start's own check of the security comes first, as the start makes it first.
  std::vector<std::string> warnings;
  if (auto refusal = UnknownSecurityRefusal(m_current->m_code, rec != nullptr, listServed)) warnings.push_back(refusal->box);
  for (std::string& w : FundsCheckWarnings()) warnings.push_back(std::move(w));
  // The preview shows the settings as edited; entries out of range preview the saved ones.
  ChildOrderSettings settings = m_current->ChildOrders();
  std::string refusal;
  m_childOrders->Read(&settings, &refusal);
  return PreviewSchedule(m_current->m_code, m_working, rec, NowTicks(), warnings, settings, NextRunSeed(*m_current));
}

std::vector<std::string> StrategyEditorDialog::FundsCheckWarnings() const {
  if (!m_store || !m_current) return {};
  StartNeeds needs;
  // The first working slice decides the direction for the whole check; the strategy's own
  // direction is used only when there are no slices.
  needs.direction = m_working.empty() ? m_current->m_direction : m_working.front().direction;
  // The need is the sum over all slices: 3000 and 2000 shares are checked as 5000.
  for (const TimeSlice& sl : m_working) needs.volume += sl.totalVolume;
  const std::string codeKey = CodeKeyOfStrategyCode(m_current->m_code);
  QuoteSnapshot quote{};
  const bool quoted = m_store->m_quotes.CopyQuote(codeKey, &quote);
  const SecurityStore& securities = m_credit ? m_store->m_creditSecurities : m_store->m_securities;
  // Either source may be missing: a null quote or a null security record is passed on, and
  // StartCheckPrice chooses the price from what there is.
  needs.latestPrice = StartCheckPrice(quoted ? &quote : nullptr, securities.FindByCodeKey(codeKey));
  needs.availableFunds = m_store->AvailableFunds();
  const PositionStore& positions = m_credit ? m_store->m_creditPositions : m_store->m_positions;
  const PositionRecord* held = positions.Find(m_current->m_code);
  // No position record means nothing can be sold, so a sell is checked against 0 shares.
  needs.sellableShares = held != nullptr ? CopyRecord(held).m_sellableVolume : 0;
  const std::string shortfall = StartShortfall(needs);
  // Yields at most one warning; an empty shortfall text means the check found nothing to report.
  if (shortfall.empty()) return {};
  return {shortfall};
}

void StrategyEditorDialog::OnSchedulePreview() {
  // The check also protects the use of m_current's code below.
  if (!m_current) {
    ShowMessageBox(LoadText(kTextSelectStrategyBeforeDirection));
    return;
  }
  auto* dialog = new SchedulePreviewDialog(m_current->m_code, PreviewOfCurrent(), this);
  // open() returns at once, so the dialog has to live on the heap.
  dialog->open();
}

}  // namespace twap

/*
 * Builds and runs an order ticket: code, price and volume edits, a five-level quotation panel, and
 * a list of orders that can be cancelled. A code typed in full is looked up in the Store, its
 * quotes are subscribed and a UM_QUOTE is posted to the dialog itself. Messages reach
 * HandleMessage through m_endpoint and are handed to the method for each kind. m_code, m_exchange
 * and m_security name the current security and decide which quotes are shown. An order button runs
 * the input check, the market-order question and the limits, in that order, before anything is
 * sent. The worker thread touches no widgets: it posts its rows back as a message.
 */
#include "ui/dialogs/ticket_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "app/order_lists.h"
#include "gateway/store.h"
#include "gateway/sessions.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "ui/dialogs/order_rows_model.h"
#include "ui/dialogs/ticket_control_ids.h"
#include "ui/qt_dispatcher.h"
#include "ui/ui_text.h"
#include "ui/widgets/column_fitter.h"
#include "ui/widgets/colored_label.h"
#include "ui/widgets/framed_button.h"
#include "ui/widgets/input_edits.h"

namespace twap {
namespace {

// The rows built by the reload thread, posted back to the ticket.
constexpr uint32_t kTicketRowsLoaded = WM_USER + 0x1d0;

QColor ColourOf(PanelColour c) {
  // The colour is packed as 0xRRGGBB, so 0xff8000 unpacks to red 255, green 128, blue 0.
  unsigned rgb = PanelRgb(c);
  return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

void SetColour(QLabel* label, PanelColour c) {
  // Labels are handed around as plain QLabel pointers, while the colour setter belongs to
  // ColoredLabel. The cast yields null for any other label, or for a null pointer, and the colour
  // is then skipped.
  if (auto* cl = qobject_cast<ColoredLabel*>(label)) cl->SetColor(ColourOf(c));
}

}  // namespace

OrderTicketDialog::OrderTicketDialog(Store& store, bool hk, QWidget* parent, RiskLimits limits)
    : QDialog(parent), m_store(store), m_hk(hk), m_credit(store.m_creditMode.load()) {
  m_limits = std::move(limits);
  setObjectName("CqvGTBDDlg");
  setWindowTitle(T(kTextTicketTitle));
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
  // The endpoint must exist before the panels are built, because its handle is given to the three
  // edits as their owner.
  m_endpoint = std::make_unique<MessageEndpoint>(this, GuiDispatcher());
  const WindowHandle self = m_endpoint->Handle();

  // The panels in the order of their controls (the tab order follows it).
  QGridLayout* entry = BuildEntry(self);
  QGroupBox* panelBox = BuildQuotePanel();
  auto* top = new QHBoxLayout;
  top->addLayout(entry, 1);
  top->addWidget(panelBox, 1);
  BuildOrderList();
  QHBoxLayout* bottom = BuildBottomRow();

  auto* root = new QVBoxLayout(this);
  root->addLayout(top);
  root->addWidget(m_list, 1);
  root->addLayout(bottom);

  BuildDropList();
  // Connected after the drop list is built: OnCodeChanged uses the edits, the labels and the list,
  // so all of them must exist before the first text change.
  connect(m_codeEdit, &QLineEdit::textChanged, this, &OrderTicketDialog::OnCodeChanged);

  // With showLimits true this also writes the two limit labels, so they are cleared after the call
  // and not before it. The ticket opens with them blank.
  ShowPanel(EmptyQuotePanel(), true);
  Static(kTicketLimitDownPrice)->clear();
  Static(kTicketLimitUpPrice)->clear();
  // A UM_TICKET_ORDER without a record asks OnTicketOrder to load the whole list. An empty store
  // has nothing to load, so no message is posted.
  if (m_store.Orders().Size() > 0) self.Post(UM_TICKET_ORDER, 0);
  resize(720, 640);
}

// ---- entry: code, price and volume with their steps, the limits and maxima, the order buttons ----
void OrderTicketDialog::CreateEntryEdits(const WindowHandle& self) {
  m_codeEdit = new CodeLineEdit(this);
  m_codeEdit->setObjectName(QString::number(kTicketCodeEdit));
  m_codeEdit->SetHkMode(m_hk);
  // OnCodeChanged reacts only to text of exactly this length, 5 for Hong Kong and 6 otherwise. The
  // two places must change together, or a full code would never be looked up.
  m_codeEdit->setMaxLength(m_hk ? 5 : 6);
  m_codeEdit->SetOwner(self);
  m_priceEdit = new PriceLineEdit(this);
  m_priceEdit->setObjectName(QString::number(kTicketPriceEdit));
  m_priceEdit->setMaxLength(10);
  // Two decimals hold only until a security is known. ApplySecurity, OnSecurityInfo and OnQuote
  // then set the number that fits the security.
  m_priceEdit->SetMaxDecimals(2);
  m_priceEdit->SetOwner(self);
  m_volumeEdit = new VolumeLineEdit(this);
  m_volumeEdit->setObjectName(QString::number(kTicketVolumeEdit));
  m_volumeEdit->setMaxLength(9);
  m_volumeEdit->SetOwner(self);
}

// r is the current grid row: the first widget of each new row advances it with ++r and the rest
// reuse it. The code is on row 0, the name on 1, price 2, limits 3, volume 4, the volume in words
// 5, and the four maxima on 6 to 9.
QGridLayout* OrderTicketDialog::BuildEntry(const WindowHandle& self) {
  auto* entry = new QGridLayout;
  // Qt's default tab order is the order of construction, so creating the edits first makes Tab run
  // from code to price to volume before it reaches the step buttons.
  CreateEntryEdits(self);
  auto stepButton = [this](int id, int icon) {
    auto* b = new FramedButton(QString(), this);
    b->setObjectName(QString::number(id));
    b->SetIconId(icon);
    b->setFixedSize(22, 22);
    m_buttons.push_back({id, b});
    return b;
  };
  FramedButton* priceDown = stepButton(kTicketPriceDown, kIconStepDown);
  FramedButton* priceUp = stepButton(kTicketPriceUp, kIconStepUp);
  FramedButton* volumeDown = stepButton(kTicketVolumeDown, kIconStepDown);
  FramedButton* volumeUp = stepButton(kTicketVolumeUp, kIconStepUp);
  int r = 0;
  entry->addWidget(new QLabel(T(kTextTicketCode), this), r, 0);
  entry->addWidget(m_codeEdit, r, 1, 1, 3);
  entry->addWidget(MakeStatic(kTicketSecurityName), ++r, 1, 1, 3);
  entry->addWidget(new QLabel(T(kTextTicketPrice), this), ++r, 0);
  entry->addWidget(m_priceEdit, r, 1);
  entry->addWidget(priceDown, r, 2);
  entry->addWidget(priceUp, r, 3);
  auto* limits = new QHBoxLayout;
  limits->addWidget(new QLabel(T(kTextQuoteLimitDown), this));
  limits->addWidget(MakeStatic(kTicketLimitDownPrice));
  limits->addWidget(new QLabel(T(kTextQuoteLimitUp), this));
  limits->addWidget(MakeStatic(kTicketLimitUpPrice));
  entry->addLayout(limits, ++r, 1, 1, 3);
  entry->addWidget(new QLabel(T(kTextTicketVolume), this), ++r, 0);
  entry->addWidget(m_volumeEdit, r, 1);
  entry->addWidget(volumeDown, r, 2);
  entry->addWidget(volumeUp, r, 3);
  entry->addWidget(MakeStatic(kTicketVolumeInWords), ++r, 1, 1, 3);
  // r is captured by reference, so each call opens a new row for its caller too. Captions are not
  // entered in m_statics and Static() cannot find them, which is why the two credit captions are
  // returned and passed on as pointers.
  auto maxRow = [&](int captionId, int id, int captionStaticId) {
    auto* caption = new QLabel(T(captionId), this);
    if (captionStaticId) caption->setObjectName(QString::number(captionStaticId));
    entry->addWidget(caption, ++r, 0);
    entry->addWidget(MakeStatic(id), r, 1, 1, 3);
    return caption;
  };
  maxRow(kTextTicketMaxBuy, kTicketMaxBuy, 0);
  maxRow(kTextTicketMaxSell, kTicketMaxSell, 0);
  QLabel* creditBuyCaption = maxRow(kTextTicketMaxCreditBuy, kTicketMaxCreditBuy, kTicketMaxCreditBuyCaption);
  QLabel* creditSellCaption = maxRow(kTextTicketMaxCreditSell, kTicketMaxCreditSell, kTicketMaxCreditSellCaption);
  BuildOrderButtons(entry, r, creditBuyCaption, creditSellCaption);
  connect(priceUp, &QPushButton::clicked, this, [this] { StepPrice(true); });
  connect(priceDown, &QPushButton::clicked, this, [this] { StepPrice(false); });
  connect(volumeUp, &QPushButton::clicked, this, [this] { StepVolume(true); });
  connect(volumeDown, &QPushButton::clicked, this, [this] { StepVolume(false); });
  return entry;
}

// r is a copy of BuildEntry's last used row. With 9 coming in, the buttons go on row 10 and the
// stretch on row 11. The four maximum rows must already exist, since the credit labels are fetched
// through Static() below.
void OrderTicketDialog::BuildOrderButtons(QGridLayout* entry, int r, QLabel* creditBuyCaption, QLabel* creditSellCaption) {
  auto* orderButtons = new QGridLayout;
  auto orderButton = [&](int id, int text, int row, int col) {
    auto* b = new QPushButton(T(text), this);
    b->setObjectName(QString::number(id));
    // In a QDialog a push button is auto-default unless told otherwise, and Enter in an edit would
    // click it. Turning this off keeps Enter from sending an order.
    b->setAutoDefault(false);
    orderButtons->addWidget(b, row, col);
    m_buttons.push_back({id, b});
    return b;
  };
  QPushButton* buy = orderButton(kTicketBuyButton, kTextTicketBuy, 0, 0);
  QPushButton* sell = orderButton(kTicketSellButton, kTextTicketSell, 0, 1);
  QPushButton* creditBuy = orderButton(kTicketCreditBuyButton, kTextTicketCreditBuy, 1, 0);
  QPushButton* creditSell = orderButton(kTicketCreditSellButton, kTextTicketCreditSell, 1, 1);
  QPushButton* oddLot = orderButton(kTicketOddLotButton, kTextTicketOddLotSell, 2, 0);
  buy->setStyleSheet("color: rgb(255,0,0);");
  sell->setStyleSheet("color: rgb(0,0,255);");
  entry->addLayout(orderButtons, ++r, 0, 1, 4);
  // The empty last row takes all spare height, so the rows above stay together at the top when the
  // dialog grows.
  entry->setRowStretch(++r, 1);
  // Credit controls are built in either mode and only hidden when unused, so Static() still finds
  // their labels and code such as ClearAfterOrder needs no test of the mode.
  for (QWidget* w : std::initializer_list<QWidget*>{creditBuy, creditSell, creditBuyCaption, creditSellCaption,
                                                    Static(kTicketMaxCreditBuy), Static(kTicketMaxCreditSell)}) {
    w->setVisible(m_credit);
  }
  oddLot->setVisible(m_hk);
  connect(buy, &QPushButton::clicked, this, [this] { OnOrderButton(TicketButton::kBuy); });
  connect(sell, &QPushButton::clicked, this, [this] { OnOrderButton(TicketButton::kSell); });
  connect(creditBuy, &QPushButton::clicked, this, [this] { OnOrderButton(TicketButton::kCreditBuy); });
  connect(creditSell, &QPushButton::clicked, this, [this] { OnOrderButton(TicketButton::kCreditSell); });
  connect(oddLot, &QPushButton::clicked, this, [this] { OnOrderButton(TicketButton::kOddLotSell); });
}

// ---- quotation panel: five levels each side, the last price, the limits and the volume ----------
QGroupBox* OrderTicketDialog::BuildQuotePanel() {
  auto* panelBox = new QGroupBox(this);
  auto* panel = new QGridLayout(panelBox);
  panel->setHorizontalSpacing(10);
  panel->setVerticalSpacing(2);
  int pr = 0;
  panel->addWidget(MakeStatic(kTicketBoard), pr, 0);
  panel->addWidget(MakeStatic(kTicketPanelCode), pr, 1);
  panel->addWidget(MakeStatic(kTicketPanelName), pr, 2, 1, 2);
  panel->addWidget(new QLabel(T(kTextOrderColumnTime), this), ++pr, 0);
  panel->addWidget(MakeStatic(kTicketQuoteTime), pr, 1, 1, 3);
  for (int level = 5; level >= 1; --level) {
    // The caption comes from the string table and is used as a format for one integer, the level.
    // Each language's text must keep exactly that placeholder.
    panel->addWidget(new QLabel(Q(StrFormat(LoadText(kTextQuoteAskLevel).c_str(), level)), this), ++pr, 0);
    panel->addWidget(MakeStatic(TicketAskPriceId(level)), pr, 1);
    panel->addWidget(MakeStatic(TicketAskVolumeId(level)), pr, 2);
    panel->addWidget(MakeStatic(TicketAskIncrementId(level)), pr, 3);
  }
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  panel->addWidget(line, ++pr, 0, 1, 4);
  for (int level = 1; level <= 5; ++level) {
    panel->addWidget(new QLabel(Q(StrFormat(LoadText(kTextQuoteBidLevel).c_str(), level)), this), ++pr, 0);
    panel->addWidget(MakeStatic(TicketBidPriceId(level)), pr, 1);
    panel->addWidget(MakeStatic(TicketBidVolumeId(level)), pr, 2);
    panel->addWidget(MakeStatic(TicketBidIncrementId(level)), pr, 3);
  }
  auto* line2 = new QFrame(this);
  line2->setFrameShape(QFrame::HLine);
  panel->addWidget(line2, ++pr, 0, 1, 4);
  panel->addWidget(new QLabel(T(kTextQuoteLast), this), ++pr, 0);
  panel->addWidget(MakeStatic(kTicketLastPrice), pr, 1);
  panel->addWidget(new QLabel(T(kTextQuoteChange), this), ++pr, 0);
  panel->addWidget(MakeStatic(kTicketChange), pr, 1);
  panel->addWidget(new QLabel(T(kTextQuoteChangePercent), this), ++pr, 0);
  panel->addWidget(MakeStatic(kTicketChangePercent), pr, 1);
  panel->setColumnMinimumWidth(1, 70);
  panel->setColumnMinimumWidth(2, 60);
  panel->setColumnMinimumWidth(3, 40);
  return panelBox;
}

// ---- order list ------------------------------------------------------------------------------------
void OrderTicketDialog::BuildOrderList() {
  // Header order is the column number c passed to TicketOrderCell, so inserting or moving a header
  // means changing the cell function as well as the list of ten widths below.
  m_model = new OrderRowsModel(
      {kTextOrderColumnSysId, kTextOrderColumnName, kTextOrderColumnSide, kTextOrderColumnPrice, kTextOrderColumnVolume,
       kTextOrderColumnTraded, kTextOrderColumnTradePrice, kTextOrderColumnCancelled, kTextOrderColumnStatus,
       kTextOrderColumnInsertTime},
      [names = StoreSecurityNames(m_store), decimals = StorePriceDecimals(m_store)](const OrderRecord& o, int c) {
        return TicketOrderCell(o, c, names, decimals);
      },
      {1}, this);
  m_list = MakeOrderRowsView(m_model, QString::number(kTicketOrderList), this);
  m_list->setMinimumHeight(150);
  ColumnFitter::Install(m_list, ScaledWidths({1.75, 1.03, 0.6, 1.03, 1.03, 1.03, 0.9, 1.03, 1.03, 1.03}, 72));
  connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { CancelRowAt(i.row()); });
}

// ---- bottom row: the cancellable filter, the status text and the list's buttons --------------------
QHBoxLayout* OrderTicketDialog::BuildBottomRow() {
  m_onlyCancellable = new QCheckBox(T(kTextTicketOnlyCancellable), this);
  m_onlyCancellable->setObjectName(QString::number(kTicketOnlyCancellable));
  // clicked is emitted for the user's clicks and not for setChecked. The new value must be stored
  // before Reload, which reads m_onlyCancellableValue to choose the rows.
  connect(m_onlyCancellable, &QCheckBox::clicked, this, [this](bool on) {
    if (on == m_onlyCancellableValue) return;
    m_onlyCancellableValue = on;
    Reload();
  });
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_onlyCancellable);
  bottom->addWidget(MakeStatic(kTicketCancelResult), 1);
  auto plain = [&](int id, int text) {
    auto* b = new QPushButton(T(text), this);
    b->setObjectName(QString::number(id));
    // As with the order buttons, Enter pressed elsewhere in the dialog must not trigger one of
    // these, least of all the one that cancels all orders.
    b->setAutoDefault(false);
    bottom->addWidget(b);
    m_buttons.push_back({id, b});
    return b;
  };
  QPushButton* refresh = plain(kTicketRefreshButton, kTextTicketRefresh);
  QPushButton* cancelAll = plain(kTicketCancelAllButton, kTextTicketCancelAll);
  QPushButton* close = plain(kTicketCloseButton, kTextTicketClose);
  connect(refresh, &QPushButton::clicked, this, &OrderTicketDialog::Reload);
  connect(cancelAll, &QPushButton::clicked, this, &OrderTicketDialog::CancelAll);
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  return bottom;
}

// Drop list of several securities under one code: a child list shown below the code edit.
void OrderTicketDialog::BuildDropList() {
  m_dropList = new QListWidget(this);
  m_dropList->setObjectName(QString::number(kTicketDropList));
  m_dropList->setFixedSize(150, 60);
  m_dropList->hide();
  m_dropList->installEventFilter(this);
  connect(m_dropList, &QListWidget::itemDoubleClicked, this, [this] { ApplyDropListSelection(); });
}

OrderTicketDialog::~OrderTicketDialog() {
  // Rows still on their way are dropped with the endpoint; the worker is joined before the ticket
  // (and its endpoint handle) goes away.
  m_endpoint->Close();
  // Wakes a worker still in its starting delay so that the join returns soon. A load that has
  // already begun is waited for, since it reads the store by reference.
  m_reloadStop->Set();
  // The thread is not joinable if no load was ever started. Destroying a std::thread that is still
  // joinable would end the program.
  if (m_reloadThread.joinable()) m_reloadThread.join();
}

WindowHandle OrderTicketDialog::Handle() const { return m_endpoint->Handle(); }

// Creates a label and registers it under its id, which is the only way Static() can find it later.
// The dialog is the parent and owns the label; m_statics just points to it.
QLabel* OrderTicketDialog::MakeStatic(int id, const QString& text) {
  auto* label = new ColoredLabel(text, this);
  label->setObjectName(QString::number(id));
  label->setMinimumWidth(40);
  m_statics.push_back({id, label});
  // ShowPanel writes only the text of the two limit labels and never their colour, so the red and
  // blue given here last for the life of the ticket.
  if (id == kTicketLimitUpPrice) label->SetColor(QColor(255, 0, 0));
  if (id == kTicketLimitDownPrice) label->SetColor(QColor(0, 0, 255));
  return label;
}

// A linear search through the labels made by MakeStatic, null for an id that was never made.
// Callers use the result without a test, so a new id must be built before anything writes to it.
QLabel* OrderTicketDialog::Static(int id) const {
  for (auto& [i, l] : m_statics)
    if (i == id) return l;
  return nullptr;
}

// Covers the step, order and bottom-row buttons, each added by the helper that builds it. The
// result is null for any other id.
QPushButton* OrderTicketDialog::Button(int id) const {
  for (auto& [i, b] : m_buttons)
    if (i == id) return b;
  return nullptr;
}

const std::vector<OrderRecord>& OrderTicketDialog::Rows() const { return m_model->Rows(); }

void OrderTicketDialog::HandleMessage(Message& msg) {
  switch (msg.id) {
    case UM_SECURITY_INFO: OnSecurityInfo(); break;
    case UM_MAX_VOLUME: OnMaxVolume(); break;
    // wParam 1 returns the focus to the code edit; any other value sends it to the price edit.
    case UM_FOCUS_BACK: (msg.wParam == 1 ? static_cast<QWidget*>(m_codeEdit) : m_priceEdit)->setFocus(); break;
    // For both step keys wParam 3 means up, and any other value steps down.
    case UM_PRICE_KEY: StepPrice(msg.wParam == 3); break;
    case UM_VOLUME_KEY: StepVolume(msg.wParam == 3); break;
    case UM_EDIT_CHANGED:
      // wParam tells which edit changed: 5 is the price and 6 the volume. Other values are
      // ignored.
      if (msg.wParam == 5) OnPriceChanged();
      if (msg.wParam == 6) OnVolumeChanged();
      break;
    // wParam carries the exchange as a digit and lParam the code as a number, the form in which
    // PostQuote packs them.
    case UM_QUOTE: OnQuote(msg.wParam, msg.lParam); break;
    case UM_TICKET_ORDER: OnTicketOrder(msg.Ref<OrderRecord>()); break;
    case kTicketRowsLoaded:
      // The rows are moved out of the message, which has no further use for them. Without a
      // payload the current list stays.
      if (auto* rows = msg.Payload<std::vector<OrderRecord>>()) SetRows(std::move(*rows));
      break;
    default: break;
  }
}

// ---- code entry and security -------------------------------------------------------------------

std::string OrderTicketDialog::SecurityName(const SecurityRecord& s) const {
  std::string name = TextOf(s.m_name);
  return name.empty() ? TextOf(s.m_shortName) : name;
}

void OrderTicketDialog::SetMarketLabel(char exchange) {
  int id = 0;
  // The connect ticket trades Hong Kong shares whichever exchange carries them.
  if (m_hk) exchange = '3';
  switch (exchange) {
    case '1': id = kTextBoardShanghaiA; break;
    case '2': id = kTextBoardShenzhenA; break;
    case '3': id = kTextBoardHongKong; break;
    case '4': id = kTextBoardBeijing; break;
    default: break;
  }
  // An exchange with no case above, such as the '0' that stands for not yet known, leaves id at 0
  // and blanks the label.
  Static(kTicketBoard)->setText(id ? T(id) : QString());
}

void OrderTicketDialog::PostQuote() {
  // The exchange character becomes its digit and the code a plain number, so '2' with "000001" is
  // sent as 2 and 1. The lost leading zeros are put back by OnQuote.
  Handle().Post(UM_QUOTE, m_exchange - '0', std::strtoll(m_code.c_str(), nullptr, 10));
}

void OrderTicketDialog::OnCodeChanged(const QString& text) {
  // Shorter text, including an emptied edit, changes nothing: m_code, m_exchange and m_security
  // keep the previous security until another full code is entered. OnQuote therefore compares the
  // edit with m_code before it fills in a price.
  if (text.size() != (m_hk ? 5 : 6)) return;
  m_priceEdit->clear();
  m_volumeEdit->clear();
  Static(kTicketLimitDownPrice)->clear();
  Static(kTicketLimitUpPrice)->clear();
  // '0' means the exchange is not known yet. A position, the chosen security or the first matching
  // quote fills it in.
  m_exchange = '0';
  m_security = nullptr;
  m_sellable = 0;
  m_code = U(text);
  // The increments compare levels of one security only.
  m_havePrev = false;
  // The first position with this code gives the exchange and the sellable volume used for the
  // maximum sell figure. Without a position m_sellable stays 0.
  for (const PositionRecord* p : m_store.Positions().InArrivalOrder()) {
    if (RawOf(p->m_code) != m_code) continue;
    PositionRecord copy = CopyRecord(p);
    m_exchange = copy.m_exchange;
    m_sellable = copy.m_sellableVolume;
    if (m_credit) PostQuote();
    break;
  }
  m_choices = m_store.Securities().FindByCode(m_code);
  // An unknown code is not an error here. m_code is already set and m_security is null, so a later
  // UM_SECURITY_INFO or UM_QUOTE can still complete the lookup.
  if (m_choices.empty()) {
    m_priceEdit->setFocus();
    return;
  }
  if (m_choices.size() == 1) {
    ApplySecurity(m_choices[0]);
    return;
  }
  m_dropList->clear();
  // Rows are added in the order of m_choices, because ApplyDropListSelection uses the row number
  // as an index into it.
  for (const SecurityRecord* s : m_choices) {
    m_dropList->addItem(Q(std::string(RawOf(s->m_code)) + " " + SecurityName(*s)));
  }
  m_dropList->move(m_codeEdit->mapTo(this, QPoint(0, m_codeEdit->height())));
  m_dropList->raise();
  m_dropList->show();
  // The first row is selected in advance so that Enter alone accepts it. The list needs the focus,
  // since both Enter and moving away are caught by its event filter.
  m_dropList->setCurrentRow(0);
  m_dropList->setFocus();
}

void OrderTicketDialog::ApplyDropListSelection() {
  // Hiding the list takes its focus away, and that FocusOut leads back here through eventFilter.
  // The list is no longer visible by then, so the second call stops and the security is applied
  // once.
  if (!m_dropList->isVisible()) return;
  // The row must be read before clear(), which resets the current row to -1. The range test below
  // also covers a list with nothing selected.
  int row = m_dropList->currentRow();
  m_dropList->hide();
  m_dropList->clear();
  if (row >= 0 && row < static_cast<int>(m_choices.size())) ApplySecurity(m_choices[row]);
}

bool OrderTicketDialog::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_dropList && e->type() == QEvent::FocusOut) ApplyDropListSelection();
  if (watched == m_dropList && e->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ApplyDropListSelection();
      // Returning true consumes the key, so neither the list nor the dialog acts on the same
      // Enter. FocusOut, in contrast, is passed on, as Qt needs it for its own focus handling.
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void OrderTicketDialog::ApplySecurity(const SecurityRecord* record) {
  m_security = record;
  const QString name = Q(SecurityName(*record));
  Static(kTicketSecurityName)->setText(name);
  Static(kTicketPanelName)->setText(name);
  // The security's own exchange replaces one taken from a position in OnCodeChanged. It must be
  // set before the subscription and PostQuote below, which both use it.
  m_exchange = record->m_exchange;
  m_decimals = PriceDecimalsOf(record);
  m_priceEdit->SetMaxDecimals(m_decimals);
  // A record without a positive lot size counts as lots of 100, the same fallback as in OnQuote.
  m_lot = record->m_lot > 0 ? record->m_lot : 100;
  SubscribeCode(m_store, m_code, m_exchange);
  // The snapshot follows by UM_QUOTE once the market data session has it; the GUI thread never
  // waits for it.
  Static(kTicketPanelCode)->setText(Q(m_code));
  SetMarketLabel(m_exchange);
  m_priceEdit->setFocus();
  PostQuote();
}

// Marks the headings and all five levels as unknown. The last price, the changes and the limit
// prices keep what they showed.
void OrderTicketDialog::ShowUnknownSecurity() {
  for (int id : {kTicketSecurityName, kTicketPanelName, kTicketBoard, kTicketPanelCode, kTicketQuoteTime})
    Static(id)->setText(T(kTextBoardUnknown));
  for (int level = 1; level <= 5; ++level) {
    for (int id : {TicketAskPriceId(level), TicketAskVolumeId(level), TicketAskIncrementId(level),
                   TicketBidPriceId(level), TicketBidVolumeId(level), TicketBidIncrementId(level)}) {
      Static(id)->setText("---");
    }
  }
}

void OrderTicketDialog::OnSecurityInfo() {
  if (m_code.empty()) return;
  // Only the last six characters are looked up, so "12600000" becomes "600000", while a five-digit
  // Hong Kong code is used whole.
  std::string six = m_code.size() > 6 ? m_code.substr(m_code.size() - 6) : m_code;
  const SecurityRecord* s = m_store.Securities().Find(six, m_exchange);
  if (!s) {
    ShowUnknownSecurity();
    return;
  }
  m_security = s;
  const QString name = Q(m_credit ? TextOf(s->m_shortName) : TextOf(s->m_name));
  Static(kTicketSecurityName)->setText(name);
  Static(kTicketPanelName)->setText(name);
  SetMarketLabel(m_exchange);
  m_decimals = PriceDecimalsOf(s);
  m_priceEdit->SetMaxDecimals(m_decimals);
  Static(kTicketPanelCode)->setText(Q(std::string(RawOf(s->m_code))));
  // The lot size is not set here. The posted quote brings OnQuote round, which sets it before
  // computing the panel.
  PostQuote();
}

// ---- volumes and steps -------------------------------------------------------------------------

void OrderTicketDialog::OnMaxVolume() {
  if (m_credit) {
    Static(kTicketMaxCreditBuy)->setText(QString::number(m_store.m_maxCreditBuyVolume.load()));
    Static(kTicketMaxCreditSell)->setText(QString::number(m_store.m_maxCreditSellVolume.load()));
  } else {
    Static(kTicketMaxBuy)->setText(QString::number(m_store.m_maxBuyVolume.load()));
  }
}

void OrderTicketDialog::OnPriceChanged() {
  const double price = std::strtod(U(m_priceEdit->text()).c_str(), nullptr);
  // An empty edit parses as 0 and stops here, leaving the earlier maxima on show. Written as a
  // negation, the test also rejects a NaN, which a plain "price <= 0.0005" would let through.
  if (!(price > 0.0005)) return;
  SendMaxVolumeQueries(m_store, m_exchange, m_code, price);
  MaxFigures f = ComputeMaxFigures(m_exchange, m_code, TicketFunds(m_store), price, m_sellable);
  // Share counts with their thousands separated ("447,700").
  auto grouped = [](const std::string& text) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' ? Q(GroupedWhole(v)) : Q(text);
  };
  Static(kTicketMaxSell)->setText(grouped(f.maxSell));
  Static(kTicketMaxBuy)->setText(grouped(f.maxBuy));
}

void OrderTicketDialog::OnVolumeChanged() {
  // The volume read back in words in Chinese; the English window groups its digits instead.
  const std::string digits = U(m_volumeEdit->text());
  if (IsEnglish()) {
    Static(kTicketVolumeInWords)->setText(digits.empty() ? QString() : Q(GroupedWhole(std::atoll(digits.c_str()))));
    return;
  }
  Static(kTicketVolumeInWords)->setText(Q(VolumeInChineseNumerals(digits)));
}

// Steps by the security's lot, or by 100 while no security is known. When StepVolumeText gives no
// result the edit keeps its text.
void OrderTicketDialog::StepVolume(bool up) {
  auto text = StepVolumeText(U(m_volumeEdit->text()), m_security ? m_lot : 100, up, m_security != nullptr, m_credit);
  if (text) m_volumeEdit->setText(Q(*text));
}

void OrderTicketDialog::StepPrice(bool up) {
  const std::string text = U(m_priceEdit->text());
  if (!m_security || text.empty()) return;
  const double price = std::strtod(text.c_str(), nullptr);
  double step = m_security->m_priceTick;
  // The Hong Kong step depends on the price and on the direction, so it is looked up for every
  // click instead of taken from the security's own tick. If no row applies, the price stays as it
  // is.
  if (m_hk) {
    auto row = ConnectStep(ConnectStepRows(m_store, m_security->m_securityType), price, up);
    if (!row) return;
    step = *row;
  }
  // The namespace is needed because the member StepPrice hides the free function of the same name.
  // The limit prices passed as bounds come from m_prev, the last quote seen.
  const double next = twap::StepPrice(price, step, up, m_prev.m_upperLimitPrice, m_prev.m_lowerLimitPrice);
  m_priceEdit->setText(Q(PriceText(next, m_decimals)));
}

// ---- orders ---------------------------------------------------------------------------------------

void OrderTicketDialog::OnOrderButton(TicketButton button) {
  TicketInput in;
  in.code = U(m_codeEdit->text());
  in.price = U(m_priceEdit->text());
  in.volume = U(m_volumeEdit->text());
  in.credit = m_credit;
  in.hasSecurity = m_security != nullptr;
  // The account must exist for the current exchange, in the credit list for a credit ticket and in
  // the normal list otherwise.
  in.hasShareholder =
      (m_credit ? m_store.m_creditShareholders : m_store.m_shareholders).FirstForExchange(m_exchange).has_value();
  auto focus = [this](TicketFocus f) {
    if (f == TicketFocus::kCode) m_codeEdit->setFocus();
    if (f == TicketFocus::kPrice) m_priceEdit->setFocus();
    if (f == TicketFocus::kVolume) m_volumeEdit->setFocus();
  };
  TicketCheck check = CheckTicketOrder(in);
  if (!check.ok) {
    if (check.markUnknown) Static(m_credit ? kTicketSecurityName : kTicketPanelName)->setText(T(kTextBoardUnknown));
    // A messageId of 0 means the check failed without a message; only the focus moves to the field
    // concerned.
    if (check.messageId) ShowMessageBox(LoadText(check.messageId), "", MsgButtons::kOk, check.icon);
    focus(check.focus);
    return;
  }
  TicketOrder order;
  order.button = button;
  order.credit = m_credit;
  order.exchange = m_exchange;
  order.code = m_code;
  order.price = std::strtod(in.price.c_str(), nullptr);
  order.volume = std::atoi(in.volume.c_str());
  if (NeedsMarketConfirmation(order.price)) {
    // No is the default: Enter alone never turns a price typed as 0 into a market order.
    bool yes = ShowMessageBox(LoadText(kTextZeroPriceAskMarket), "", MsgButtons::kYesNo, MsgIcon::kQuestion, IDNO) == IDYES;
    MarketDecision d = DecideMarketOrder(yes, IsReverseRepoCode(m_exchange, m_code));
    if (!d.send) {
      ShowMessageBox(LoadText(d.messageId), "", MsgButtons::kOk, MsgIcon::kWarning);
      focus(d.focus);
      return;
    }
    order.market = true;
  }
  // Comes after the market decision, because PassesLimits needs order.market to know which price
  // to reckon with.
  if (!PassesLimits(order)) return;
  TicketSendResult sent = SendTicketOrder(m_store, order);
  if (sent.messageId) ShowMessageBox(LoadText(sent.messageId));
  if (sent.sent && sent.clearFields) ClearAfterOrder();
}

bool OrderTicketDialog::PassesLimits(const TicketOrder& order) {
  const bool buy = order.button == TicketButton::kBuy || order.button == TicketButton::kCreditBuy;
  const double last = m_prev.m_lastPrice;
  // A market order has a typed price of 0, which would make its amount 0 and slip under every
  // limit by amount. The last price stands in: 500 shares at a last price of 12.30 count as
  // 6150.00.
  const double price = order.market ? last : order.price;
  const std::string why = CheckOrderLimits(m_limits, OrderToCheck{buy, !order.market, price, order.volume, last});
  if (!why.empty()) {
    LogStamped(",手动报单," + order.code + "," + StrFormat("%.3f", order.price) + "," + std::to_string(order.volume) +
               LoadText(kTextRiskRefused) + why);
    ShowMessageBox(LoadText(kTextRiskTip) + why, "", MsgButtons::kOk, MsgIcon::kWarning);
    return false;
  }
  const double amount = price * order.volume;
  // The 0.005 absorbs floating-point error, so an amount equal to the threshold is confirmed even
  // if it comes out a hair below. With a threshold of 10000, an amount of 9999.99 passes without a
  // question and 10000.00 asks.
  if (amount + 0.005 < m_limits.confirmManualAbove) return true;
  const std::string priceText = order.market ? LoadText(kTextConfirmMarketPrice) : PriceText(order.price, m_decimals);
  // The text from the string table is the format, so every language must take the code, side,
  // price text, volume and amount in this order and with these types.
  const std::string text = StrFormat(LoadText(kTextConfirmManualOrder).c_str(), order.code.c_str(),
                                     LoadText(buy ? kTextSideBuy : kTextSideSell).c_str(), priceText.c_str(),
                                     order.volume, amount);
  return ShowMessageBox(text, "", MsgButtons::kYesNo, MsgIcon::kQuestion) == IDYES;
}

void OrderTicketDialog::ClearAfterOrder() {
  // Clearing the edit calls OnCodeChanged with empty text, which returns at once, so the current
  // security stays set. Its quotes go on updating the panel, but the price edit and the limit
  // labels are no longer filled.
  m_codeEdit->clear();
  m_priceEdit->clear();
  m_volumeEdit->clear();
  for (int id : {kTicketSecurityName, kTicketPanelName, kTicketLimitDownPrice, kTicketLimitUpPrice, kTicketMaxSell,
                 kTicketMaxBuy, kTicketMaxCreditBuy, kTicketMaxCreditSell})
    Static(id)->clear();
}

// ---- quotation panel ------------------------------------------------------------------------------

void OrderTicketDialog::ShowPanel(const QuotePanel& p, bool showLimits) {
  auto set = [this](int id, const PanelCell& c) {
    Static(id)->setText(Q(c.text));
    SetColour(Static(id), c.colour);
  };
  Static(kTicketQuoteTime)->setText(Q(p.time));
  set(kTicketLastPrice, p.last);
  set(kTicketChange, p.change);
  set(kTicketChangePercent, p.percent);
  if (showLimits) {
    // Hong Kong shares have no limit prices: a dash, not a price of 0.
    auto limit = [this](const std::string& text) {
      return m_hk || std::strtod(text.c_str(), nullptr) <= 0 ? QString::fromUtf8(kNoFigure) : Q(text);
    };
    Static(kTicketLimitUpPrice)->setText(limit(p.upper));
    Static(kTicketLimitDownPrice)->setText(limit(p.lower));
  }
  for (int level = 1; level <= 5; ++level) {
    // Label ids count the levels from 1 and the panel arrays from 0, so level 5 reads element 4.
    const int i = level - 1;
    set(TicketAskPriceId(level), p.askPrice[i]);
    set(TicketBidPriceId(level), p.bidPrice[i]);
    Static(TicketAskVolumeId(level))->setText(Q(p.askVolume[i]));
    Static(TicketBidVolumeId(level))->setText(Q(p.bidVolume[i]));
    set(TicketAskIncrementId(level), p.askIncrement[i]);
    set(TicketBidIncrementId(level), p.bidIncrement[i]);
  }
}

void OrderTicketDialog::OnQuote(int64_t exchangeDigit, int64_t code) {
  char text[32];
  // Restores the zeros lost when the code was sent as a number: 700 becomes "00700" in Hong Kong
  // mode, and 1 becomes "000001" otherwise.
  std::snprintf(text, sizeof text, m_hk ? "%05lld" : "%06lld", static_cast<long long>(code));
  if (m_code != text) return;
  char exchange = static_cast<char>('0' + exchangeDigit);
  // A credit ticket knows two exchanges only: digit 1 is '1' and every other digit is taken as
  // '2'.
  if (m_credit) exchange = exchangeDigit == 1 ? '1' : '2';
  // Quotes are matched on exchange and code: the same digits on another exchange are another
  // security.
  if (m_exchange == '0') m_exchange = exchange;
  if (exchange != m_exchange) return;
  if (!m_security) {
    OnSecurityInfo();
    // Still unknown after the lookup, so there is no lot size or number of decimals to compute
    // with. The subscription is requested and the panel waits for a later UM_QUOTE.
    if (!m_security) {
      SubscribeCode(m_store, m_code, m_exchange);
      return;
    }
  }
  m_decimals = PriceDecimalsOf(m_security);
  m_priceEdit->SetMaxDecimals(m_decimals);
  m_lot = m_security->m_lot > 0 ? m_security->m_lot : 100;
  QuoteSnapshot snapshot{};
  // No snapshot is held for this code and exchange yet. Subscribing and returning keeps the GUI
  // thread free; a later UM_QUOTE tries again.
  if (!m_store.m_quotes.CopyQuote(CodeKey(m_code, m_exchange), &snapshot)) {
    SubscribeCode(m_store, m_code, m_exchange);
    return;
  }
  // The increments come from comparing this snapshot with m_prev. After a change of code
  // m_havePrev is false, so levels of two different securities are not compared.
  QuotePanel panel = ComputeQuotePanel(snapshot, m_prev, m_havePrev, m_decimals, m_lot);
  const bool codeShown = U(m_codeEdit->text()) == m_code;
  // The last price is offered only while the price edit is empty, so a quote never overwrites a
  // typed price. It is selected so that the next key replaces it.
  if (m_priceEdit->text().isEmpty() && codeShown) {
    m_priceEdit->setText(Q(panel.lastPriceText));
    m_priceEdit->selectAll();
  }
  ShowPanel(panel, codeShown);
}

// ---- order list ------------------------------------------------------------------------------------

void OrderTicketDialog::SetRows(std::vector<OrderRecord> rows) { m_model->SetRows(std::move(rows)); }

// Loads the rows on the calling thread, so the list is up to date when this returns.
// StartReloadThread does the same work in the background.
void OrderTicketDialog::Reload() { SetRows(LoadTicketOrders(m_store, m_onlyCancellableValue)); }

void OrderTicketDialog::StartReloadThread() {
  const WindowHandle self = Handle();
  const bool onlyCancellable = m_onlyCancellableValue;
  const int lang = ThreadLanguage();
  // The filter, the language and the handle are copied on the GUI thread, and the dialog itself is
  // not captured. The store is held by reference and must outlive the thread, which the join in
  // the destructor ensures for as long as the ticket lives.
  m_reloadThread = std::thread([&store = m_store, self, onlyCancellable, lang, stop = m_reloadStop] {
    // The language is a per-thread setting, so the worker has to take over that of the GUI thread
    // before it loads the rows.
    SetThreadLanguage(lang);
    // The wait ends early when the ticket closes; its rows would be dropped anyway.
    if (stop->Wait(200)) return;
    self.Post(Message::WithPayload(kTicketRowsLoaded, LoadTicketOrders(store, onlyCancellable)));
  });
}

void OrderTicketDialog::OnTicketOrder(const OrderRecord* order) {
  if (!order) {
    // The thread is joined only in the destructor, so it stays joinable once started, even after
    // it has finished. The first request without a record therefore loads in the background and
    // later ones reload directly, and a running thread object is never assigned over.
    if (m_reloadThread.joinable()) {
      Reload();
    } else {
      StartReloadThread();
    }
    return;
  }
  // The update works on a copy of the rows, and the model is touched only if UpdateTicketRows
  // reports a change.
  std::vector<OrderRecord> rows = m_model->Rows();
  if (UpdateTicketRows(rows, CopyRecord(order), m_onlyCancellableValue, !m_credit)) SetRows(std::move(rows));
}

void OrderTicketDialog::CancelRowAt(int row) {
  const auto& rows = m_model->Rows();
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  // rows refers to the model's own data, which Reload replaces, so the row must be used before
  // that call.
  CancelOutcome outcome = CancelRow(m_store, rows[row]);
  Static(kTicketCancelResult)->setText(T(CancelOutcomeText(outcome)));
  Reload();
}

void OrderTicketDialog::CancelAll() {
  // Works on the rows now in the list, so with the cancellable filter on, orders it hides are not
  // passed along.
  CancelAllResult r = CancelAllRows(m_store, m_model->Rows(), true);
  Static(kTicketCancelResult)->setText(Q(r.text));
  Reload();
}

void OrderTicketDialog::closeEvent(QCloseEvent* e) {
  // The close box does what "关 闭" does: hide, keeping the ticket's state.
  e->ignore();
  hide();
}

}  // namespace twap

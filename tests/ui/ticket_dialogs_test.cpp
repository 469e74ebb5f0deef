// The ticket family's windows: code entry, drop list, checks and market-order question of the
// ticket, its quotation panel and order list with the reload thread and the cancels; the strategy
// order cancel view; the export buttons; the transfer dialog's balances, checks and closing.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "support/ticket_fakes.h"
#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "strategy/strategy_list.h"
#include "ui/dialogs/export_dialog.h"
#include "ui/dialogs/strategy_cancel_dialog.h"
#include "ui/dialogs/ticket_control_ids.h"
#include "ui/dialogs/ticket_dialog.h"
#include "ui/dialogs/transfer_dialog.h"
#include "ui/qt_message_box_service.h"
#include "ui/widgets/colored_label.h"
#include "ui/widgets/input_edits.h"
#include "ui/widgets/secure_edit.h"
#include "ui_test_registry.h"

namespace twap::testing {
namespace {

// The tests lean on the tick of 0.01 and the lot of 100: they set the size of one price step and
// one volume step, and the lot rounds the largest buy volume.
SecurityRecord Security(char exchange, const char* code, const char* name) {
  SecurityRecord s{};
  s.m_exchange = exchange;
  SetRaw(s.m_code, code);
  SetText(s.m_name, name);
  s.m_priceTick = 0.01;
  s.m_lot = 100;
  return s;
}

// Two snapshots from this helper for the same security differ only in the volume at the best ask,
// so a second Upsert isolates the ticket's display of that change.
QuoteSnapshot Quote(const char* code, char exchange, int64_t ask1Volume) {
  QuoteSnapshot q{};
  SetRaw(q.m_code, code);
  q.m_exchange = exchange;
  q.m_lastPrice = 10.52;
  q.m_preClosePrice = 10.40;
  q.m_upperLimitPrice = 11.44;
  q.m_lowerLimitPrice = 9.36;
  SetRaw(q.m_updateTime, "10:15:03");
  for (int l = 1; l <= 5; ++l) {
    // Asks run from 10.53 up to 10.57 and bids from 10.52 down to 10.48: the bid formula uses l -
    // 1, so the best bid equals the last price while the best ask lies one tick above it.
    SetAsk(q, l, 10.52 + 0.01 * l, l == 1 ? ask1Volume : 1000);
    SetBid(q, l, 10.52 - 0.01 * (l - 1), 800);
  }
  return q;
}

// Answers the ticket's own posted messages (UM_QUOTE, UM_EDIT_CHANGED...).
void Pump() {
  // A handler may post a further message, hence several passes. The number is fixed and nothing
  // waits here, so work done on another thread needs a QTRY macro instead.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

// QTest runs init before and cleanup after each test slot, so every slot starts with a new store,
// a new recording API and a new message box script. Dialogs hold on to the store of their own slot
// and must be gone before cleanup destroys it.
class TicketDialogsTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<Store> m_store;
  // Shared with the store: the dialogs send through the store, and the tests read what arrived
  // from `sent` here.
  std::shared_ptr<testing::RecordingStockApi> m_stock;
  std::shared_ptr<ScriptedMessageBoxService> m_boxes;

  Store& M() { return *m_store; }
  // The remark decides whose order it is. An empty one or "DEDE" leaves an order that the ticket
  // lists; any other, such as "5", is also entered in m_placedOrderKeys and belongs to the
  // strategy cancel view.
  void StoreOrder(int ref, char status, const char* remark, int traded = 0) {
    OrderRecord o{};
    o.m_exchange = '1';
    SetRaw(o.m_code, "600000");
    o.m_side = '0';
    o.m_price = 10.5;
    o.m_volume = 1000;
    o.m_tradedVolume = traded;
    SetRaw(o.m_remark, remark);
    // Front 3 and session 9 match what init puts into the store, so a test can find the order
    // again as OrderKey(3, 9, ref).
    o.m_frontId = 3;
    o.m_sessionId = 9;
    o.m_orderRef = ref;
    o.m_orderStatus = status;
    SetRaw(o.m_orderSysId, StrFormat("S%d", ref));
    M().m_orders.Upsert(o, AccountKind::kStock);
    if (*remark && std::string(remark) != "DEDE") M().m_placedOrderKeys.Set(OrderKeyOf(o), -1);
  }

 private slots:
  void init() {
    m_store = std::make_unique<Store>();
    m_stock = std::make_shared<testing::RecordingStockApi>();
    M().SetStockApi(m_stock);
    M().m_tradeLoggedIn = 1;
    M().m_frontId = 3;
    M().m_sessionId = 9;
    ShareholderAccount a{};
    a.m_exchange = '1';
    SetRaw(a.m_shareholderId, "A000001");
    M().m_shareholders.Insert(a);
    FundRecord f{};
    // Both the largest buy volume of the ticket (9,500) and the opening balance of the transfer
    // dialog (100000.00) are derived from this amount; changing it breaks those checks.
    f.m_available = 100000;
    SetRaw(f.m_account, "10000001");
    M().m_fund.Set(f);
    M().m_securities.Insert(Security('1', "600000", "浦发银行"));
    M().m_quotes.Upsert(Quote("600000", '1', 1000));
    // A new service for each slot means Texts() starts empty, which the comparisons with a whole
    // list of messages rely on.
    m_boxes = std::make_shared<ScriptedMessageBoxService>();
    InstallMessageBoxService(m_boxes);
  }
  void cleanup() {
    // The store gives up its APIs while it is still whole, and only then is destroyed. The fake
    // itself lives on through m_stock until the next init replaces it.
    M().ReleaseAllApis();
    m_store.reset();
  }

  void codeEntryFillsTheTicketAndItsPanel() {
    OrderTicketDialog ticket(M(), false);
    ticket.show();
    // Five digits are not yet a code in the normal ticket. The sixth resolves the security at
    // once, so name, board and exchange are checked before any message is pumped; the prices come
    // only with the posted UM_QUOTE.
    ticket.CodeEdit()->setText("60000");
    QVERIFY(ticket.Code().empty());
    ticket.CodeEdit()->setText("600000");
    QCOMPARE(ticket.Static(kTicketSecurityName)->text(), QString("浦发银行"));
    QCOMPARE(ticket.Static(kTicketBoard)->text(), QString("沪A"));
    QCOMPARE(ticket.Static(kTicketPanelCode)->text(), QString("600000"));
    QCOMPARE(ticket.Exchange(), '1');
    Pump();  // UM_QUOTE
    QCOMPARE(ticket.PriceEdit()->text(), QString("10.52"));
    QCOMPARE(ticket.Static(TicketAskPriceId(1))->text(), QString("10.53"));
    QCOMPARE(ticket.Static(kTicketLimitUpPrice)->text(), QString("11.44"));
    QCOMPARE(ticket.Static(kTicketLastPrice)->text(), QString("10.52"));
    // Red because the last price of 10.52 is above the previous close of 10.40.
    QCOMPARE(static_cast<ColoredLabel*>(ticket.Static(kTicketLastPrice))->Color(), QColor(255, 0, 0));
    // Max buy from the funds once the price is there: 100000 / (10.52 * 1.0003) -> 9500.
    QCOMPARE(ticket.Static(kTicketMaxBuy)->text(), QString("9,500"));
    QCOMPARE(m_stock->sent.maxQueries.size(), size_t(1));
    // The next snapshot: 300 more shares at the best ask; a typed price stays.
    ticket.PriceEdit()->setText("10.50");
    M().m_quotes.Upsert(Quote("600000", '1', 1300));
    ticket.OnQuote(1, 600000);
    // The increment is shown in lots: 1300 - 1000 = 300 shares, or 3 lots of 100.
    QCOMPARE(ticket.Static(TicketAskIncrementId(1))->text(), QString("+3"));
    QCOMPARE(static_cast<ColoredLabel*>(ticket.Static(TicketAskIncrementId(1)))->Color(), QColor(255, 0, 0));
    QCOMPARE(ticket.PriceEdit()->text(), QString("10.50"));
    // A quotation of another code changes nothing.
    ticket.OnQuote(1, 600036);
    QCOMPARE(ticket.Static(TicketAskIncrementId(1))->text(), QString("+3"));
    // Volume in numerals.
    ticket.VolumeEdit()->setText("100010");
    Pump();
    QCOMPARE(ticket.Static(kTicketVolumeInWords)->text(), QString("一十万零一十"));
    // The English window reads it back as grouped digits, not in Chinese.
    SetThreadLanguage(kLangEnglish);
    ticket.VolumeEdit()->setText("12300");
    Pump();
    QCOMPARE(ticket.Static(kTicketVolumeInWords)->text(), QString("12,300"));
    // The language belongs to the thread and not to the ticket, so it has to be put back, or the
    // later tests on this thread would meet English texts where they compare Chinese ones.
    SetThreadLanguage(kLangChinese);
    ticket.VolumeEdit()->setText("100010");
    Pump();
    // Price steps stop at the upper limit.
    ticket.PriceEdit()->setText("11.43");
    // The first step goes from 11.43 to the limit of 11.44; the second would give 11.45 and must
    // leave the text as it is.
    ticket.StepPrice(true);
    QCOMPARE(ticket.PriceEdit()->text(), QString("11.44"));
    ticket.StepPrice(true);
    QCOMPARE(ticket.PriceEdit()->text(), QString("11.44"));
    // A step adds one lot to whatever is typed and does not round to whole lots: 100010 + 100 =
    // 100110.
    ticket.StepVolume(true);
    QCOMPARE(ticket.VolumeEdit()->text(), QString("100110"));
  }

  void hkModeCompletesAtFiveDigits() {
    M().m_securities.Insert(Security('2', "00700", "腾讯控股"));
    OrderTicketDialog ticket(M(), true);
    // isHidden is asked because this ticket is never shown: isVisible is false for every child of
    // a window that is not on screen, whatever the button's own state.
    QVERIFY(ticket.Button(kTicketOddLotButton) && !ticket.Button(kTicketOddLotButton)->isHidden());
    ticket.CodeEdit()->setText("00700");
    QCOMPARE(ticket.Static(kTicketSecurityName)->text(), QString("腾讯控股"));
    QCOMPARE(ticket.Exchange(), '2');
    // A Hong Kong share: its market by name, no limit prices (a dash, not 0).
    Pump();
    QCOMPARE(ticket.Static(kTicketBoard)->text(), QString::fromUtf8("港股"));
    // No quotation of 00700 is in the store, so an empty field is accepted as well as the dash;
    // what must not appear is a number.
    for (int id : {kTicketLimitUpPrice, kTicketLimitDownPrice}) {
      QVERIFY(ticket.Static(id)->text().isEmpty() || ticket.Static(id)->text() == QString::fromUtf8("—"));
    }
    OrderTicketDialog normal(M(), false);
    QVERIFY(normal.Button(kTicketOddLotButton)->isHidden());
    normal.CodeEdit()->setText("00700");
    QVERIFY(normal.Code().empty());
  }

  void twoSecuritiesOpenTheDropList() {
    M().m_securities.Insert(Security('1', "000001", "上证指数"));
    M().m_securities.Insert(Security('2', "000001", "平安银行"));
    OrderTicketDialog ticket(M(), false);
    // The ticket must be on screen, or the drop list could not report itself visible.
    ticket.show();
    ticket.CodeEdit()->setText("000001");
    QVERIFY(ticket.DropList()->isVisible());
    QCOMPARE(ticket.DropList()->count(), 2);
    QCOMPARE(ticket.DropList()->currentRow(), 0);
    // Row 0 is highlighted, but that is no choice yet: the ticket has no security until
    // ApplyDropListSelection runs. The code alone is ambiguous, so the exchange of the chosen row
    // settles which 000001 is meant.
    QVERIFY(ticket.Security() == nullptr);
    ticket.DropList()->setCurrentRow(1);
    ticket.ApplyDropListSelection();
    QVERIFY(!ticket.DropList()->isVisible());
    QCOMPARE(ticket.Exchange(), '2');
    QCOMPARE(ticket.Static(kTicketSecurityName)->text(), QString("平安银行"));
    QCOMPARE(ticket.Static(kTicketBoard)->text(), QString("深A"));
  }

  void orderButtonChecksAndMarketQuestion() {
    OrderTicketDialog ticket(M(), false);
    ticket.Button(kTicketBuyButton)->click();
    // Comparing the whole list shows that the first failed check ends the click: the missing
    // volume and price raise no messages of their own.
    QCOMPARE(m_boxes->Texts(), std::vector<std::string>{"证券代码为空,请重新输入！"});
    ticket.CodeEdit()->setText("600000");
    // Lets the quotation fill in the price, so that the volume of 0 is the only thing wrong with
    // the next order.
    Pump();
    ticket.VolumeEdit()->setText("0");
    ticket.Button(kTicketBuyButton)->click();
    QCOMPARE(m_boxes->Texts().back(), std::string("委托数量有误,请重新输入！"));
    QVERIFY(m_stock->sent.entries.empty());
    // Price 0: No gives 363 and no order; Yes sends a market order and clears the fields.
    ticket.PriceEdit()->setText("0");
    ticket.VolumeEdit()->setText("100");
    m_boxes->Clear();
    m_boxes->Answer(IDNO);
    ticket.Button(kTicketBuyButton)->click();
    QCOMPARE(m_boxes->Texts(), (std::vector<std::string>{"价格为0!是否要做市价委托？", "价格有误!"}));
    QVERIFY(m_stock->sent.entries.empty());
    // Unanswered (Enter on the box) the question takes its default, No.
    m_boxes->Clear();
    ticket.Button(kTicketBuyButton)->click();
    QCOMPARE(m_boxes->Texts(), (std::vector<std::string>{"价格为0!是否要做市价委托？", "价格有误!"}));
    QVERIFY(m_stock->sent.entries.empty());
    m_boxes->Answer(IDYES);
    // Nothing is typed again before this click: a refused order leaves code, price and volume in
    // place, and only an order that goes out clears them.
    ticket.Button(kTicketBuyButton)->click();
    QCOMPARE(m_stock->sent.entries.size(), size_t(1));
    QCOMPARE(m_stock->sent.entries[0].m_priceKind, '5');
    QVERIFY(ticket.CodeEdit()->text().isEmpty());
    QVERIFY(ticket.Static(kTicketSecurityName)->text().isEmpty());
    // The key combines the store's front 3 and session 9 with the reference the order was sent
    // under.
    QVERIFY(M().m_placedOrderKeys.Contains(OrderKey(3, 9, m_stock->sent.entries[0].m_orderRef)));
  }

  // The pre-trade limits in the ticket: an order over a limit is refused with a message; one of at
  // least ConfirmManualAbove asks first, naming code, side, price, volume and amount.
  void orderButtonKeepsTheRiskLimits() {
    RiskLimits limits;
    limits.maxOrderVolume = 500;
    limits.confirmManualAbove = 5000;
    OrderTicketDialog ticket(M(), false, nullptr, limits);
    ticket.CodeEdit()->setText("600000");
    Pump();
    ticket.PriceEdit()->setText("10.00");
    // The rows run in order against one ticket, and sentAfter is the running total, not the orders
    // of that row. Volume 500 is allowed by the limit of 500, but 500 x 10.00 = 5000 reaches the
    // confirmation amount. In the first row the scripted Yes changes nothing, since a broken limit
    // is not a question.
    struct Step {
      const char* volume;
      int answer;
      const char* box;  // the start of the box shown, nullptr for none
      size_t sentAfter;
    } steps[] = {
        {"600", IDYES, "风控提示:单笔数量600超过上限500(MaxOrderVolume)", 0},
        {"400", IDYES, nullptr, 1},  // 4,000 yuan: under the confirmation amount
        {"500", IDNO, "请确认委托：\n证券代码：600000\n方向：买\n价格：10.00\n数量：500\n金额：5000.00", 1},
        {"500", IDYES, "请确认委托：", 2},
    };
    for (const Step& st : steps) {
      m_boxes->Clear();
      m_boxes->Answer(st.answer);
      // An order that went out has cleared the fields, so each row types everything again. The
      // price comes after Pump because the arriving quotation would otherwise fill in 10.52.
      ticket.CodeEdit()->setText("600000");
      Pump();
      ticket.PriceEdit()->setText("10.00");
      ticket.VolumeEdit()->setText(st.volume);
      ticket.Button(kTicketBuyButton)->click();
      const std::vector<std::string> texts = m_boxes->Texts();
      // rfind with position 0 tests for a prefix, so the last row can give just the start of the
      // question.
      if (st.box) {
        QVERIFY2(!texts.empty() && texts[0].rfind(st.box, 0) == 0, texts.empty() ? st.volume : texts[0].c_str());
      } else {
        QVERIFY2(texts.empty(), texts.empty() ? "" : texts[0].c_str());
      }
      QCOMPARE(m_stock->sent.entries.size(), st.sentAfter);
    }
  }

  void orderListReloadsOffTheGuiThreadAndCancels() {
    StoreOrder(20, '3', "");
    StoreOrder(21, '4', "", 1000);
    StoreOrder(22, '2', "DEDE");
    StoreOrder(23, '2', "5");
    OrderTicketDialog ticket(M(), false);  // the store holds orders: the ticket asks itself for a reload
    Pump();
    QVERIFY(ticket.ReloadThreadStarted());
    // The rows are read on the reload thread, so the test waits for them. Of the four orders, 23
    // is left out for its remark; the rest stand newest first: 22, 21, 20.
    QTRY_COMPARE_WITH_TIMEOUT(ticket.Rows().size(), size_t(3), 10000);
    QCOMPARE(ticket.Rows()[0].m_orderRef, 22);
    // StoreOrder puts no name into the record; the name shown comes from the security that init
    // stored under this code.
    QCOMPARE(ticket.OrderList()->model()->data(ticket.OrderList()->model()->index(0, 1)).toString(),
             QString("浦发银行"));
    // A filled order cannot be cancelled.
    ticket.CancelRowAt(1);
    QCOMPARE(ticket.Static(kTicketCancelResult)->text(), QString("该委托不可撤单"));
    QVERIFY(m_stock->sent.cancels.empty());
    ticket.CancelRowAt(2);
    QCOMPARE(ticket.Static(kTicketCancelResult)->text(), QString("撤单请求发出成功"));
    QCOMPARE(m_stock->sent.cancels.size(), size_t(1));
    // Only cancellable orders: the filled one leaves the list.
    ticket.OnlyCancellable()->click();
    QCOMPARE(ticket.Rows().size(), size_t(2));
    // Order 20 is asked for a second time here: a sent request does not change its status, so it
    // stays in the list beside 22 and two requests go out.
    ticket.CancelAll();
    QCOMPARE(ticket.Static(kTicketCancelResult)->text(), QString("本次成功发出2条撤单请求"));
    // A report of a strategy order never enters the list.
    OrderRecord* strategy = M().m_orders.Find(OrderKey(3, 9, 23));
    ticket.Handle().Post(Message::WithRef(UM_TICKET_ORDER, strategy));
    Pump();
    QCOMPARE(ticket.Rows().size(), size_t(2));
  }

  void strategyCancelFiltersAndCancels() {
    StoreOrder(20, '3', "3");
    StoreOrder(21, '2', "12");
    StoreOrder(22, '6', "3");
    StoreOrder(23, '2', "");
    StrategyCancelDialog dlg(M());
    // Orders 20 and 21 remain: 22 is already cancelled and 23 has no strategy remark.
    QCOMPARE(dlg.Rows().size(), size_t(2));
    dlg.ShowCancelled()->click();
    QCOMPARE(dlg.Rows().size(), size_t(3));
    // While cancelled orders are shown the batch cancel is blocked; hiding them again enables it.
    QVERIFY(!dlg.BatchButton()->isEnabled());
    QCOMPARE(dlg.List()->model()->data(dlg.List()->model()->index(0, 8)).toString(), QString("已撤单"));
    dlg.ShowCancelled()->click();
    QVERIFY(dlg.BatchButton()->isEnabled());
    dlg.StrategyFilterEdit()->setText("3");
    // ReadFilters takes over what is typed and Fill then rebuilds the rows from it, so the order
    // of the two calls matters. Filter 3 leaves order 20 alone, as 22 is hidden again.
    QVERIFY(dlg.ReadFilters());
    dlg.Fill();
    QCOMPARE(dlg.Rows().size(), size_t(1));
    dlg.CancelRowAt(0);
    QCOMPARE(dlg.ResultLine()->text(), QString("撤单请求发出成功"));
    QCOMPARE(dlg.Rows().size(), size_t(1));  // not refilled
    // The fake now refuses each request, so the single row left counts as a failure.
    m_stock->sent.result = -1;
    dlg.CancelAll();
    QCOMPARE(dlg.ResultLine()->text(), QString("本次成功发出0条撤单请求,失败1条"));
  }

  void exportButtons() {
    QTemporaryDir dir;
    StrategyList strategies;
    ExportDialog dlg(M(), strategies, [] { return false; });
    std::string chosen;
    // The chooser receives the proposed file name and returns the full path to write; an empty
    // path means the user cancelled.
    dlg.SetPathChooser([&](const std::string& name) {
      chosen = name;
      return dir.filePath(QString::fromStdString(name)).toStdString();
    });
    dlg.Button(ExportKind::kTrades)->click();
    QCOMPARE(chosen, std::string("trade.csv"));
    QCOMPARE(m_boxes->Texts().back(), std::string("成交明细导出成功！"));
    QVERIFY(FileExists(dir.filePath("trade.csv").toStdString()));
    dlg.SetPathChooser([&](const std::string&) { return dir.filePath("no/such/dir/x.csv").toStdString(); });
    dlg.Button(ExportKind::kOrders)->click();
    QCOMPARE(m_boxes->Texts().back(), std::string("当日委托导出失败！"));
    size_t shown = m_boxes->Texts().size();
    dlg.SetPathChooser([](const std::string&) { return std::string(); });  // Cancel
    dlg.Button(ExportKind::kPositions)->click();
    // A cancelled choice is neither success nor failure, so no box is added.
    QCOMPARE(m_boxes->Texts().size(), shown);
  }

  void transferDialog() {
    MessageLoop loop;
    testing::RecordingWindow main(&loop);
    bool tips = false;
    auto* dlg = new TransferDialog(M(), main.Handle(), [&] { tips = true; });
    QCOMPARE(dlg->Direction()->currentIndex(), 1);
    QCOMPARE(dlg->Balance()->text(), QString("100000.00"));
    dlg->Amount()->setText("0");
    dlg->TransferButton()->click();
    QCOMPARE(m_boxes->Texts().back(), std::string("划转金额有误！"));
    QVERIFY(dlg->TransferButton()->isEnabled());
    // Direction 3 asks the fast system and says so until the answer arrives.
    dlg->Direction()->setCurrentIndex(2);
    QCOMPARE(m_stock->sent.inquiries.size(), size_t(1));
    QCOMPARE(dlg->Balance()->text(), QString("查询中…"));
    FastSystemFundBalance jz{};
    jz.m_available = 42;
    // The message only says that the answer is there; the dialog takes the amount from the store,
    // so the balance must be set before the message is posted.
    M().m_jzFund.Set(jz);
    dlg->Handle().Post(UM_TRANSFER_RESULT, 1);
    Pump();
    QCOMPARE(dlg->Balance()->text(), QString("42.00"));
    // To the bank the fund password is required: refused before any question.
    dlg->Direction()->setCurrentIndex(1);
    dlg->Amount()->setText("500");
    m_boxes->Clear();
    dlg->TransferButton()->click();
    QCOMPARE(m_boxes->Texts(), std::vector<std::string>{"划转到银行须输入资金密码！"});
    // The question names direction, amount and account; No (the default) sends nothing.
    dlg->FundPassword()->setText("secret");
    m_boxes->Clear();
    dlg->TransferButton()->click();
    // No answer is scripted, so the question falls to its default. Direction, amount and password
    // stay in the dialog for the next click.
    QCOMPARE(m_boxes->Boxes().size(), size_t(1));
    QCOMPARE(m_boxes->Boxes()[0].buttons, MsgButtons::kYesNo);
    QVERIFY(m_boxes->Texts()[0].find("2.从星枢交易划转到银行") != std::string::npos);
    QVERIFY(m_boxes->Texts()[0].find("500.00") != std::string::npos);
    QVERIFY(m_boxes->Texts()[0].find("10000001") != std::string::npos);
    QVERIFY(m_stock->sent.transfers.empty());
    QVERIFY(dlg->TransferButton()->isEnabled());
    // A transfer that goes out: 117, the tips tab, closed, UM_TRANSFER_DONE to the main window.
    m_boxes->Answer(IDYES);
    dlg->TransferButton()->click();
    QCOMPARE(m_boxes->Texts().back(), std::string("申请转账成功\n请在提示信息中查看结果"));
    QVERIFY(tips);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(m_stock->sent.transfers.size(), size_t(1));
    QVERIFY(dlg->FundPassword()->text().isEmpty());
    // UM_TRANSFER_DONE is posted, so the main window counts it only after the loop has run.
    loop.ProcessPending();
    QCOMPARE(main.Count(UM_TRANSFER_DONE), 1);
    delete dlg;

    // Escape with a tiny amount closes without the question; with 0.01 or more it asks (No closes).
    TransferDialog second(M(), main.Handle(), nullptr);
    second.show();
    second.Amount()->setText("0.001");
    size_t shown = m_boxes->Texts().size();
    QTest::keyClick(&second, Qt::Key_Escape);
    QCOMPARE(m_boxes->Texts().size(), shown);
    QCOMPARE(second.result(), int(QDialog::Rejected));
    TransferDialog third(M(), main.Handle(), nullptr);
    third.show();
    third.Amount()->setText("5");
    m_boxes->Answer(IDNO);
    QTest::keyClick(&third, Qt::Key_Escape);
    QCOMPARE(m_boxes->Boxes().back().text, std::string("是否继续资金划转？"));
    QVERIFY(!third.isVisible());
    loop.ProcessPending();
    // One from the transfer and one from each of the two dialogs closed by Escape: the main window
    // hears of a closing even when no money was moved.
    QCOMPARE(main.Count(UM_TRANSFER_DONE), 3);
  }
};

// Registers the class under its own name before main starts, so it can be run alone by that name.
TWAP_UI_TEST(TicketDialogsTest);

}  // namespace twap::testing

#include "ticket_dialogs_test.moc"

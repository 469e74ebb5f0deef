// The main window's lists at 1280 x 800 in both languages (no heading or figure cut, the strategy
// list whole on screen, the user's widths kept), Qt's own dialogs in the window's language, and the
// one-key toggle keeping the ticks.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>

#include "gateway/account_containers.h"
#include "platform/clock.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/strategy.h"
#include "strategy/strategy_types.h"
#include "ui/main/account_tab_models.h"
#include "gateway/store.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_control_ids.h"
#include "ui/main/strategy_list_model.h"
#include "ui/qt_translations.h"
#include "ui/ui_text.h"
#include "ui/widgets/column_fitter.h"
#include "ui_test_registry.h"

namespace twap::testing {
namespace {

// A strategy with the widest texts its row can show: two slices fully traded (the ratio reads
// "100.00/100.00%"), seven-digit volumes, a four-digit average price, a quotation time.
StrategyPtr WideStrategy(int32_t id, char direction, int32_t state) {
  auto s = std::make_shared<Strategy>("SH600000", id);
  s->m_securityName = "浦发银行";
  s->m_direction = direction;
  std::vector<TimeSlice> slices;
  for (int i = 0; i < 2; ++i) {
    TimeSlice t;
    t.start = TodayAt(9, 30 + 30 * i, 0);
    t.end = t.start + 29 * 60 * kTicksPerSecond;
    t.totalVolume = 5'000'000;
    t.orderVolume = 1000;
    t.priceTypeName = "最新价";
    t.tradedVolume = 5'000'000;
    slices.push_back(t);
  }
  s->SetSlices(slices);
  s->m_state = state;
  s->m_curSlice = 1;
  s->m_plannedVolume = 10'000'000;
  s->m_tradedVolume = 10'000'000;
  s->m_avgTradePrice = 1234.567;
  s->SetStateTime("09:30:00");
  return s;
}

// The main window without a desk, filled as after a busy morning.
struct BusyWindow {
  Store store;
  StrategyList list;
  TipFeed tips;
  std::unique_ptr<MainWindow> w;

  explicit BusyWindow(bool credit) {
    list.Append(WideStrategy(1, credit ? kDirCreditBuy : kDirBuy, kStateRunning));
    list.Append(WideStrategy(22, credit ? kDirCreditSell : kDirSell, kStateAutoPaused));
    w = std::make_unique<MainWindow>(store, list, tips, credit);
    w->StrategyModel()->SetCredit(credit);
    w->StrategyModel()->SetQuoteTime(1, "14:56:59");
    w->StrategyModel()->Rebuild();
    QList<QStandardItem*> row;
    row.append(new QStandardItem("10000001"));
    row.append(new QStandardItem("0"));
    while (row.size() < w->Funds()->columnCount()) row.append(new QStandardItem("123456789.00"));
    w->Funds()->appendRow(row);
    w->Trades()->SetNameLookup([](char, const std::string&) { return std::string("浦发银行"); });
    TradeRecord t{};
    t.m_exchange = '1';
    SetRaw(t.m_code, "600000");
    SetRaw(t.m_orderSysId, "2026031200001234");
    SetRaw(t.m_tradeId, "2026031299990001");
    SetRaw(t.m_tradeTime, "14:56:59");
    t.m_side = credit ? 'i' : '0';
    t.m_price = 1234.567;
    t.m_volume = 1'000'000;
    w->Trades()->AddTrade(t, true);
    w->Trades()->Sync();
    w->resize(1280, 800);
    w->show();
  }
  QTableView* List(const char* id) { return w->findChild<QTableView*>(id); }
};

// Columns of `view` whose width is below what their heading or a text needs, as "column: width < need".
QStringList CutColumns(QTableView* view) {
  QStringList cut;
  const QAbstractItemView* items = view;
  QHeaderView* header = view->horizontalHeader();
  for (int c = 0; c < view->model()->columnCount(); ++c) {
    const int need = std::max(header->sectionSizeHint(c), items->sizeHintForColumn(c));
    if (header->sectionSize(c) < need) cut << QString("%1: %2 < %3").arg(c).arg(header->sectionSize(c)).arg(need);
  }
  return cut;
}

// Both interface languages in both modes.
void LanguagesAndModes() {
  QTest::addColumn<int>("lang");
  QTest::addColumn<bool>("credit");
  QTest::newRow("Chinese, stock") << kLangChinese << false;
  QTest::newRow("Chinese, credit") << kLangChinese << true;
  QTest::newRow("English, stock") << kLangEnglish << false;
  QTest::newRow("English, credit") << kLangEnglish << true;
}

}  // namespace

class WindowLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    SetThreadLanguage(kLangChinese);
    InstallQtTranslations(kLangEnglish);
  }

  void keyColumnsAreNeverCut_data() {
    LanguagesAndModes();
  }
  void keyColumnsAreNeverCut() {
    QFETCH(int, lang);
    QFETCH(bool, credit);
    SetThreadLanguage(lang);
    BusyWindow busy(credit);
    for (const char* id : {kMainStrategyList, kMainFundList, kMainTradeList}) {
      QTableView* view = busy.List(id);
      QVERIFY2(view, id);
      QVERIFY2(QTest::qWaitFor([&] { return CutColumns(view).isEmpty(); }, 5000),
               qPrintable(QString("list %1: ").arg(id) + CutColumns(view).join(", ")));
    }
    // The strategy list shows all its columns at once, the quotation time included.
    QTableView* strategies = busy.List(kMainStrategyList);
    const int length = strategies->horizontalHeader()->length(), shown = strategies->viewport()->width();
    QVERIFY2(length <= shown, qPrintable(QString("%1 > %2").arg(length).arg(shown)));
  }

  // The main window fits a 1280 x 800 screen with its title bar: its smallest size is within
  // 1280 x 770 in both languages and both modes, and it shows whole at that size.
  void mainWindowFitsTheScreen_data() {
    LanguagesAndModes();
  }
  void mainWindowFitsTheScreen() {
    QFETCH(int, lang);
    QFETCH(bool, credit);
    SetThreadLanguage(lang);
    BusyWindow busy(credit);
    // The widest texts the status lines show: the request line with its link, a trading label
    // that waits for the start-up queries.
    busy.w->findChild<QLabel*>(kMainRequestLine)
        ->setText(Q(StrFormat(LoadText(kTextRequestLine).c_str(), 123456LL, 300, 300, 20000)) +
                  QString("&nbsp;&nbsp;<a href=\"limits\">%1</a>").arg(T(kTextRequestLineLimits)));
    busy.w->TradeLabel()->setText(T(kTextTradeLink) + " " + T(kTextStartupLoading));
    const QSize least = busy.w->minimumSizeHint().expandedTo(busy.w->minimumSize());
    QVERIFY2(least.width() <= 1280 && least.height() <= 770,
             qPrintable(QString("%1 x %2").arg(least.width()).arg(least.height())));
    busy.w->resize(1280, 770);
    QCoreApplication::processEvents();
    QCOMPARE(busy.w->size(), QSize(1280, 770));
    // Every button of the window lies inside it, none cut, each with its tool tip.
    for (QPushButton* b : busy.w->findChildren<QPushButton*>()) {
      if (!b->isVisibleTo(busy.w.get()) || b->window() != busy.w.get()) continue;
      QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName() + " has no tool tip"));
      const QRect r(b->mapTo(busy.w.get(), QPoint(0, 0)), b->size());
      QVERIFY2(busy.w->rect().contains(r), qPrintable(b->objectName() + " lies outside the window"));
      QVERIFY2(b->width() >= b->sizeHint().width() - 2, qPrintable(b->objectName() + " is cut"));
    }
  }

  // A list that scrolls sideways keeps the columns saying which row is which in view over its left
  // edge, at the list's widths, on the same rows: the strategy list with its figure columns, the
  // account lists (credit positions have twenty columns) on the smallest window.
  void identityColumnsStayInView_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("count");
    QTest::newRow("strategies") << QString(kMainStrategyList) << 3;
    QTest::newRow("positions") << QString(kMainPositionList) << 3;
    QTest::newRow("orders") << QString(kMainOrderList) << 4;
    QTest::newRow("trades") << QString(kMainTradeList) << 3;
    QTest::newRow("funds") << QString(kMainFundList) << 1;
  }
  void identityColumnsStayInView() {
    QFETCH(QString, list);
    QFETCH(int, count);
    BusyWindow busy(true);
    busy.w->SetFigureColumns(true);
    busy.w->resize(busy.w->minimumSize());
    QTableView* view = busy.w->findChild<QTableView*>(list);
    QVERIFY(view);
    if (auto* tabs = busy.w->findChild<QTabWidget*>(kMainTabs); tabs && tabs->indexOf(view) >= 0) tabs->setCurrentWidget(view);
    auto* frozen = busy.w->findChild<QTableView*>(list + "Frozen");
    QVERIFY(frozen);
    QCoreApplication::processEvents();
    // Columns wider than their need make any list scroll sideways.
    for (int c = 0; view->horizontalScrollBar()->maximum() == 0 && c < view->model()->columnCount(); ++c) {
      view->setColumnWidth(c, view->columnWidth(c) + 200);
      QCoreApplication::processEvents();
    }
    QVERIFY(view->horizontalScrollBar()->maximum() > 0);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QVERIFY(frozen->isVisible());
    QCOMPARE(frozen->model(), view->model());
    int width = 0;
    for (int c = 0; c < view->model()->columnCount(); ++c) {
      QCOMPARE(frozen->isColumnHidden(c), c >= count);
      if (c < count) {
        QCOMPARE(frozen->columnWidth(c), view->columnWidth(c));
        width += view->columnWidth(c);
      }
    }
    QCOMPARE(frozen->width(), width);
    QCOMPARE(frozen->x(), view->frameWidth());
    // Its clicks are the list's (the double-click too, which opens the details).
    QSignalSpy clicked(view, &QTableView::clicked);
    emit frozen->clicked(frozen->model()->index(0, 1));
    QCOMPARE(clicked.count(), 1);
  }

  void userWidthsStayForTheSession() {
    BusyWindow busy(false);
    QTableView* view = busy.List(kMainStrategyList);
    QHeaderView* header = view->horizontalHeader();
    QVERIFY(QTest::qWaitFor([&] { return CutColumns(view).isEmpty(); }, 5000));
    header->resizeSection(4, 333);  // as the user's drag of the heading's edge does
    busy.w->StrategyModel()->Rebuild();
    busy.w->resize(1400, 900);
    busy.w->StrategyModel()->Refresh();
    QCoreApplication::processEvents();
    QCOMPARE(header->sectionSize(4), 333);
    QVERIFY(CutColumns(view).isEmpty());
  }

  // Qt's standard buttons and file dialog follow the window's language.
  void qtDialogsSpeakTheWindowsLanguage_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("lookIn");
    QTest::newRow("Chinese") << kLangChinese << QString::fromUtf8("是") << QString::fromUtf8("查找范围");
    QTest::newRow("English") << kLangEnglish << QString("Yes") << QString("Look in");
  }
  void qtDialogsSpeakTheWindowsLanguage() {
    QFETCH(int, lang);
    QFETCH(QString, yes);
    QFETCH(QString, lookIn);
    QVERIFY2(InstallQtTranslations(lang), "Qt's translations are not installed");
    QMessageBox box(QMessageBox::Question, "TWAP", "?", QMessageBox::Yes | QMessageBox::No);
    const QString shown = box.button(QMessageBox::Yes)->text();
    QVERIFY2(shown.contains(yes), qPrintable(shown));
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* label = files.findChild<QLabel*>("lookInLabel");
    QVERIFY(label);
    QVERIFY2(label->text().contains(lookIn), qPrintable(label->text()));
  }

  // The one-key filter hides the running strategy; turning it off again shows it still ticked.
  void oneKeyToggleKeepsTheTicks() {
    StrategyList list;
    list.Append(WideStrategy(1, kDirBuy, kStateRunning));
    list.Append(WideStrategy(2, kDirBuy, kStateNeverStarted));
    TipFeed tips;
    Store store;
    MainWindow w(store, list, tips, false);
    w.StrategyModel()->SetChecked(1, true);
    w.StrategyModel()->SetChecked(2, true);
    auto* toggle = w.findChild<QCheckBox*>(kMainOneKeyCheck);
    toggle->click();
    QCOMPARE(w.StrategyModel()->rowCount(), 1);
    QCOMPARE(w.StrategyModel()->CheckedRows().size(), size_t(1));  // the commands see the shown rows only
    toggle->click();
    QCOMPARE(w.StrategyModel()->rowCount(), 2);
    QVERIFY(w.StrategyModel()->IsChecked(1));
    QVERIFY(w.StrategyModel()->IsChecked(2));
    QCOMPARE(w.StrategyModel()->CheckedRows().size(), size_t(2));
  }
};

TWAP_UI_TEST(WindowLayoutTest);

}  // namespace twap::testing

#include "window_layout_test.moc"

/*
 * Reads the command line, sets up the Qt application and then either runs the windowed program or
 * draws its windows as pictures. For pictures, RenderScreenshots goes through Chinese and English
 * and RenderWindows opens the windows one after another on demo data, with no broker connection.
 * Each save reports success or failure, and the combined result becomes the exit code. The
 * application, focus style, dispatcher and message box service are set up before the two ways
 * part, so both use the same ones.
 */
#include "ui/gui_startup.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/broker_factory.h"
#include "platform/clock.h"
#include "platform/number_text.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/strategy.h"
#include "ui/dialogs/disclaimer_dialog.h"
#include "ui/dialogs/lock_dialog.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/editor_screenshots.h"
#include "ui/screenshot_file.h"
#include "ui/dialogs/ticket_screenshots.h"
#include "ui/strategy_view_screenshots.h"
#include "ui/main/about_dialog.h"
#include "gateway/account_containers.h"
#include "gateway/store.h"
#include "ui/main/account_tab_models.h"
#include "ui/main/auto_close_box.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_control_ids.h"
#include "ui/main/strategy_list_model.h"
#include "ui/main/strategy_details_dialog.h"
#include "ui/qt_dispatcher.h"
#include "ui/qt_message_box_service.h"
#include "ui/qt_translations.h"
#include "ui/ui_text.h"
#include "ui/windowed_program.h"
#include "ui/widgets/focus_frame_style.h"

namespace twap {
namespace {

// A login backend with fixed answers, for the rendered pictures.
class DemoLoginBackend final : public LoginBackend {
 public:
  std::string Version() override { return "4.0.2"; }
  // Answers yes, so that the CheckConnected() call in RenderWindows finds a connection without a
  // network.
  bool FrontsConnected() override { return true; }
  int AccountUsing() override { return 2; }
  void SetAccountUsing(int) override {}
  int TypeUsing() override { return 1; }
  bool HideAccount() override { return false; }
  std::string RememberedAccount() override { return "10000001"; }
  void ModeChanged(int) override {}
  void SendLogin(int, const std::string&, const std::string&) override {}
  int LoginState() override { return 3; }
  bool LoggedIn() override { return false; }
  std::string LoggedInAccount() override { return {}; }
  std::string LastLoginError() override { return {}; }
  void ReleaseOtherMode(int) override {}
  bool StartNetworkSetup() override { return false; }
};

// One strategy with a finished, a partly traded and an untouched slice. Its totals are set by hand
// and must agree with the slices: 3 x 30000 planned is 90000, and 30000 + 12000 traded is 42000.
// The current slice, index 1, is the partly traded one.
std::shared_ptr<Strategy> DemoStrategy() {
  auto s = std::make_shared<Strategy>("SH600000", 1);
  s->m_securityName = "浦发银行";
  s->m_direction = kDirBuy;
  std::vector<TimeSlice> slices;
  const int64_t base = TodayAt(9, 30, 0);
  for (int i = 0; i < 3; ++i) {
    TimeSlice t;
    t.start = base + i * 30 * 60 * kTicksPerSecond;
    // Slices start 30 minutes apart and last 29, giving 9:30 to 9:59, 10:00 to 10:29 and 10:30 to
    // 10:59, so they never overlap.
    t.end = t.start + 29 * 60 * kTicksPerSecond;
    t.totalVolume = 30000;
    t.orderVolume = 1000;
    t.priceTypeName = "最新价";
    t.cancelSeconds = 10;
    t.tradedVolume = i == 0 ? 30000 : i == 1 ? 12000 : 0;
    slices.push_back(t);
  }
  s->SetSlices(slices);
  s->m_state = kStateRunning;
  s->m_curSlice = 1;
  s->m_plannedVolume = 90000;
  s->m_tradedVolume = 42000;
  s->m_avgTradePrice = 10.512;
  s->SetStateTime("09:30:00");
  return s;
}

// Fills a main window with two strategies, tips, trades and one row of funds, then saves it. The
// list, the tips and the store are declared before the window and so outlive it. The credit flag
// changes the window's mode, the login tip and the set of fund figures.
bool SaveMain(const std::string& dir, const char* name, bool credit = false) {
  StrategyList list;
  list.Append(DemoStrategy());
  auto second = std::make_shared<Strategy>("SZ000001", 2);
  second->m_securityName = "平安银行";
  second->m_direction = kDirSell;
  TimeSlice t;
  t.start = TodayAt(13, 0, 0);
  t.end = TodayAt(14, 30, 0);
  t.totalVolume = 50000;
  t.orderVolume = 500;
  t.priceTypeName = "买一价";
  second->SetSlices({t});
  second->m_plannedVolume = 50000;
  list.Append(second);
  TipFeed tips;
  tips.Add(ShortStamp() + LoadText(credit ? kTextCreditTradeLoggedIn : kTextTradeLoggedIn));
  tips.Add(ShortStamp() + "SH600000 " + LoadText(kTextOneKeyStart));
  Store store;  // no connection: the window shows its demo rows only
  MainWindow main(store, list, tips, credit);
  main.StrategyModel()->SetChecked(1, true);
  main.ShowStatus(true, true, 2);
  for (int i = 0; i < 3; ++i) {
    TradeRecord tr{};
    tr.m_exchange = '1';
    SetRaw(tr.m_code, "600000");
    // The order id, trade id and time all move with i, from 310001, 9001 and 10:00:15 to 310003,
    // 9003 and 10:02:15, so the three trades are distinct.
    SetRaw(tr.m_orderSysId, std::to_string(310001 + i));
    SetRaw(tr.m_tradeId, std::to_string(9001 + i));
    SetRaw(tr.m_tradeTime, "10:0" + std::to_string(i) + ":15");
    tr.m_side = '0';
    tr.m_price = 10.52;
    tr.m_volume = 1000;
    // The lookup ignores its arguments and gives the same name for any code, which is enough
    // because all demo trades are in 600000.
    main.Trades()->SetNameLookup([](char, const std::string&) { return std::string("浦发银行"); });
    main.Trades()->AddTrade(tr, true);
  }
  main.Trades()->Sync();
  main.Tips()->Sync();
  QList<QStandardItem*> row;
  row.append(new QStandardItem("10000001"));
  row.append(new QStandardItem("0"));
  // Stock: balance, available, frozen, frozen fee, fee, withdrawn, deposited. Credit: balance,
  // available, credit limit, margin available, the two debts (none), frozen, frozen fee, fee,
  // withdrawn, deposited, market value, total and net assets; without debt no guarantee ratio.
  const std::vector<double> stock{1000000.0, 958000.0, 42000.0, 0.0, 126.30, 0.0, 0.0};
  // The figures must add up: balance 1000000.00 plus market value 212126.30 is 1212126.30, the
  // total also shown in the label below. Net assets are equal to it because both debts are 0.
  const std::vector<double> margin{1000000.0, 958000.0, 1000000.0, 500000.0, 0.0, 0.0, 42000.0, 0.0, 126.30,
                                   0.0, 0.0, 212126.30, 1212126.30, 1212126.30};
  for (double v : credit ? margin : stock) {
    auto* item = new QStandardItem(Q(GroupedMoney(v)));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.append(item);
  }
  // Fills the last credit column, the guarantee ratio. A credit row then has 17 cells (two
  // leading, 14 figures and this one), a stock row 9.
  if (credit) row.append(new QStandardItem(QString::fromUtf8(kNoFigure)));
  // The model takes ownership of the items, so they are not deleted here.
  main.Funds()->appendRow(row);
  main.Tabs()->setCurrentIndex(3);
  // As after the start-up queries: securities known, total assets computed.
  for (const char* id : {kMainStart, kMainManualOrder, kMainConnectManualOrder}) main.ButtonOf(id)->setEnabled(true);
  main.TotalLabel()->setText(Q(TotalAssetsText(1212126.30)));
  // At its smallest size: what a 1280 x 800 screen always has room for.
  main.show();
  // Takes the larger value in each dimension: a hint of 1000 x 600 and a minimum of 1100 x 500
  // would give 1100 x 600.
  main.resize(main.minimumSizeHint().expandedTo(main.minimumSize()));
  // As after a Tab to it: the button with the keyboard focus shows its frame.
  main.ButtonOf(kMainStart)->setFocus(Qt::TabFocusReason);
  return SaveScreenshot(main, dir, name);
}

// Qt's own dialogs in the window's language: the exit confirmation and the import file dialog.
bool SaveQtDialogs(const std::string& dir, const char* confirmName, const char* fileName) {
  // The box the program shows (its width makes room for the whole caption).
  QMessageBox confirm;
  MessageBoxRequest request;
  request.text = LoadText(kTextConfirmQuit);
  request.caption = ProductTitle("4.0.2");
  request.buttons = MsgButtons::kYesNo;
  request.icon = MsgIcon::kQuestion;
  // The box is filled from the request but never executed, so no modal loop waits for an answer.
  PrepareMessageBox(confirm, request);
  bool ok = SaveScreenshot(confirm, dir, confirmName);
  QFileDialog files(nullptr, T(kTextChooseStrategyFile), QDir::homePath(), "CSV (*.csv)");
  // A native file dialog is drawn by the platform and not by Qt, so its contents couldn't be
  // captured from the widget.
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.setFileMode(QFileDialog::ExistingFile);
  files.resize(760, 460);
  ok &= SaveScreenshot(files, dir, fileName);
  return ok;
}

// Every window in one language; the English files end in "_en".
bool RenderWindows(const std::string& dir) {
  // The file names are the same for both languages at this point; the language suffix is left to
  // the saving code.
  bool ok = SaveMain(dir, "main.png");
  ok &= SaveMain(dir, "credit_main.png", true);
  ok &= SaveQtDialogs(dir, "confirm.png", "file_dialog.png");
  {
    // Declared before the dialog that uses it, so it is still alive when the dialog is destroyed.
    DemoLoginBackend backend;
    LoginDialog login(backend);
    login.CheckConnected();
    ok &= SaveScreenshot(login, dir, "login.png");
  }
  {
    DisclaimerDialog disclaimer("license.txt", 3, nullptr);
    ok &= SaveScreenshot(disclaimer, dir, "disclaimer.png");
  }
  {
    // The check refuses every password, so the dialog stays locked while its picture is taken.
    LockDialog lock("10000001", [](std::string_view) { return false; });
    ok &= SaveScreenshot(lock, dir, "lock.png");
  }
  {
    // The temporary strategy and its picture live until this whole declaration has been evaluated,
    // so the reference is valid while the details are taken from it.
    StrategyDetailsDialog details(StrategyDetails::Of(*DemoStrategy()->Picture()));
    ok &= SaveScreenshot(details, dir, "details.png");
  }
  {
    AutoCloseBox box(StrFormat(LoadText(kTextSliceSingleWrong).c_str(), "SH600000", 2, 0), 10);
    // The box lives on the stack. Deleting itself on close would free memory that was never
    // allocated with new, so that attribute is switched off.
    box.setAttribute(Qt::WA_DeleteOnClose, false);
    ok &= SaveScreenshot(box, dir, "msgbox.png");
  }
  {
    AboutDialog about("4.0.2");
    ok &= SaveScreenshot(about, dir, "about.png");
  }
  ok &= RenderEditorScreenshots(dir);
  ok &= RenderTicketScreenshots(dir);
  ok &= RenderStrategyViewScreenshots(dir);
  return ok;
}

}  // namespace

// The language is set before the windows are built, since they load their texts while being
// constructed. The program's own strings and Qt's translations are switched together, or Qt's
// standard buttons would stay in the other language. Chinese is restored at the end, and the
// result is 0 if all pictures were saved and 1 otherwise.
int RenderScreenshots(const std::string& dir) {
  bool ok = true;
  for (int lang : {kLangChinese, kLangEnglish}) {
    SetThreadLanguage(lang);
    InstallQtTranslations(lang);
    ok &= RenderWindows(dir);
  }
  SetThreadLanguage(kLangChinese);
  InstallQtTranslations(kLangChinese);
  return ok ? 0 : 1;
}

int RunGui(int argc, char** argv) {
  std::string workdir, shots;
  bool keepDay = false, freshDay = false;
  for (int i = 1; i < argc; ++i) {
    // An option that needs a value is ignored when it comes last. The value is consumed without
    // being looked at, so "--workdir --journal" sets the directory to "--journal" and leaves
    // keepDay false. Unknown arguments are skipped, and a repeated option keeps its last value.
    if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
      workdir = argv[++i];
    } else if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) {
      shots = argv[++i];
    } else if (std::strcmp(argv[i], "--journal") == 0) {
      keepDay = true;
    } else if (std::strcmp(argv[i], "--fresh-day") == 0) {
      freshDay = true;
    }
  }
  // Has to come before the QApplication is constructed, because its constructor loads the platform
  // plugin. A platform already chosen in the environment is kept.
  if (!shots.empty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The name only, not a display name: the window system would append a display name to every
  // window title, and the titles are the program's own.
  QApplication::setApplicationName("TWAP");
  InstallFocusFrameStyle();
  // Called for its effect, with the result unused: the application exists by now and this is the
  // GUI thread, and the dialogs' endpoints are created later.
  GuiDispatcher();
  InstallMessageBoxService(std::make_shared<QtMessageBoxService>());
  // Picture mode returns before the windowed program starts, so the working directory and the two
  // day options have no effect in it.
  if (!shots.empty()) return RenderScreenshots(shots);
  return RunWindowedProgram(workdir, {keepDay, freshDay});
}

}  // namespace twap

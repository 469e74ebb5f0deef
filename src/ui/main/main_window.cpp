#include "ui/main/main_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "ui/main/account_tab_models.h"
#include "ui/main/strategy_list_model.h"
#include "ui/ui_text.h"

namespace twap {
namespace {

QTableView* MakeList(QAbstractItemModel* model, QWidget* parent, const char* id) {
  auto* v = new QTableView(parent);
  v->setObjectName(id);
  v->setModel(model);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setShowGrid(true);
  v->verticalHeader()->hide();
  v->verticalHeader()->setDefaultSectionSize(22);
  v->horizontalHeader()->setStretchLastSection(true);
  v->horizontalHeader()->setMinimumSectionSize(20);
  v->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  return v;
}

QPushButton* Button(int textId, const char* id, QWidget* parent) {
  auto* b = new QPushButton(T(textId), parent);
  b->setObjectName(id);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

VudAVEro::VudAVEro(StrategyList& strategies, const TipFeed& tips, bool credit, QWidget* parent)
    : QDialog(parent), m_credit(credit) {
  setObjectName("VudAVEro");
  setWindowTitle(Q(StrFormat(LoadText(249).c_str(), "4.0.2")));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

  m_strategyModel = new StrategyListModel(strategies, this);
  m_strategyModel->SetCredit(credit);
  m_trades = new TradesModel(this);
  m_trades->SetCredit(credit);
  m_orders = new OrdersModel(this);
  m_orders->SetCredit(credit);
  m_tips = new TipsModel(tips, this);
  m_positions = new PositionsModel(this);
  m_positions->SetCredit(credit);

  auto* title = new QLabel(T(9030), this);
  title->setObjectName("1003");
  auto* list = MakeList(m_strategyModel, this, "1001");

  auto* commands = new QHBoxLayout;
  commands->addWidget(Button(9031, "1005", this));
  commands->addWidget(Button(9032, "1007", this));
  auto* oneKey = new QCheckBox(T(9033), this);
  oneKey->setObjectName("1189");
  commands->addWidget(oneKey);
  auto* start = Button(323, "1018", this);
  start->setEnabled(false);
  commands->addWidget(start);
  commands->addWidget(Button(9034, "1038", this));
  commands->addWidget(Button(9035, "1039", this));
  commands->addWidget(Button(9036, "1010", this));
  commands->addWidget(Button(9037, "1017", this));
  commands->addStretch();

  auto* fundTitle = new QLabel(T(9038), this);
  fundTitle->setObjectName("1023");
  m_total = new QLabel(T(9039), this);
  m_total->setObjectName("1055");
  if (credit) {
    fundTitle->setStyleSheet("color: red");
    m_total->setStyleSheet("color: red");
  }
  m_marketLabel = new QLabel(T(9040), this);
  m_marketLabel->setObjectName("1012");
  m_tradeLabel = new QLabel(T(9041), this);
  m_tradeLabel->setObjectName("1013");
  m_clock = new QLabel(this);
  m_clock->setObjectName("1015");
  auto* status = new QHBoxLayout;
  status->addWidget(fundTitle);
  status->addSpacing(20);
  status->addWidget(m_total);
  status->addStretch();
  status->addWidget(m_marketLabel);
  status->addSpacing(12);
  status->addWidget(m_tradeLabel);
  status->addSpacing(12);
  status->addWidget(m_clock);

  m_funds = new QStandardItemModel(0, credit ? 17 : 9, this);
  static const int kNormal[9] = {232, 233, 234, 235, 240, 241, 242, 243, 244};
  for (int c = 0; c < (credit ? 17 : 9); ++c) m_funds->setHeaderData(c, Qt::Horizontal, T(credit ? 232 + c : kNormal[c]));
  auto* funds = MakeList(m_funds, this, "1022");
  funds->setMaximumHeight(90);
  funds->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  auto* only = new QCheckBox(T(9042), this);
  only->setObjectName("1085");
  auto* tabRow = new QHBoxLayout;
  tabRow->addWidget(only);
  tabRow->addStretch();
  tabRow->addWidget(Button(9043, "1202", this));
  tabRow->addWidget(Button(9044, "1120", this));

  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName("1059");
  m_tabs->addTab(MakeList(m_positions, m_tabs, "1025"), T(250));
  m_tabs->addTab(MakeList(m_orders, m_tabs, "1072"), T(251));
  m_tabs->addTab(MakeList(m_trades, m_tabs, "1061"), T(252));
  m_tabs->addTab(MakeList(m_tips, m_tabs, "1088"), T(253));

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Button(9045, "1027", this));
  bottom->addWidget(Button(9046, "1028", this));
  bottom->addWidget(Button(9047, "1031", this));
  auto* manual = Button(9048, "1029", this);
  manual->setEnabled(false);
  bottom->addWidget(manual);
  auto* hk = Button(9049, "1030", this);
  hk->setEnabled(false);
  hk->setVisible(!credit);
  bottom->addWidget(hk);
  bottom->addWidget(Button(9050, "1041", this));
  bottom->addStretch();
  auto* exit = Button(9051, "2", this);
  bottom->addWidget(exit);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(title);
  lay->addWidget(list, 5);
  lay->addLayout(commands);
  lay->addLayout(status);
  lay->addWidget(funds);
  lay->addLayout(tabRow);
  lay->addWidget(m_tabs, 4);
  lay->addLayout(bottom);
  resize(1280, 800);
  m_strategyModel->Rebuild();
  ShowStatus(false, false, 2);
}

VudAVEro::~VudAVEro() = default;

void VudAVEro::ShowStatus(bool trade, bool market, int accountUsing) {
  m_clock->setText(Q(NowText("%Y-%m-%d %H:%M:%S")));
  const std::string suffix = LoadText(m_credit ? 266 : 0) + (m_credit ? "" : "(") +
                             (accountUsing == 1 ? LoadText(267) : accountUsing == 2 ? LoadText(268) : std::string());
  m_tradeLabel->setText(T(trade ? 264 : 265) + Q(suffix));
  m_tradeLabel->setStyleSheet(trade ? "color: rgb(0,127,0)" : "color: red");
  m_marketLabel->setText(T(market ? 269 : 270) + Q(suffix));
  m_marketLabel->setStyleSheet(market ? "color: rgb(0,127,0)" : "color: red");
}

void VudAVEro::keyPressEvent(QKeyEvent* e) {
  // Esc never closes the main window.
  if (e->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(e);
}

}  // namespace twap

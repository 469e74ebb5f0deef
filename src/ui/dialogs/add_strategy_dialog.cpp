/*
 * Turns a typed security code into a prefixed code with its market, plus child-order settings.
 * Each edit of the code looks it up in the account book: one match fills name and market, several
 * open a floating list whose chosen row does the same. The market list is the shared state: the
 * lookup and the drop list write it, and OK reads it, refusing to go on while it names no definite
 * market. Results are stored only on OK, so they are meaningful after the dialog is accepted.
 */
#include "ui/dialogs/add_strategy_dialog.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "gateway/store.h"
#include "platform/gbk.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "ui/dialogs/dialog_control_ids.h"
#include "ui/ui_text.h"
#include "ui/widgets/child_order_fields.h"
#include "ui/widgets/input_edits.h"

namespace twap {
namespace {

constexpr int kMarketAuto = 0;
constexpr int kMarketShanghai = 1;
constexpr int kMarketShenzhen = 2;
constexpr int kMarketBeijing = 3;
constexpr int kMarketManual = 4;

// An exchange code not listed here maps to the manual entry, which OnOK refuses, so the operator
// has to pick the market.
int MarketIndexOfExchange(char exchange) {
  switch (exchange) {
    case '1': return kMarketShanghai;
    case '2': return kMarketShenzhen;
    case '4': return kMarketBeijing;
    default: return kMarketManual;
  }
}

// Gives no records without a store. The pointers refer to the book's own records, and callers use
// them only within the call that looked them up.
std::vector<const SecurityRecord*> RecordsOfCode(const AccountBook* store, const std::string& code, bool credit) {
  if (!store) return {};
  return (credit ? store->m_creditSecurities : store->m_securities).FindByCode(code);
}

// Converts a GBK record field to a QString; `size` is the size of the whole member, not the text's
// length.
QString Field(const char* field, size_t size) { return Q(GbkFieldToUtf8(field, size)); }

}  // namespace

void AddStrategyDialog::CreateCodeAndMarket() {
  m_code = new CodeLineEdit(this);
  m_code->setObjectName(kAddStrategyCode);
  m_code->setMaxLength(6);
  m_code->SetCaretAtEnd(true);
  m_market = new QComboBox(this);
  m_market->setObjectName(kAddStrategyMarket);
  // In the order of the kMarket... indexes above.
  for (int id :
       {kTextMarketAuto, kTextMarketShanghai, kTextMarketShenzhen, kTextMarketBeijing, kTextMarketChooseManually}) {
    m_market->addItem(T(id));
  }
  m_market->setCurrentIndex(kMarketAuto);
}

// The drop list floats over the dialog below the code edit; it is not part of the layout.
void AddStrategyDialog::CreateDropList() {
  m_drop = new QListWidget(this);
  m_drop->setObjectName(kAddStrategyDropList);
  m_drop->setFixedSize(150, 60);
  m_drop->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_drop->hide();
  // The filter sees the list's keys and focus changes before the list does, which eventFilter
  // relies on.
  m_drop->installEventFilter(this);
}

AddStrategyDialog::AddStrategyDialog(const AccountBook* store, bool creditMode, QWidget* parent)
    : QDialog(parent), m_store(store), m_credit(creditMode) {
  setObjectName("CqvGTAddStgyDlg");
  setWindowTitle(T(kTextAddStrategyTitle));
  CreateCodeAndMarket();
  m_name = new QLabel(this);
  m_name->setObjectName(kAddStrategyName);
  m_name->setMinimumWidth(150);
  auto* noteLabel = new QLabel(T(kTextAddStrategyNote), this);
  m_note = new QLineEdit(this);
  m_note->setObjectName(kAddStrategyNote);
  m_note->setMaxLength(12);
  // Hidden explicitly, so showing the dialog does not bring the note row back; the edit still
  // exists because OnOK reads it.
  noteLabel->hide();
  m_note->hide();
  auto* ok = new QPushButton(T(kTextAddStrategyOk), this);
  ok->setObjectName(kAddStrategyOk);
  ok->setDefault(true);
  auto* cancel = new QPushButton(T(kTextAddStrategyCancel), this);
  cancel->setObjectName(kAddStrategyCancel);
  // Without this, Cancel would become the default button when focused and take the Enter key from
  // OK.
  cancel->setAutoDefault(false);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(T(kTextAddStrategyCode), this), 0, 0);
  grid->addWidget(m_code, 0, 1);
  grid->addWidget(m_name, 0, 2);
  grid->addWidget(new QLabel(T(kTextAddStrategyMarket), this), 1, 0);
  grid->addWidget(m_market, 1, 1);
  grid->addWidget(noteLabel, 2, 0);
  grid->addWidget(m_note, 2, 1);
  m_childOrders = new ChildOrderFields(this);
  grid->addWidget(m_childOrders, 3, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(grid);
  lay->addStretch();
  lay->addLayout(buttons);

  CreateDropList();

  connect(m_code, &QLineEdit::textChanged, this, &AddStrategyDialog::OnCodeChanged);
  connect(m_drop, &QListWidget::itemDoubleClicked, this, [this] { ApplyDropList(); });
  connect(ok, &QPushButton::clicked, this, &AddStrategyDialog::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(460, 170);
}

void AddStrategyDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  m_code->setFocus();
}

// Runs on every change of the code text, including changes made by program. Without a store it
// resets the market to manual each time, so the market has to be chosen after the code is typed.
void AddStrategyDialog::OnCodeChanged() {
  if (!m_store) {
    m_market->setCurrentIndex(kMarketManual);
    return;
  }
  const std::string code = U(m_code->text());
  // Five characters is the shortest code OnOK accepts, so shorter text is not looked up and the
  // market stays as it was.
  if (code.size() <= 4) {
    m_name->clear();
    return;
  }
  // Set before the lookup so that no match, or several, leaves the market unchosen; only a single
  // match overrides it below.
  m_market->setCurrentIndex(kMarketManual);
  const auto records = RecordsOfCode(m_store, code, m_credit);
  if (records.empty()) {
    m_name->setText(T(kTextNoSuchSecurity));
    return;
  }
  if (records.size() == 1) {
    m_name->setText(Field(records[0]->m_shortName, sizeof(records[0]->m_shortName)));
    m_market->setCurrentIndex(MarketIndexOfExchange(records[0]->m_exchange));
    return;
  }
  m_drop->clear();
  int widest = 0;
  const QFontMetrics fm(m_drop->font());
  // Rows are added in record order, one per record, because ApplyDropList uses the row number as
  // the index into the same lookup.
  for (const SecurityRecord* r : records) {
    QString name = Field(r->m_name, sizeof(r->m_name));
    if (name.isEmpty()) name = Field(r->m_shortName, sizeof(r->m_shortName));
    const QString line = Field(r->m_code, sizeof(r->m_code)) + " " + name;
    m_drop->addItem(line);
    widest = std::max(widest, fm.horizontalAdvance(line));
  }
  m_drop->setMinimumWidth(150);
  // The list is a child of the dialog, so the point under the edit's lower left corner is
  // converted to dialog coordinates.
  m_drop->move(m_code->mapTo(this, QPoint(0, m_code->height())));
  m_drop->raise();
  m_drop->show();
  // With the focus here, Enter reaches the event filter, and leaving the list counts as a choice.
  // Row 0 is preselected so that either one has a candidate to apply.
  m_drop->setFocus();
  m_drop->setCurrentRow(0);
}

// Repeats the lookup with the current code and takes the record at the selected row; the bounds
// check covers a code that now gives fewer records. With no row selected it only closes the list.
void AddStrategyDialog::ApplyDropList() {
  if (!m_drop->isVisible() && m_drop->count() == 0) return;
  const int row = m_drop->currentRow();
  if (row >= 0) {
    const auto records = RecordsOfCode(m_store, U(m_code->text()), m_credit);
    if (row < static_cast<int>(records.size())) {
      m_name->setText(Field(records[row]->m_shortName, sizeof(records[row]->m_shortName)));
      m_market->setCurrentIndex(MarketIndexOfExchange(records[row]->m_exchange));
    }
  }
  // Cleared before hiding: if hiding makes the list lose focus and this method is entered again,
  // no row is left to apply twice.
  m_drop->clear();
  m_drop->hide();
}

bool AddStrategyDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_drop) {
    if (event->type() == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(event);
      if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
        ApplyDropList();  // Enter applies the candidate instead of pressing OK
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && m_drop->isVisible()) {
      // Moving to another control accepts the highlighted candidate. The event itself is not
      // consumed and still reaches the base class.
      ApplyDropList();
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Checks code length, market and child-order settings in that order. The first failure shows a
// message, puts the focus on the field concerned and leaves the dialog open.
void AddStrategyDialog::OnOK() {
  // A pending candidate has to be applied first, since it sets the market read below.
  if (m_drop->isVisible()) ApplyDropList();
  const std::string code = U(m_code->text());
  if (code.size() != 5 && code.size() != 6) {
    ShowMessageBox(LoadText(kTextEnterStockCode));
    m_code->setFocus();
    return;
  }
  const int market = m_market->currentIndex();
  // A five-digit code is a Hong Kong connect code, traded through Shenzhen only.
  if (market == kMarketAuto || market == kMarketManual || (code.size() == 5 && market != kMarketShenzhen)) {
    ShowMessageBox(LoadText(kTextChooseMarket));
    m_market->setFocus();
    return;
  }
  std::string refusal;
  // Read before the code and note are stored, so a refusal leaves those two results unchanged.
  if (!m_childOrders->Read(&m_resultChildOrders, &refusal)) {
    ShowMessageBox(refusal);
    m_childOrders->setFocus();
    return;
  }
  // Indexed by the kMarket... values; the checks above have turned away automatic and manual.
  // Market 1 with 600000 gives SH600000, and market 2 with 00700 gives SZ + H + 00700 = SZH00700.
  static const char* kPrefix[] = {"", "SH", "SZ", "BJ"};
  m_resultCode = std::string(kPrefix[market]) + (code.size() == 5 ? "H" : "") + code;
  m_resultNote = U(m_note->text());
  accept();
}

}  // namespace twap

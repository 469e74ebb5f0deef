#include "ui/dialogs/login_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "ui/dialogs/dialog_control_ids.h"
#include "ui/ui_text.h"
#include "ui/widgets/secure_edit.h"

namespace twap {
namespace {

// The code is kept as text, so leading zeros survive: draws of 0, 4, 2 and 7 give "0427", which is
// also what must be typed.
std::string DrawCode(std::minstd_rand& rng) {
  std::string code;
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<char>('0' + rng() % 10));
  return code;
}

// Adds whole seconds to whole milliseconds of the tick count, for example 2 + 2000 = 2002 at two
// seconds, and lets the cast cut the sum to the seed's width.
unsigned SeedFromClock() { return static_cast<unsigned>(NowTicks() / kTicksPerSecond + NowTicks() / kTicksPerMs); }

}  // namespace

// ---- CaptchaPicture --------------------------------------------------------------------------

CaptchaPicture::CaptchaPicture(QWidget* parent) : QWidget(parent), m_rng(static_cast<unsigned>(NowTicks() / kTicksPerMs)) {
  setObjectName(kLoginDialog);
  m_font.setFamilies({"Microsoft YaHei", "Noto Sans CJK SC", "WenQuanYi Zen Hei"});
  m_font.setItalic(true);
  m_font.setWeight(QFont::DemiBold);
  m_font.setPixelSize(20);
  m_font.setStyleStrategy(QFont::PreferAntialias);
  setMinimumSize(80, 28);
  // Sets the code only. The image stays null until SetCode or the first resize event calls Redraw.
  m_code = DrawCode(m_rng);
}

void CaptchaPicture::SetCode(const std::string& code) {
  m_code = code;
  Redraw();
}

// Paints in layers: background and border, then noise, then the digits on top so that they stay
// readable. The noise advances m_rng, so redrawing the same code gives different dots.
void CaptchaPicture::Redraw() {
  // The floor of 4 keeps each of the four digit cells at least one pixel wide, even before the
  // widget has a real size.
  const int w = std::max(width(), 4), h = std::max(height(), 4);
  m_picture = QImage(w, h, QImage::Format_RGB32);
  QPainter p(&m_picture);
  p.fillRect(1, 1, w - 2, h - 2, QColor(kBackground));
  p.setPen(QColor(kBackground));
  p.drawRect(0, 0, w - 1, h - 1);
  // Painting ends here so that no painter is active on the image while setPixel changes it.
  p.end();
  // Colours every second pixel inside the border. At the dialog's 96 by 30 size that is 47 columns
  // by 14 rows, or 658 dots.
  for (int x = 1; x < w - 1; x += 2) {
    for (int y = 1; y < h - 1; y += 2) {
      int r = m_rng() % 255, g = m_rng() % 255, b = m_rng() % 255;
      m_picture.setPixel(x, y, qRgb(r, g, b));
    }
  }
  QPainter t(&m_picture);
  t.setRenderHint(QPainter::TextAntialiasing);
  t.setFont(m_font);
  t.setPen(QColor(kText));
  // A width of 96 gives cells of 24 pixels, so the digits are centred in cells starting at 0, 24,
  // 48 and 72.
  const int cell = w / 4;
  for (int i = 0; i < 4 && i < static_cast<int>(m_code.size()); ++i) {
    t.drawText(QRect(i * cell, 0, cell, h), Qt::AlignCenter | Qt::TextSingleLine, QString(QChar(m_code[i])));
  }
  update();
}

void CaptchaPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, m_picture);
}

// The image is made at the widget's size, so a new size needs a new image; the code stays the
// same.
void CaptchaPicture::resizeEvent(QResizeEvent*) { Redraw(); }

// ---- LoginDialog ------------------------------------------------------------------------------------

QFormLayout* LoginDialog::BuildCredentialRows() {
  m_mode = new QComboBox(this);
  m_mode->setObjectName(kLoginSystem);
  // The order matters: the list index goes to the backend as the mode item, 0 for the first entry
  // and 1 for the second.
  m_mode->addItem(T(kTextSystemNormal));
  m_mode->addItem(T(kTextSystemCredit));
  m_account = new QLineEdit(this);
  m_account->setObjectName(kLoginAccount);
  m_password = new SecureEdit(this);
  m_password->setObjectName(kLoginPassword);
  m_code = new QLineEdit(this);
  m_code->setObjectName(kLoginCaptcha);
  m_picture = new CaptchaPicture(this);
  m_picture->setFixedSize(96, 30);
  m_refresh = new QPushButton(T(kTextLoginRefreshCaptcha), this);
  m_refresh->setObjectName(kLoginRefreshCaptcha);
  m_refresh->setAutoDefault(false);

  auto* form = new QFormLayout;
  form->addRow(T(kTextLoginSystem), m_mode);
  form->addRow(T(kTextLoginAccount), m_account);
  form->addRow(T(kTextLoginPassword), m_password);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(m_code, 1);
  codeRow->addWidget(m_picture);
  codeRow->addWidget(m_refresh);
  form->addRow(T(kTextLoginCaptcha), codeRow);
  return form;
}

QHBoxLayout* LoginDialog::BuildButtons() {
  auto* login = new QPushButton(T(kTextLoginButton), this);
  login->setObjectName(kLoginButton);
  login->setDefault(true);
  auto* exit = new QPushButton(T(kTextLoginExit), this);
  exit->setObjectName(kLoginExit);
  exit->setAutoDefault(false);
  auto* network = new QPushButton(T(kTextLoginNetwork), this);
  network->setObjectName(kLoginNetwork);
  network->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(login);
  buttons->addWidget(exit);
  buttons->addWidget(network);
  connect(login, &QPushButton::clicked, this, &LoginDialog::OnOK);
  connect(exit, &QPushButton::clicked, this, &LoginDialog::reject);
  connect(network, &QPushButton::clicked, this, [this] { m_backend.StartNetworkSetup(); });
  return buttons;
}

void LoginDialog::LoadRememberedLogin() {
  m_account->setText(Q(m_backend.RememberedAccount()));
  if (m_backend.HideAccount()) m_account->setEchoMode(QLineEdit::Password);
  // Stored types count from 1 and list items from 0, so type 1 selects item 0 and type 2 selects
  // item 1. Another value brings up a message and leaves the list on its first entry.
  int type = m_backend.TypeUsing();
  if (type == 1) {
    m_mode->setCurrentIndex(0);
  } else if (type == 2) {
    m_mode->setCurrentIndex(1);
  } else {
    ShowMessageBox(LoadText(kTextOptionsBusinessNotAllowed));
  }
  if (m_account->text().isEmpty()) {
    m_account->setFocus();
  } else {
    m_password->setFocus();
  }
}

LoginDialog::LoginDialog(LoginBackend& backend, QWidget* parent)
    : QDialog(parent), m_backend(backend), m_rng(SeedFromClock()) {
  setObjectName("CLogDlg");
  setWindowTitle(Q(StrFormat(LoadText(kTextLoginTitle).c_str(), ProductTitle(m_backend.Version()).c_str())));
  if (!m_hook.Installed()) ShowMessageBox("StartHook失败！");

  // Widgets take the tab order they are made in: the rows, the buttons, then the status line.
  QFormLayout* form = BuildCredentialRows();
  QHBoxLayout* buttons = BuildButtons();
  m_status = new QLabel(this);
  m_status->setObjectName(kLoginStatus);
  m_status->setAlignment(Qt::AlignCenter);
  m_status->setMinimumWidth(280);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(buttons);
  lay->addWidget(m_status);

  connect(m_refresh, &QPushButton::clicked, this, &LoginDialog::NewCode);
  connect(m_mode, QOverload<int>::of(&QComboBox::activated), this, [this](int item) { m_backend.ModeChanged(item); });

  SetStatus(T(kTextConnecting));
  m_timer.setInterval(200);
  connect(&m_timer, &QTimer::timeout, this, &LoginDialog::CheckConnected);
  m_timer.start();

  LoadRememberedLogin();
  NewCode();
}

// Closing the dialog by exit or by a successful login leaves the typed password in the edit, so it
// is wiped here.
LoginDialog::~LoginDialog() { m_password->Wipe(); }

void LoginDialog::NewCode() {
  m_refresh->setEnabled(false);
  m_picture->SetCode(DrawCode(m_rng));
  m_refresh->setEnabled(true);
}

QString LoginDialog::Status() const { return m_status->text(); }

void LoginDialog::SetStatus(const QString& s, bool error) {
  m_status->setText(s);
  m_status->setStyleSheet(error ? QString("color: %1;").arg(kErrorColor) : QString());
}

// Runs on each timer tick until both fronts are connected, then latches m_connected and stops the
// timer, so the status is set once. An account setting other than 1 is written back as 2 and shown
// as the test connection.
void LoginDialog::CheckConnected() {
  if (m_connected || !m_backend.FrontsConnected()) return;
  if (m_backend.AccountUsing() == 1) {
    SetStatus(T(kTextConnectedProduction));
  } else {
    m_backend.SetAccountUsing(2);
    SetStatus(T(kTextConnectedTest));
  }
  m_connected = true;
  m_timer.stop();
}

void LoginDialog::OnOK() {
  const std::string account = U(m_account->text());
  const std::string password = U(m_password->text());
  const std::string typed = U(m_code->text());
  if (password.empty()) {
    SetStatus(T(kTextPasswordEmpty), true);
    m_password->setFocus();
    return;
  }
  if (typed.empty()) {
    SetStatus(T(kTextCaptchaEmpty), true);
    m_code->setFocus();
    return;
  }
  if (typed.size() != 4 || typed != m_picture->Code()) {
    SetStatus(T(kTextCaptchaWrong), true);
    m_code->clear();
    m_code->setFocus();
    NewCode();
    return;
  }
  const int item = m_mode->currentIndex();
  // A second attempt after a late positive answer: the session is already logged in with this
  // account, so there is nothing more to send.
  if (m_backend.LoggedIn() && m_backend.LoggedInAccount() == account) {
    m_backend.ReleaseOtherMode(item);
    m_timer.stop();
    QDialog::accept();
    return;
  }
  SetStatus(T(kTextTradeLoggingIn));
  m_status->repaint();
  m_backend.SendLogin(item, account, password);
  for (int i = 0; i < 100 && m_backend.LoginState() == 0; ++i) {
    if (m_backend.LoggedIn()) break;
    SleepMs(50);
  }
  if (m_backend.LoggedIn()) {
    m_backend.ReleaseOtherMode(item);
    m_timer.stop();
    QDialog::accept();
    return;
  }
  SetStatus(T(kTextTradeLoginFailed) + Q(m_backend.LastLoginError()), true);
}

// Stops the polling first, so a closed dialog no longer queries the backend or changes its account
// setting.
void LoginDialog::reject() {
  m_timer.stop();
  QDialog::reject();
}

}  // namespace twap

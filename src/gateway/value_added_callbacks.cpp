/*
 * Tracks the connection and login state of the value-added session and reports earlier logins. A
 * successful login sends the last-login query, and its answers go to the log and the tips. A
 * disconnect, a new connection or a logout clears the login flag, which blocks further queries.
 */
#include "gateway/value_added_callbacks.h"

#include "gateway/store.h"
#include "gateway/session_posting.h"
#include "platform/clock.h"
#include "platform/event_log.h"

namespace twap {

void ValueAddedCallbacks::OnFrontConnected() {
  m_bConnected = true;
  m_bLoggedIn = false;
}

void ValueAddedCallbacks::OnFrontDisconnected(int) {
  m_bConnected = false;
  m_bLoggedIn = false;
}

void ValueAddedCallbacks::OnRspUserLogout(const VasLogoutRecord*, const RspInfo*, int, bool) { m_bLoggedIn = false; }

void ValueAddedCallbacks::OnRspUserLogin(const VasLoginResponse*, const RspInfo* info, int, bool) {
  if (!info || info->m_errorId != 0) return;
  m_bLoggedIn = true;
  QueryLastLogin();
}

int ValueAddedCallbacks::QueryLastLogin() {
  // Needs both the trading login and this service's own login.
  if (!m_store.m_tradeLoggedIn.load() || !m_bLoggedIn.load()) return -1;
  auto api = m_store.m_valueAdd.m_api;
  if (!api) return -3;
  LastLoginQuery q{};
  SetText(q.m_account, m_store.Account());
  q.m_accountKind = m_store.m_creditMode ? '2' : '1';
  q.m_flag14 = '0';
  q.m_flag52 = '2';
  q.m_int56 = 2;
  // Each answer list starts with the current login, which is not shown.
  m_lastLoginAnswers = 0;
  return api->QueryLastLogin(&q, m_store.NextRequestId());
}

void ValueAddedCallbacks::OnRspQueryLastLogin(const LastLoginRecord* rec, const RspInfo*, int, bool) {
  if (!rec) return;
  // fetch_add returns the count before adding: the first record gets 0 and is skipped, the second
  // gets 1 and is shown. Null records returned above are not counted.
  if (m_lastLoginAnswers.fetch_add(1) == 0) return;
  std::string ip = TextOf(rec->m_ip), mac = TextOf(rec->m_mac), date = TextOf(rec->m_date),
              time = TextOf(rec->m_time);
  AppendLogLine(LogStamp() + " 上次登录信息[IP地址：" + ip + ",MAC地址：" + mac + ",登录日期：" + date +
                ",登录时间：" + time + "] \r\n");
  AddTipDirect(m_store, "上次登录信息[IP地址：" + ip + ",MAC地址：" + mac + ",登录日期：" + date + ",登录时间：" + time + "]");
}

}  // namespace twap

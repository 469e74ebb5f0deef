// Internal to the wire library (includes QuickFIX; C++14 only): the files a session writes, with
// every password masked.
//
// - MaskingFileStoreFactory: QuickFIX's file store (sequence numbers, the sent messages a resend
//   request replays), except that a message is stored with its Password masked. QuickFIX stores
//   every message it sends, the Logon included; a resend replaces session messages by a gap fill,
//   so the masked Logon is never sent again.
// - MaskingLogFactory: QuickFIX's file log when a directory is given (messages and events, one pair
//   of files per session), every line masked, and each event also told to the handler.
#pragma once

#include <string>

#include <quickfix/FileLog.h>
#include <quickfix/FileStore.h>
#include <quickfix/Log.h>

#include "fix_wire/fix_endpoint.h"

namespace twap {

class MaskingFileStoreFactory : public FIX::MessageStoreFactory {
 public:
  explicit MaskingFileStoreFactory(std::string directory) : m_directory(std::move(directory)) {}
  FIX::MessageStore* create(const FIX::SessionID& sessionId) override;
  void destroy(FIX::MessageStore* store) override;

 private:
  std::string m_directory;
};

class MaskingLogFactory : public FIX::LogFactory {
 public:
  // `directory` empty: no files, events still go to the handler.
  MaskingLogFactory(std::string directory, FixSessionHandler& handler)
      : m_directory(std::move(directory)), m_handler(handler) {}
  FIX::Log* create() override;
  FIX::Log* create(const FIX::SessionID& sessionId) override;
  void destroy(FIX::Log* log) override;

 private:
  std::string m_directory;
  FixSessionHandler& m_handler;
};

}  // namespace twap

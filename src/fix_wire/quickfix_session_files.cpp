/*
 * Puts the secret mask between QuickFIX and what it writes. The factories hand out a store and
 * logs whose overrides mask the text before the base store, the log files or the handler get it.
 * Logs keep a reference to the handler, which must outlive them.
 */
#include "fix_wire/quickfix_session_files.h"

#include <memory>

#include "fix_wire/fix_secret_mask.h"

namespace twap {
namespace {

class MaskingFileStore : public FIX::FileStore {
 public:
  MaskingFileStore(const std::string& directory, const FIX::SessionID& sessionId)
      : FIX::FileStore(directory, sessionId) {}

  // The throw clause may not be looser than the base's, and the language dropped such clauses in
  // C++17, which ties this code to C++14.
  bool set(int sequenceNumber, const std::string& message) throw(FIX::IOException) override {
    return FIX::FileStore::set(sequenceNumber, MaskFixSecrets(message));
  }
};

class MaskingLog : public FIX::Log {
 public:
  // `file` may be null (no log directory).
  MaskingLog(std::unique_ptr<FIX::FileLog> file, FixSessionHandler& handler)
      : m_file(std::move(file)), m_handler(handler) {}

  void clear() override {
    if (m_file) m_file->clear();
  }
  void backup() override {
    if (m_file) m_file->backup();
  }
  void onIncoming(const std::string& text) override {
    if (m_file) m_file->onIncoming(MaskFixSecrets(text));
  }
  void onOutgoing(const std::string& text) override {
    if (m_file) m_file->onOutgoing(MaskFixSecrets(text));
  }
  void onEvent(const std::string& text) override {
    // Masked once, before either use, so the file and the handler get the same text.
    const std::string masked = MaskFixSecrets(text);
    if (m_file) m_file->onEvent(masked);
    m_handler.OnSessionEvent(masked);
  }

 private:
  std::unique_ptr<FIX::FileLog> m_file;
  FixSessionHandler& m_handler;
};

}  // namespace

FIX::MessageStore* MaskingFileStoreFactory::create(const FIX::SessionID& sessionId) {
  return new MaskingFileStore(m_directory, sessionId);
}

void MaskingFileStoreFactory::destroy(FIX::MessageStore* store) { delete store; }

FIX::Log* MaskingLogFactory::create() {
  std::unique_ptr<FIX::FileLog> file;
  // Building a FileLog opens its files, so for an empty directory none is built and the null
  // pointer switches file output off.
  if (!m_directory.empty()) file.reset(new FIX::FileLog(m_directory));
  return new MaskingLog(std::move(file), m_handler);
}

FIX::Log* MaskingLogFactory::create(const FIX::SessionID& sessionId) {
  std::unique_ptr<FIX::FileLog> file;
  if (!m_directory.empty()) file.reset(new FIX::FileLog(m_directory, sessionId));
  return new MaskingLog(std::move(file), m_handler);
}

void MaskingLogFactory::destroy(FIX::Log* log) { delete log; }

}  // namespace twap

// The open and save file dialogs of the operator dialogs, behind an interface so that tests can
// script the chosen paths. GUI thread only.
#pragma once

#include <deque>
#include <string>

class QWidget;

namespace twap {

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // An existing file; empty when cancelled.
  virtual std::string OpenFile(QWidget* parent, const std::string& title, const std::string& filter) = 0;
  // A file to write (overwrite confirmed by the dialog); empty when cancelled.
  virtual std::string SaveFile(QWidget* parent, const std::string& title, const std::string& defaultName,
                               const std::string& filter) = 0;
};

// Qt's file dialogs, default extension "csv".
class QtFileDialogs final : public FileDialogs {
 public:
  std::string OpenFile(QWidget* parent, const std::string& title, const std::string& filter) override;
  std::string SaveFile(QWidget* parent, const std::string& title, const std::string& defaultName,
                       const std::string& filter) override;
};

// Answers from a script of paths (an empty path is a cancel) and records the titles asked.
class ScriptedFileDialogs final : public FileDialogs {
 public:
  void Answer(std::string path) { m_script.push_back(std::move(path)); }
  std::string OpenFile(QWidget*, const std::string& title, const std::string&) override { return Next(title); }
  std::string SaveFile(QWidget*, const std::string& title, const std::string& defaultName, const std::string&) override {
    lastDefaultName = defaultName;
    return Next(title);
  }
  std::deque<std::string> titles;
  std::string lastDefaultName;

 private:
  std::string Next(const std::string& title) {
    titles.push_back(title);
    if (m_script.empty()) return {};
    std::string p = m_script.front();
    m_script.pop_front();
    return p;
  }
  std::deque<std::string> m_script;
};

}  // namespace twap

#include "fix_wire/fix_message_parse.h"

#include <memory>

#include <quickfix/FixFields.h>
#include <quickfix/Message.h>

#include "fix_wire/quickfix_dictionary.h"
#include "fix_wire/quickfix_message_convert.h"

namespace twap {
namespace {

// Loaded once: parsing the dictionary's XML costs more than parsing a message.
const FIX::DataDictionary* SharedDictionary(std::string* error) {
  static std::string loadError;
  static const std::shared_ptr<FIX::DataDictionary> dictionary = LoadFixDictionary(&loadError);
  if (!dictionary && error) *error = loadError;
  return dictionary.get();
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool ParseFixMessage(const std::string& wireBytes, FixMessage* message, std::string* error) {
  const FIX::DataDictionary* dictionary = SharedDictionary(error);
  if (!dictionary) return false;
  try {
    // As Session::next: the message built with the dictionary's groups, BodyLength and CheckSum
    // checked, then validated against the same dictionary for the session and the application.
    const FIX::Message parsed(wireBytes, *dictionary, *dictionary, true);
    FIX::DataDictionary::validate(parsed, dictionary, dictionary);
    // The session reads these before anything else (and refuses the message without them); the
    // dictionary's validation does not ask for them.
    const int kSessionHeaderTags[] = {FIX::FIELD::SenderCompID, FIX::FIELD::TargetCompID, FIX::FIELD::MsgSeqNum,
                                      FIX::FIELD::SendingTime};
    for (int tag : kSessionHeaderTags) {
      if (!parsed.getHeader().isSetField(tag)) return Fail(error, "FIX message refused: header tag " + std::to_string(tag) + " missing");
    }
    *message = ToFixMessage(parsed);
    return true;
  } catch (const std::exception& e) {
    return Fail(error, std::string("FIX message refused: ") + e.what());
  } catch (...) {
    return Fail(error, "FIX message refused");
  }
}

bool FormatFixMessage(const FixMessage& message, std::string* wireBytes, std::string* error) {
  const FIX::DataDictionary* dictionary = SharedDictionary(error);
  if (!dictionary) return false;
  try {
    FIX::Message out;
    if (!BuildQuickFixMessage(message, *dictionary, out, error)) return false;
    FIX::Header& header = out.getHeader();
    header.setField(FIX::BeginString("FIX.4.4"));
    header.setField(FIX::SenderCompID("CLIENT"));
    header.setField(FIX::TargetCompID("BROKER"));
    header.setField(FIX::MsgSeqNum(1));
    header.setField(FIX::FieldBase(FIX::FIELD::SendingTime, "20261214-01:30:00.000"));
    *wireBytes = out.toString();
    return true;
  } catch (const std::exception& e) {
    return Fail(error, e.what());
  }
}

}  // namespace twap

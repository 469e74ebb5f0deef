/*
 * Converts between QuickFIX messages and a flat list of tags and values. Out of QuickFIX, a
 * recursive walk writes a group's entries straight after its count field; into QuickFIX, a builder
 * reads that order back with one forward cursor and asks the dictionary which tags open groups.
 * Only the body is flattened: the type and the duplicate flag come from the header.
 */
#include "fix_wire/quickfix_message_convert.h"

#include <cstdlib>

#include <quickfix/FixFields.h>
#include <quickfix/Group.h>

namespace twap {
namespace {

void AppendFieldMap(const FIX::FieldMap& map, std::vector<FixField>& out) {
  for (FIX::FieldMap::const_iterator field = map.begin(); field != map.end(); ++field) {
    const int tag = field->getTag();
    out.push_back(FixField{tag, field->getString()});
    // Groups hang off the map by their count tag, so a count field of 2 is followed by the first
    // entry's fields, then the second's, nested groups included.
    for (FIX::FieldMap::g_const_iterator group = map.g_begin(); group != map.g_end(); ++group) {
      if (group->first != tag) continue;
      for (const FIX::FieldMap* entry : group->second) AppendFieldMap(*entry, out);
    }
  }
}

bool ParseCount(const std::string& text, int* count) {
  // At most six digits, so atoi cannot overflow: "12" gives 12, while "-1", " 2" and "1000000" are
  // refused.
  if (text.empty() || text.size() > 6) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *count = std::atoi(text.c_str());
  return true;
}

// Keeps references to the message's type and fields, so the message must outlive it. FillLevel and
// FillGroup call each other for nested groups and share m_next, which only moves forward.
class GroupBuilder {
 public:
  GroupBuilder(const FixMessage& message, std::string* error)
      : m_type(message.type), m_fields(message.fields), m_error(error) {}

  // Adds the fields from m_next on to `map` while `belongs` says they are of this level; `levelDictionary`
  // knows the groups of this level.
  template <class Belongs>
  bool FillLevel(FIX::FieldMap& map, const FIX::DataDictionary& levelDictionary, Belongs belongs) {
    while (m_next < m_fields.size() && belongs(m_fields[m_next].tag)) {
      const FixField& field = m_fields[m_next];
      // SOH ends a field on the wire, so a value holding one would be read as two fields.
      if (field.value.find('\x01') != std::string::npos) return Fail("value of tag " + std::to_string(field.tag) + " contains SOH");
      int delimiter = 0;
      const FIX::DataDictionary* entryDictionary = nullptr;
      if (levelDictionary.getGroup(m_type, field.tag, delimiter, entryDictionary)) {
        // FillGroup moves m_next past the count and the entries itself, hence no step here.
        if (!FillGroup(map, field, delimiter, *entryDictionary)) return false;
        continue;
      }
      map.setField(FIX::FieldBase(field.tag, field.value), false);
      ++m_next;
    }
    return true;
  }

 private:
  bool FillGroup(FIX::FieldMap& map, const FixField& countField, int delimiter,
                 const FIX::DataDictionary& entryDictionary) {
    int count = 0;
    if (!ParseCount(countField.value, &count)) return Fail("group count " + std::to_string(countField.tag) + " is not a number");
    ++m_next;
    // Otherwise addGroup writes the count field; with no entry to add it has to be set by hand.
    if (count == 0) {
      map.setField(FIX::FieldBase(countField.tag, "0"), false);
      return true;
    }
    for (int i = 0; i < count; ++i) {
      if (m_next >= m_fields.size() || m_fields[m_next].tag != delimiter) {
        return Fail("group " + std::to_string(countField.tag) + " entry " + std::to_string(i + 1) + " of " +
                    std::to_string(count) + " does not start with tag " + std::to_string(delimiter));
      }
      FIX::Group entry(countField.tag, delimiter, entryDictionary.getOrderedFields());
      // The delimiter is stored here because the level below refuses it: that tag opens the next
      // entry. With count 2, delimiter D and fields D a D b c, where c is foreign to the group,
      // the entries are D a and D b, and c is left to the caller.
      entry.setField(FIX::FieldBase(delimiter, m_fields[m_next].value), false);
      ++m_next;
      const bool filled = FillLevel(entry, entryDictionary, [&](int tag) {
        return tag != delimiter && entryDictionary.isField(tag);
      });
      if (!filled) return false;
      map.addGroup(countField.tag, entry, true);
    }
    return true;
  }

  bool Fail(const std::string& text) {
    if (m_error) *m_error = text;
    return false;
  }

  const std::string& m_type;
  const std::vector<FixField>& m_fields;
  std::string* m_error;
  size_t m_next = 0;
};

}  // namespace

FixMessage ToFixMessage(const FIX::Message& message) {
  FixMessage out;
  FIX::FieldBase type(FIX::FIELD::MsgType, "");
  if (message.getHeader().getFieldIfSet(type)) out.type = type.getString();
  FIX::FieldBase possDup(FIX::FIELD::PossDupFlag, "");
  out.possibleDuplicate = message.getHeader().getFieldIfSet(possDup) && possDup.getString() == "Y";
  AppendFieldMap(message, out.fields);
  return out;
}

bool BuildQuickFixMessage(const FixMessage& message, const FIX::DataDictionary& dictionary, FIX::Message& out,
                          std::string* error) {
  if (message.type.empty() || message.type.find('\x01') != std::string::npos) {
    if (error) *error = "message type is empty or contains SOH";
    return false;
  }
  // From here on a failure leaves `out` partly filled, so it is of use only when the result is
  // true.
  out.getHeader().setField(FIX::MsgType(message.type));
  GroupBuilder builder(message, error);
  // The body takes every field; fields that follow a group's last entry return here.
  if (!builder.FillLevel(out, dictionary, [](int) { return true; })) return false;
  return true;
}

}  // namespace twap

/*
 * Copies a FIX text field by field, splitting at SOH, and puts a fixed mask in place of each
 * secret tag's value. Once something was masked, the copy gets a new BodyLength and CheckSum;
 * otherwise the input comes back unchanged.
 */
#include "fix_wire/fix_secret_mask.h"

#include <cstdio>

namespace twap {
namespace {

const char kSoh = '\x01';
const char* const kMask = "********";

// Compares only at tagStart, the start of a field, so 1554= does not match 554=. Sets valueStart
// only when it returns true.
bool IsSecretTag(const std::string& text, size_t tagStart, size_t* valueStart) {
  static const char* const kSecretTags[] = {"554=", "925=", "20170="};
  for (const char* tag : kSecretTags) {
    const std::string t(tag);
    if (text.compare(tagStart, t.size(), t) == 0) {
      *valueStart = tagStart + t.size();
      return true;
    }
  }
  return false;
}

// BodyLength counts from the field after BodyLength up to the SOH before CheckSum; CheckSum is the
// byte sum of everything before it, modulo 256. Leaves texts that are not whole messages alone.
std::string RecomputeLengthAndChecksum(const std::string& message) {
  if (message.compare(0, 2, "8=") != 0) return message;
  const size_t lengthTag = message.find(std::string(1, kSoh) + "9=");
  const size_t checksumTag = message.rfind(std::string(1, kSoh) + "10=");
  if (lengthTag == std::string::npos || checksumTag == std::string::npos || checksumTag < lengthTag) return message;
  const size_t lengthEnd = message.find(kSoh, lengthTag + 1);
  if (lengthEnd == std::string::npos || lengthEnd > checksumTag) return message;
  const size_t bodyStart = lengthEnd + 1;
  const size_t bodyEnd = checksumTag + 1;  // the SOH before 10= belongs to the body
  // The + 3 keeps the SOH and "9="; the old digits are dropped. Masking 554=abc adds five bytes,
  // so 100 becomes 105.
  std::string out = message.substr(0, lengthTag + 3) + std::to_string(bodyEnd - bodyStart) +
                    message.substr(lengthEnd, bodyEnd - lengthEnd);
  // Summed after the new length is in place, because its digits count too. A sum of 1030 gives 6,
  // written as 006.
  unsigned sum = 0;
  for (unsigned char c : out) sum += c;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%03u", sum % 256);
  const size_t checksumEnd = message.find(kSoh, checksumTag + 1);
  out += "10=" + std::string(checksum) + (checksumEnd == std::string::npos ? "" : message.substr(checksumEnd));
  return out;
}

}  // namespace

std::string MaskFixSecrets(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool masked = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t fieldEnd = text.find(kSoh, pos);
    if (fieldEnd == std::string::npos) fieldEnd = text.size();
    size_t valueStart = 0;
    if (IsSecretTag(text, pos, &valueStart) && valueStart <= fieldEnd) {
      out.append(text, pos, valueStart - pos);
      out += kMask;
      masked = true;
    } else {
      out.append(text, pos, fieldEnd - pos);
    }
    // Adds a separator only where the input had one, so an unterminated last field stays
    // unterminated.
    if (fieldEnd < text.size()) out += kSoh;
    pos = fieldEnd + 1;
  }
  return masked ? RecomputeLengthAndChecksum(out) : text;
}

}  // namespace twap

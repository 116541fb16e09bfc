// FBX records compared by value, as two documents of either form hold them:
// the binary and the ASCII form type numbers differently.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fbx/QTV_FbxDocument.h"

namespace fbx_compare {

// Each group of three bytes becomes four digits, and a missing second or third byte becomes '='.
// The single byte 'M' (77) gives 19 and 16, so the result is "TQ==". Empty input gives an empty
// string.
inline std::string Base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, which
    // would set bits outside its own place in v.
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}

// A single-precision value (an 'f' array, an 'F' scalar) on either side is
// compared as floats: the text form does not say a number's precision.
inline bool SameValue(const QTV_FbxProperty& a, const QTV_FbxProperty& b) {
  // One single-precision side is enough. 0.1f widened to double is about 0.1000000015 and differs
  // from a parsed 0.1, but both narrow to the same float.
  const bool single = a.Type() == 'f' || b.Type() == 'f' || a.Type() == 'F' || b.Type() == 'F';
  if (a.IsArray() || b.IsArray()) {
    if (!a.IsArray() || !b.IsArray()) return false;
    std::vector<double> x, y;
    // Equal lengths are settled here, so the loop can index y by x's size.
    if (!a.GetDoubles(x) || !b.GetDoubles(y) || x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (single ? static_cast<float>(x[i]) != static_cast<float>(y[i]) : x[i] != y[i]) return false;
    return true;
  }
  if (a.IsText() || b.IsText()) {
    if (!a.IsText() || !b.IsText()) return false;
    if (a.AsText() == b.AsText()) return true;
    // The text form carries raw bytes as base64.
    if (a.Type() == 'R' && b.Type() == 'S') return Base64(a.AsText()) == b.AsText();
    if (a.Type() == 'S' && b.Type() == 'R') return a.AsText() == Base64(b.AsText());
    return false;
  }
  // Whole numbers are compared before any conversion to double, which cannot tell 9007199254740992
  // from 9007199254740993. An integer against a non-integer number falls through to the comparison
  // as doubles.
  if (a.IsInteger() && b.IsInteger()) return a.AsInt() == b.AsInt();
  if (!a.IsNumber() || !b.IsNumber()) return false;
  return single ? static_cast<float>(a.AsDouble()) == static_cast<float>(b.AsDouble()) : a.AsDouble() == b.AsDouble();
}

// Used for failure messages only. An array shows just its length, so two differing arrays of one
// length print alike.
inline std::string Shown(const QTV_FbxProperty& p) {
  if (p.IsText()) return "'" + p.AsText() + "'";
  if (p.IsArray()) return "array of " + std::to_string(p.ArrayCount());
  return std::to_string(p.AsDouble());
}

// `skip` leaves out a "Properties70" entry of that name on both sides.
inline testing::AssertionResult SameRecord(const QTV_FbxNode& a, const QTV_FbxNode& b, const std::string& where,
                                    const std::string& skip = "") {
  const std::string here = where + "/" + a.name;
  if (a.name != b.name) return testing::AssertionFailure() << here << " against " << b.name;
  if (a.properties.size() != b.properties.size())
    return testing::AssertionFailure() << here << ": " << a.properties.size() << " against " << b.properties.size()
                                       << " values";
  for (size_t i = 0; i < a.properties.size(); ++i)
    if (!SameValue(a.properties[i], b.properties[i]))
      return testing::AssertionFailure() << here << ": value " << i << " " << Shown(a.properties[i]) << " against "
                                         << Shown(b.properties[i]);
  // The pointers lead into the node's own children, so both records must outlive the comparison.
  // The test for empty properties has to come before the first value is read.
  auto kept = [&](const QTV_FbxNode& node) {
    std::vector<const QTV_FbxNode*> list;
    for (const QTV_FbxNode& child : node.children)
      if (skip.empty() || !(child.name == "P" && !child.properties.empty() && child.properties[0].AsText() == skip))
        list.push_back(&child);
    return list;
  };
  const auto x = kept(a), y = kept(b);
  // Counted after the filter, so a skipped entry may be present on one side only. The rest are
  // paired by position, which makes their order part of the comparison.
  if (x.size() != y.size())
    return testing::AssertionFailure() << here << ": " << x.size() << " against " << y.size() << " nested records";
  for (size_t i = 0; i < x.size(); ++i) {
    // A "P" entry's first value goes into the path, so a mismatch reads like
    // "/Material/Properties70[Opacity]/P" and not just "/Material/Properties70/P".
    const std::string inner = x[i]->name == "P" && !x[i]->properties.empty() ? here + "[" + x[i]->properties[0].AsText() + "]" : here;
    // The name to skip is handed down only to a direct "Properties70" child. Call this on the
    // record that holds that block, since from further up the name is dropped on the way.
    testing::AssertionResult same = SameRecord(*x[i], *y[i], inner, x[i]->name == "Properties70" ? skip : "");
    if (!same) return same;
  }
  return testing::AssertionSuccess();
}

}  // namespace fbx_compare

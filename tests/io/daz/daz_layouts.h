// A JSON document laid out anew: all on one line, one value a line (as a
// JSON pretty-printer writes it), or with the keys of every object in the
// reverse order. What DAZ Studio files re-saved by a script or written by
// other tools look like.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace daz_layouts {

enum class Layout { kOneLine, kValuePerLine, kKeysReversed };
inline constexpr Layout kLayouts[] = {Layout::kOneLine, Layout::kValuePerLine, Layout::kKeysReversed};

inline const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kOneLine: return "one line";
    case Layout::kValuePerLine: return "one value a line";
    case Layout::kKeysReversed: return "keys reversed";
  }
  return "";
}

inline void ReverseKeys(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
  if (value.IsArray()) {
    for (rapidjson::Value& element : value.GetArray()) ReverseKeys(element, allocator);
  } else if (value.IsObject()) {
    rapidjson::Value reversed(rapidjson::kObjectType);
    // By index: the member iterators' comparisons are ambiguous in C++20.
    for (rapidjson::SizeType k = value.MemberCount(); k-- > 0;) {
      auto member = value.MemberBegin() + k;
      ReverseKeys(member->value, allocator);
      reversed.AddMember(member->name, member->value, allocator);
    }
    value = reversed;
  }
}

// The document in the layout; empty when the text is no JSON document.
inline std::string Relaid(const std::string& json, Layout layout) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseTrailingCommasFlag>(json.c_str());
  if (document.HasParseError()) return std::string();
  if (layout == Layout::kKeysReversed) ReverseKeys(document, document.GetAllocator());
  rapidjson::StringBuffer buffer;
  if (layout == Layout::kOneLine) {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
  } else {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    document.Accept(writer);
  }
  return std::string(buffer.GetString(), buffer.GetSize()) + (layout == Layout::kOneLine ? "" : "\n");
}

}  // namespace daz_layouts

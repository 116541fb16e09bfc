// DAZ Studio JSON line writers.
#include "daz/QTV_DazWriters.h"

#include <clocale>
#include <cstring>
#include <string>

#include "base/QTV_String.h"
#include "content/QTV_ContentPaths.h"
#include "maps/QTV_Material.h"

namespace {

// The text as a JSON string's content: '"' and '\\' escaped, control
// characters as \n, \t, \r, \b, \f or \u00XX.
std::string Escaped(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    // The unsigned copy matters: where char is signed, a byte such as 0xC3 would be negative, pass
    // the test below 0x20 and be written as an escape instead of unchanged.
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char code[8];
          std::snprintf(code, sizeof(code), "\\u%04x", c);
          out += code;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// The channel's map file in the form a DUF file names it; empty without one.
std::string DufMapPath(QTV_MaterialChannel* channel) {
  std::string path = channel ? channel->GetMapFileName() : std::string();
  if (path.empty()) return path;
  if (MakeFileNameRuntimeRelative(path, '/')) return path;
  // A path the runtime call did not settle is rooted and rewritten: C:\Maps\a.png becomes
  // /C%3A/Maps/a.png, while /home/a.png first gets a second slash that the last line takes off.
  std::string out = "/";
  for (char c : path) {
    if (c == '\\') out += '/';
    else if (c == ':') out += "%3A";
    else out += c;
  }
  // A path of this system already starts with '/'.
  return out.compare(0, 2, "//") == 0 ? out.substr(1) : out;
}

std::string Url(QTV_Material* material, const char* dazChannelName, const char* property) {
  return "name://@selection#materials/" + Escaped(material ? material->GetName().c_str() : "") + ":?" +
         Escaped(dazChannelName) + "/" + property;
}

}  // namespace

void WriteDazJsonIndent(FILE* file, int count) {
  for (int i = 0; i < count; ++i) std::fputc('\t', file);
}

void WriteDazJsonKeyValue(FILE* file, const QTV_String& key, const QTV_String& value, int indent, uint32_t flags) {
  WriteDazJsonIndent(file, indent);
  const bool quoted = (flags & kDazJsonQuoted) != 0;
  // Only a quoted value is escaped. A bare one goes out untouched, so the caller must pass a
  // finished JSON token such as true or 0.5.
  const std::string v = quoted ? "\"" + Escaped(value.c_str()) + "\"" : std::string(value.c_str());
  std::fprintf(file, "\"%s\" : %s%s\n", Escaped(key.c_str()).c_str(), v.c_str(), (flags & kDazJsonComma) ? "," : "");
}

void WriteDazJsonBool(FILE* file, const QTV_String& key, bool flag, int indent, bool comma) {
  WriteDazJsonKeyValue(file, key, QTV_String(flag ? "true" : "false"), indent, comma ? kDazJsonComma : 0);
}

void FormatDazJsonFloat(char* buffer, size_t size, float number) {
  // The C library prints in the process's locale: the text is put into the
  // "C" form by hand (the point is the only character a locale changes here).
  std::snprintf(buffer, size, "%.4f", static_cast<double>(number));
  const char* point = std::localeconv()->decimal_point;
  if (point && *point && std::strcmp(point, ".") != 0)
    if (char* p = std::strstr(buffer, point)) {
      // The locale's point may take several bytes: one becomes the '.', and the tail with its
      // final null moves left over the others. With a single byte the move changes nothing.
      const size_t n = std::strlen(point);
      *p = '.';
      std::memmove(p + 1, p + n, std::strlen(p + n) + 1);
    }
  // Text without a point is left alone, since the loop below would turn a whole 100 into 1. With a
  // point, 1.2500 becomes 1.25, and 2.0000 loses its zeros first and then the point itself.
  if (!std::strchr(buffer, '.')) return;
  size_t length = std::strlen(buffer);
  while (length > 0 && buffer[length - 1] == '0') buffer[--length] = 0;
  if (length > 0 && buffer[length - 1] == '.') buffer[--length] = 0;
}

void WriteDazJsonFloat(FILE* file, const QTV_String& key, float number, int indent, bool comma) {
  char text[64];
  FormatDazJsonFloat(text, sizeof(text), number);
  WriteDazJsonKeyValue(file, key, QTV_String(text), indent, comma ? kDazJsonComma : 0);
}

void WriteDufImageMapEntry(FILE* file, QTV_Material* material, QTV_MaterialChannel* channel,
                           const char* dazChannelName) {
  const std::string path = DufMapPath(channel);
  WriteDazJsonIndent(file, 3);
  std::fputs("{\n", file);
  WriteDazJsonIndent(file, 4);
  std::fprintf(file, "\"url\" : \"%s\",\n", Url(material, dazChannelName, "image_file").c_str());
  WriteDazJsonIndent(file, 4);
  if (path.empty())
    std::fputs("\"keys\" : [ [ 0, null ] ]\n", file);
  else
    std::fprintf(file, "\"keys\" : [ [ 0, \"%s\" ] ]\n", Escaped(path.c_str()).c_str());
  WriteDazJsonIndent(file, 3);
  std::fputs("},\n", file);
}

void WriteDufValueEntry(FILE* file, QTV_Material* material, QTV_MaterialChannel* channel, const char* dazChannelName) {
  char number[64];
  // A missing channel counts as strength 0. Trailing zeros stay here, unlike in
  // FormatDazJsonFloat: 0.5 is written as 0.5000.
  std::snprintf(number, sizeof(number), "%.4f", static_cast<double>(channel ? channel->Strength : 0.0f));
  if (const char* point = std::localeconv()->decimal_point; point && std::strcmp(point, ".") != 0)
    for (char* p = number; *p; ++p)
      if (*p == ',') *p = '.';
  WriteDazJsonIndent(file, 3);
  std::fputs("{\n", file);
  WriteDazJsonIndent(file, 4);
  std::fprintf(file, "\"url\" : \"%s\",\n", Url(material, dazChannelName, "value").c_str());
  WriteDazJsonIndent(file, 4);
  std::fprintf(file, "\"keys\" : [ [ 0, %s ] ]\n", number);
  WriteDazJsonIndent(file, 3);
  std::fputs("},\n", file);
}

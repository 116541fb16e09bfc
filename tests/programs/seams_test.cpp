// The one seam: lower libraries reach the subsystems above them only through
// the managers' interfaces (core/managers). A function pointer or std::function
// held as a variable or member in an engine header is a slot that some library
// above fills: a second way up. The only such slots are the interface-facing
// ones of QTV_OS and QTV_InterfaceSlots; gui is above all engine code.
//
// The scan reads every header of the engine libraries, drops comments and
// literals, and looks at declarations outside parentheses (so a parameter of
// function-pointer type is not a slot) that are not type aliases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kEngineLibraries[] = {"Modules", "core", "model", "tools", "render", "undo", "paint", "io", "varnock"};
const std::set<std::string> kInterfaceSeams = {"Modules/platform/QTV_OS.h", "core/events/QTV_InterfaceEvents.h"};

// The text with comments, string and character literals blanked out (line breaks kept).
std::string StripCommentsAndLiterals(const std::string& text) {
  std::string out = text;
  enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
  for (size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    char next = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (state) {
      case kCode:
        if (c == '/' && next == '/') state = kLine, out[i] = ' ';
        else if (c == '/' && next == '*') state = kBlock, out[i] = ' ';
        else if (c == '"') state = kString;
        else if (c == '\'') state = kChar;
        break;
      case kLine:
        if (c == '\n') state = kCode;
        else out[i] = ' ';
        break;
      case kBlock:
        if (c == '*' && next == '/') state = kCode, out[i] = out[i + 1] = ' ', ++i;
        else if (c != '\n') out[i] = ' ';
        break;
      case kString:
      case kChar:
        if (c == '\\') out[i] = ' ', out[i + 1] = ' ', ++i;
        else if (c == (state == kString ? '"' : '\'')) state = kCode;
        else if (c != '\n') out[i] = ' ';
        break;
    }
  }
  return out;
}

// Function-pointer and std::function variables declared at parenthesis depth 0,
// as "line: text"; type aliases are not slots.
std::vector<std::string> FindSlots(const std::string& source) {
  const std::string code = StripCommentsAndLiterals(source);
  static const std::regex kPointer(R"(^\(\s*\*\s*[A-Za-z_]\w*\s*\)\s*\()");
  std::vector<std::string> found;
  int depth = 0;
  size_t statementStart = 0;
  int line = 1;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '\n') ++line;
    if (c == ';' || c == '{' || c == '}') {
      if (depth == 0) statementStart = i + 1;
      continue;
    }
    if (c == ')') {
      if (depth > 0) --depth;
      continue;
    }
    bool slot = false;
    if (c == '(') {
      if (depth == 0 && std::regex_search(code.begin() + i, code.end(), kPointer)) slot = true;
      ++depth;
    } else if (depth == 0 && code.compare(i, 14, "std::function<") == 0) {
      slot = true;
    }
    if (!slot) continue;
    std::string statement = code.substr(statementStart, i - statementStart);
    std::istringstream words(statement);
    std::string first;
    while (words >> first && (first == "public:" || first == "private:" || first == "protected:")) {
    }
    if (first == "using" || first == "typedef" || first == "template") continue;
    // A function returning a std::function is no slot: "std::function<...> Name(".
    size_t end = code.find_first_of(";{", i);
    std::string rest = code.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (c != '(' && std::regex_search(rest, std::regex(R"(^std::function<.*>\s*[A-Za-z_]\w*\s*\()"))) continue;
    size_t lineEnd = source.find('\n', i);
    size_t lineStart = source.rfind('\n', i);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    found.push_back(std::to_string(line) + ": " + source.substr(lineStart, lineEnd - lineStart));
  }
  return found;
}

TEST(Seams, FindSlotsTellsSlotsFromParametersAndAliases) {
  const std::string header = R"(
    struct Hooks {
     public:
      using Maker = std::function<QTV_String(const char*)>;
      void (*onChanged)() = nullptr;
      std::function<bool(int)> accept;
    };
    void SetHandler(void (*handler)(const char* text));  // a parameter
    using Factory = QTV_Manager* (*)(QTV_Managers&);
    typedef void (*Callback)(void*);
    using Maker = std::function<QTV_String(const char*)>;
    bool ReadEntry(size_t index, const std::function<bool(const unsigned char*, size_t)>& sink);
    // void (*commented)();
    const char* text = "void (*quoted)();";
  )";
  std::vector<std::string> slots = FindSlots(header);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_NE(slots[0].find("onChanged"), std::string::npos);
  EXPECT_NE(slots[1].find("accept"), std::string::npos);
}

TEST(Seams, EngineHeadersHoldNoSlotsBesideTheInterfaceSeams) {
  const fs::path root = TERNVALE_SOURCE_DIR;
  std::vector<std::string> offenders;
  int headers = 0;
  for (const char* library : kEngineLibraries) {
    if (!fs::exists(root / library)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / library)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
      std::string relative = fs::relative(entry.path(), root).generic_string();
      if (kInterfaceSeams.count(relative)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      ++headers;
      for (const std::string& slot : FindSlots(text.str())) offenders.push_back(relative + ":" + slot);
    }
  }
  EXPECT_GT(headers, 100) << "the engine headers were not found below " << root;
  std::string list;
  for (const std::string& offender : offenders) list += "\n  " + offender;
  EXPECT_TRUE(offenders.empty()) << "Slots that reach up past the managers (declare the operation on its manager's "
                                    "interface in core/managers instead):"
                                 << list;
}

}  // namespace

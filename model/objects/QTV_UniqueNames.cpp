// Unique names: the numbering rule, copy names and the name checks.
//
// The rule reads "wanted (n)" from existing names without regard to case and
// from every name in the sequence, so that its result is never a name that is
// already in use, not even one that differs from it only in case: such names
// would be taken for one item wherever names are compared without case.
#include "objects/QTV_UniqueNames.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "objects/QTV_TreeGroup.h"
#include "texts/QTV_UITextTable.h"
#include "base/String_Functions.h"

namespace {

constexpr int kUnsupportedExtensionText = 491;  // "The extension "%s" is not a supported file format. ..."

// The extensions of the map file kinds, in the order of the import/export records.
constexpr const char* kMapExtensions[] = {"PNG", "BMP", "JPG", "TGA", "TIF"};

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Reads `name` as wanted, a blank, "(" and a signed decimal number. Every
// blank of the pattern matches any run of white space, also an empty one.
bool ReadNumberAfter(const char* wanted, const char* name, int64_t& number) {
  const char* w = wanted;
  const char* p = name;
  while (*w) {
    if (IsBlank(*w)) {
      while (IsBlank(*w)) ++w;
      while (IsBlank(*p)) ++p;
      continue;
    }
    if (Lower(*w) != Lower(*p)) return false;
    ++w;
    ++p;
  }
  while (IsBlank(*p)) ++p;
  if (*p != '(') return false;
  ++p;
  while (IsBlank(*p)) ++p;
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
  errno = 0;
  const long long value = std::strtoll(p, nullptr, 10);  // clamps on overflow
  number = value;
  return true;
}

const char* LastSeparator(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* backslash = strrchr(path, '\\');
  return slash > backslash ? slash : backslash;
}

// The text after the last dot of the file name part; "" when there is none.
std::string ExtensionOf(const char* fileName) {
  const char* separator = LastSeparator(fileName);
  const char* dot = strrchr(separator ? separator + 1 : fileName, '.');
  return dot ? std::string(dot + 1) : std::string();
}

// The name cut at the last dot of its file name part; a dot in the first position does not count.
std::string CutAtLastDot(const char* fileName) {
  const char* separator = LastSeparator(fileName);
  const char* dot = strrchr(separator ? separator + 1 : fileName, '.');
  if (!dot || dot == fileName) return fileName;
  return std::string(fileName, static_cast<size_t>(dot - fileName));
}

std::string LowerCase(const char* text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

// The longest suffix a numbered name gets: " (9223372036854775807)".
constexpr int kLongestSuffix = 22;

void CollectNodeNames(QTV_TreeNode* node, QTV_UniqueNameRule& rule) {
  if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) rule.Consider(group->GetMembers());
  for (QTV_TreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    CollectNodeNames(child, rule);
}

}  // namespace

// ---------------------------------------------------------------------------
// The numbering rule

QTV_UniqueNameRule::QTV_UniqueNameRule(const char* wanted) : wanted_(wanted ? wanted : "") {}

void QTV_UniqueNameRule::Consider(const char* existing) {
  if (!existing) return;
  if (StrCmpNoCase(existing, wanted_.c_str()) == 0) taken_ = true;
  int64_t number = 0;
  if (ReadNumberAfter(wanted_.c_str(), existing, number) && number > highest_) highest_ = number;
  // Every numbered result starts with this much of the wanted name.
  int prefix = wanted_.Length();
  if (prefix > QTV_String::kMaxLength - kLongestSuffix) prefix = QTV_String::kMaxLength - kLongestSuffix;
  if (StrNCmpNoCase(existing, wanted_.c_str(), prefix) == 0) candidatesInUse_.insert(LowerCase(existing));
}

void QTV_UniqueNameRule::Consider(const QTV_List<QTV_BaseClass*>& items) {
  for (auto queue = items.GetParsingQueue<QTV_BaseClass>(); !queue.empty(); queue.pop_front())
    Consider(queue->GetName().c_str());
}

QTV_String QTV_UniqueNameRule::Numbered(int64_t n) const {
  const std::string suffix = " (" + std::to_string(n) + ")";
  const int room = QTV_String::kMaxLength - static_cast<int>(suffix.size());
  if (wanted_.Length() <= room) return QTV_String::Format("%s (%d)", wanted_, static_cast<long long>(n));
  // A suffix cut off at the length limit would give back the taken name: the
  // wanted part is shortened instead.
  QTV_String shortened;
  shortened.AssignN(wanted_, room);
  shortened.GetData()[room] = 0;
  return QTV_String::Format("%s (%d)", shortened, static_cast<long long>(n));
}

QTV_String QTV_UniqueNameRule::Result() const {
  if (!taken_) return wanted_;
  auto inUse = [this](const QTV_String& name) { return candidatesInUse_.count(LowerCase(name.c_str())) != 0; };
  if (highest_ < INT64_MAX) {
    QTV_String next = Numbered(highest_ + 1);
    if (!inUse(next)) return next;
  }
  // Past the largest number, or a shortened name that exists: the smallest
  // free number. The names in use are finitely many, so one is free.
  for (int64_t n = 1;; ++n) {
    QTV_String candidate = Numbered(n);
    if (!inUse(candidate)) return candidate;
  }
}

// ---------------------------------------------------------------------------
// Makers

QTV_String QTV_UniqueNames::MakeUniqueName(const char* name, const QTV_List<QTV_BaseClass*>& items) {
  QTV_UniqueNameRule rule(name);
  rule.Consider(items);
  return rule.Result();
}

QTV_String QTV_UniqueNames::MakeUniqueNodeName(QTV_TreeGroup* group, const char* name) {
  QTV_UniqueNameRule rule(name);
  if (group) {
    ThreadLockerGuard guard(&QTV_TreeGroup::GetTreeLock());
    CollectNodeNames(group, rule);
  }
  return rule.Result();
}

QTV_String QTV_UniqueNames::MakeUniqueMapFileName(const char* fileName, const QTV_List<QTV_BaseClass*>& maps,
                                                  const QTV_BaseClass* mapToLeaveOut) {
  if (!fileName) fileName = "";
  std::string extension = ExtensionOf(fileName);
  if (!IsKnownMapExtension(extension.c_str())) extension = kMapExtensions[0];
  const std::string base = CutAtLastDot(fileName);
  QTV_UniqueNameRule rule(base.c_str());
  for (auto queue = maps.GetParsingQueue<QTV_BaseClass>(); !queue.empty(); queue.pop_front()) {
    if (queue == mapToLeaveOut) continue;
    rule.Consider(CutAtLastDot(queue->GetName().c_str()).c_str());
  }
  if (!rule.IsTaken()) return QTV_String::Format("%s.%s", base.c_str(), extension.c_str());
  const QTV_String numbered = rule.Result();
  return QTV_String::Format("%s.%s", numbered, extension.c_str());
}

QTV_String QTV_UniqueNames::MakeCopyName(const char* name, const Maker& maker) {
  std::string copy = name ? name : "";
  if (copy.size() >= 2) {
    size_t cut = std::string::npos;
    if (copy.back() == ')') {
      for (size_t i = copy.size() - 1; i >= 1; --i)
        if (copy[i] == '(') {
          cut = i;
          break;
        }
    } else if (copy.back() == '(') {
      cut = copy.size() - 1;
    }
    if (cut != std::string::npos) {
      copy.resize(cut);
      while (!copy.empty() && IsBlank(copy.back())) copy.pop_back();
    }
  }
  const bool endsInCopy = copy.size() > 5 && StrCmpNoCase(copy.c_str() + copy.size() - 5, " Copy") == 0;
  if (!endsInCopy) {
    // " Copy" must survive the length limit.
    const size_t room = static_cast<size_t>(QTV_String::kMaxLength) - 5;
    if (copy.size() > room) copy.resize(room);
    copy += " Copy";
  }
  return maker ? maker(copy.c_str()) : QTV_String(copy);
}

// ---------------------------------------------------------------------------
// Checks

bool QTV_UniqueNames::IsNameAvailable(const char* name, const QTV_BaseClass* item,
                                      const QTV_List<QTV_BaseClass*>& items) {
  if (!name) return false;
  for (auto queue = items.GetParsingQueue<QTV_BaseClass>(); !queue.empty(); queue.pop_front())
    if (queue != item && StrCmpNoCase(queue->GetName().c_str(), name) == 0) return false;
  return true;
}

bool QTV_UniqueNames::IsNodeNameAvailable(QTV_TreeGroup* tree, const char* name) {
  if (!name) return false;
  return strcmp(MakeUniqueNodeName(tree, name).c_str(), name) == 0;
}

bool QTV_UniqueNames::IsMapNameAvailable(const char* fileName, const QTV_List<QTV_BaseClass*>& maps,
                                         const QTV_BaseClass* item, QTV_String* message) {
  if (!fileName) fileName = "";
  const std::string extension = ExtensionOf(fileName);
  if (IsKnownMapExtension(extension.c_str())) {
    const std::string base = CutAtLastDot(fileName);
    for (auto queue = maps.GetParsingQueue<QTV_BaseClass>(); !queue.empty(); queue.pop_front()) {
      if (queue == item) continue;
      if (StrCmpNoCase(CutAtLastDot(queue->GetName().c_str()).c_str(), base.c_str()) == 0) return false;
    }
    return true;
  }
  if (message) {
    // The extension comes from the user: it is an argument, never a format.
    std::string text = QTV_String::Format(QTV_UITextTable::GetText(kUnsupportedExtensionText), extension.c_str()).c_str();
    text += "\n";
    for (size_t i = 0; i < std::size(kMapExtensions); ++i) {
      if (i > 0) text += ", ";
      text += kMapExtensions[i];
    }
    *message = QTV_String::Format("%s", text.c_str());
  }
  return false;
}

bool QTV_UniqueNames::IsKnownMapExtension(const char* extension) {
  if (!extension || !*extension) return false;
  for (const char* known : kMapExtensions)
    if (StrCmpNoCase(extension, known) == 0) return true;
  return false;
}

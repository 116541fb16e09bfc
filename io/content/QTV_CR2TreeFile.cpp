// Reading character files into node trees and writing node trees back.
#include "content/QTV_CR2TreeFile.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_FigureFileCheck.h"
#include "files/QTV_Compression.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "platform/QTV_OS.h"

namespace {

const char kPlaceholder[] = "<AVAILABLE>";

bool IsPlaceholder(const QTV_CR2TreeNode* node) { return std::strcmp(node->GetName(), kPlaceholder) == 0; }

int DepthOf(const QTV_CR2TreeNode* node, int limit) {
  int depth = 0;
  for (const QTV_TreeNode* at = node; at && at->GetParent() && depth <= limit; at = at->GetParent()) ++depth;
  return depth;
}

}  // namespace

QTV_CR2TreeNode* ImportCR2Tree(const char* path, bool verbatim) {
  QTV_TRACE("ImportCR2Tree", 1);
  if (!path || !*path) return nullptr;
  QTV_InflatedCopy copy;
  const char* readPath = path;
  const char last = path[std::strlen(path) - 1];
  if (last == 'z' || last == 'Z') {
    if (!copy.Make(path)) {
      if (!copy.Error().empty()) QTV_OS::PrintWarning("%s", copy.Error().c_str());
      return nullptr;
    }
    readPath = copy.Path().c_str();
  }
  FILE* file = QTV_fopen(readPath, "r");
  if (!file) return nullptr;
  if (!TestFigurioFileForDSONScript(path, file, false)) {
    QTV_fclose(file);
    return nullptr;
  }

  QTV_CR2TreeNode* root = new QTV_CR2TreeNode("", "", ftello(file));
  QTV_CR2TreeNode* current = root;
  auto refuse = [&](const char* why, long long limit) -> QTV_CR2TreeNode* {
    QTV_OS::PrintWarning(why, path, limit);
    delete root;
    QTV_fclose(file);
    return nullptr;
  };
  char line[QTV_String::kCapacity];
  char word[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];
  int64_t nodes = 0;
  while (!feof(file)) {
    const int64_t position = ftello(file);
    QTV_ReadLine(line, 1000, file);
    if (!*line) continue;
    SplitFirstWord(line, word, value);
    if (!*word) continue;
    if (word[0] == '{') {
      if (current) {
        if (DepthOf(current, QTV_CR2TreeLimits::maxDepth) >= QTV_CR2TreeLimits::maxDepth)
          return refuse("The file %s nests its blocks deeper than %d levels and cannot be read",
                        QTV_CR2TreeLimits::maxDepth);
        if (++nodes > QTV_CR2TreeLimits::maxNodes)
          return refuse("The file %s holds more than %d lines and cannot be read", QTV_CR2TreeLimits::maxNodes);
        QTV_CR2TreeNode* placeholder = new QTV_CR2TreeNode(kPlaceholder, "", position);
        current->AddChild(placeholder);
        current->SetHasBlock(true);
        current = placeholder;
      }
    } else if (!current) {
      // After the outermost block closed once more than it opened: ignored.
    } else if (word[0] == '}') {
      if (IsPlaceholder(current)) {
        QTV_CR2TreeNode* parent = current->Parent();
        current->Detach();
        delete current;
        current = parent;
      } else {
        current = current->Parent();
      }
    } else {
      bool joined = false;
      if (!verbatim && (StrCmpNoCase(word, "actor") == 0 || StrCmpNoCase(word, "prop") == 0)) {
        QTV_CR2TreeNode* earlier = QTV_CR2TreeNode::FindChild(root, word, value, 0);
        if (earlier) {
          // An empty placeholder waiting for this entry is not kept.
          if (IsPlaceholder(current) && !current->FirstChild()) {
            current->Detach();
            delete current;
          }
          current = earlier;
          joined = true;
        }
      }
      if (!joined) {
        if (IsPlaceholder(current)) {
          current->SetName(word);
          current->SetValue(value);
        } else if (current == root) {
          // An entry outside the outermost block belongs to no tree.
        } else {
          if (++nodes > QTV_CR2TreeLimits::maxNodes)
            return refuse("The file %s holds more than %d lines and cannot be read", QTV_CR2TreeLimits::maxNodes);
          QTV_CR2TreeNode* node = new QTV_CR2TreeNode(word, value, position);
          current->InsertAfter(node);
          current = node;
        }
      }
    }
    if (!verbatim && StrCmpNoCase(word, "deltas") == 0) {
      // The delta lines add nothing: skipped through the block's "}".
      char delta[256];
      while (!feof(file)) {
        QTV_ReadLine(delta, 255, file);
        TrimWhitespace(delta);
        if (delta[0] == '}') break;
      }
    }
  }
  QTV_fclose(file);
  if (!root->FirstChild()) {
    delete root;
    return nullptr;
  }
  return root;
}

namespace {

bool WriteTabs(FILE* file, int count) {
  for (int i = 0; i < count; ++i)
    if (std::fputc('\t', file) == EOF) return false;
  return true;
}

bool WriteText(FILE* file, const char* text) {
  const size_t length = std::strlen(text);
  return std::fwrite(text, 1, length, file) == length;
}

}  // namespace

bool WriteCR2Tree(FILE* file, const QTV_CR2TreeNode* first, int depth) {
  if (!file) return false;
  // Iterative over the blocks, so that no nesting depth reaches the stack.
  struct Level {
    const QTV_CR2TreeNode* next;
  };
  std::vector<Level> levels;
  bool ok = WriteTabs(file, depth) && WriteText(file, "{\n");
  levels.push_back({first});
  while (!levels.empty()) {
    const int level = depth + static_cast<int>(levels.size()) - 1;
    const QTV_CR2TreeNode* node = levels.back().next;
    if (!node) {
      levels.pop_back();
      ok = WriteTabs(file, level) && WriteText(file, "}\n") && ok;
      continue;
    }
    levels.back().next = node->NextSibling();
    ok = WriteTabs(file, level + 1) && WriteText(file, node->GetName()) && WriteText(file, " ") &&
         WriteText(file, node->GetValue()) && WriteText(file, "\n") && ok;
    if (node->HasBlock() || node->FirstChild()) {
      ok = WriteTabs(file, level + 1) && WriteText(file, "{\n") && ok;
      levels.push_back({node->FirstChild()});
    }
  }
  return ok;
}

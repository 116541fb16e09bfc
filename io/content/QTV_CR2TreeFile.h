// Character, prop, pose and material files read into a node tree with their
// own brace grammar, and node trees written back as figure-host text.
#pragma once

#include <cstdio>

#include "content/QTV_CR2TreeNode.h"

// Reads `path` (a name ending in 'z' or 'Z' is inflated through a temporary
// copy first) into a new tree owned by the caller: a root with an empty name
// and value whose children are the entries of the file's outermost block.
// `verbatim` keeps every line as a node in file order; otherwise the blocks of
// "actor" and "prop" entries of the same value are joined into one node and
// the lines of "deltas" blocks are left out. Null for an empty path, a file
// that cannot be read, one without figure data or without any entry; a file
// that nests too deep, holds too many lines or inflates past its cap is
// refused with a warning naming it.
QTV_CR2TreeNode* ImportCR2Tree(const char* path, bool verbatim);

// Writes the sibling chain starting at `first` as one block at `depth`: the
// block's braces indented by `depth` tabs, each node's "name value" line one
// tab further in, followed by its own block when it has children or its
// block flag. A whole tree: WriteCR2Tree(file, root->FirstChild(), 0).
// Lines of any length are written whole. True when every byte was written.
bool WriteCR2Tree(FILE* file, const QTV_CR2TreeNode* first, int depth);

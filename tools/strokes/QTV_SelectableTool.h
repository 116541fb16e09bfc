// The base of the tools that work on selectable points (the version-4
// brushes and the selection tools). It carries no state of its own yet; the
// selection tools add what they share.
#pragma once

class QTV_SelectableTool {
 public:
  virtual ~QTV_SelectableTool() = default;
};

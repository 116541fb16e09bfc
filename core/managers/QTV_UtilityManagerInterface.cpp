/*
 * Supplies the default behaviour of the cross-object operations. Two parts do real work: numbering
 * a selection name against the stored ones, and reporting how many objects an action applies to,
 * with the counting left to the object manager. The other operations return their input, fixed
 * values or a warning, and leave meshes untouched.
 */
#include "managers/QTV_UtilityManagerInterface.h"

#include <cstdio>
#include <string>

#include "base/String_Functions.h"
#include "managers/QTV_ObjectManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

void QTV_UtilityManagerInterface::OnIdle() {}
float* QTV_UtilityManagerInterface::GetWeldThreshold() { return &weldThreshold_; }

QTV_String QTV_UtilityManagerInterface::MakeUniqueSelectionName(const char* base) {
  if (!base) base = "";
  QTV_List<QTV_String> names;
  QTV_SelectionManagerInterface::Get().CollectStoredSelectionNames(names);
  // The pattern "base (%d)", the base's own '%' kept literal.
  std::string pattern;
  // A base such as "50%" becomes "50%%"; otherwise sscanf would take its '%' as the start of a
  // conversion.
  for (const char* c = base; *c; ++c) pattern += *c == '%' ? std::string("%%") : std::string(1, *c);
  pattern += " (%lld";
  bool met = false;
  long long largest = 0;
  for (const QTV_String& name : names) {
    // Numbers count only from the first name equal to the base onwards. With base "Smile" and the
    // names "Smile (7)", "Smile", "Smile (2)", the 7 is passed over and the result is "Smile (3)".
    if (!met && StrCmpNoCase(name.c_str(), base) == 0) met = true;
    if (!met) continue;
    long long n = 0;
    // A name that doesn't fit the pattern converts nothing and is skipped; as largest starts at 0,
    // negative numbers never count and the first suffix is (1).
    if (std::sscanf(name.c_str(), pattern.c_str(), &n) == 1 && n > largest) largest = n;
  }
  if (!met) return QTV_String(base);
  // Capped so that largest + 1 still fits the int printed by %d.
  if (largest >= 0x7ffffffe) largest = 0x7ffffffe;
  return QTV_String::Format("%s (%d)", base, static_cast<int>(largest + 1));
}

// Without the utility library every name is free.
QTV_String QTV_UtilityManagerInterface::MakeUniqueGroupName(const char* name) { return QTV_String(name ? name : ""); }
QTV_String QTV_UtilityManagerInterface::MakeUniqueDisplayGroupName(const char* name) {
  return QTV_String(name ? name : "");
}
QTV_String QTV_UtilityManagerInterface::MakeUniqueMaterialName(const char* name) {
  return QTV_String(name ? name : "");
}
QTV_String QTV_UtilityManagerInterface::MakeCopyName(const char* name, QTV_NameMaker) {
  return QTV_String(name ? name : "");
}

void QTV_UtilityManagerInterface::PrintMessageForObjects(const char* message, bool onlyHighlighted, bool onlyCurrent,
                                                bool onlyWithSelection) {
  QTV_String name;
  // The name is used only when exactly one object passes the filters.
  const int32_t count =
      QTV_ObjectManagerInterface::Get().CountObjects(onlyHighlighted, onlyCurrent, onlyWithSelection, &name);
  if (!message) message = "";
  if (count >= 2)
    QTV_OS::PrintMessage(QTV_UITextTable::GetText(1222), message, count);
  else if (count == 1)
    QTV_OS::PrintMessage(QTV_UITextTable::GetText(1223), message, name.c_str());
  else
    QTV_OS::PrintMessage("%s", QTV_UITextTable::GetText(1224));
}

// Without the utility library nothing can be deleted or welded: the user is
// told, and no mesh changes.
void QTV_UtilityManagerInterface::DeleteMarkedVertices() {
  QTV_OS::PrintWarningNoRepeat("%s", "Deleting vertices is not available.");
}

void QTV_UtilityManagerInterface::WeldVertices(bool) {
  QTV_OS::PrintWarningNoRepeat("%s", "Welding vertices is not available.");
}

bool QTV_UtilityManagerInterface::GetSelectionNormalAndCentre(float normal[3], float centre[3], bool) {
  normal[0] = normal[1] = 0.0f;
  normal[2] = 1.0f;
  centre[0] = centre[1] = centre[2] = 0.0f;
  return false;
}

bool QTV_UtilityManagerInterface::ChooseObjectScope(bool& onlyHighlighted, bool& onlyCurrent, const char*, bool,
                                                    const char*) {
  // Callers must test the result: two false flags are also how ReportApplicableObjects asks for
  // objects without narrowing to highlighted or current.
  onlyHighlighted = onlyCurrent = false;
  return false;
}

void QTV_UtilityManagerInterface::ReportApplicableObjects(const char* actionText) {
  PrintMessageForObjects(actionText, false, false, true);
}

QTV_String QTV_UtilityManagerInterface::GetVersionString(bool withPrefix) {
  // Both formats take the same four numbers in the same order, so they must change together.
  return QTV_String::Format(withPrefix ? "v%d.%d.%d.%d" : "%d.%d.%d.%d", kVersionMajor, kVersionMinor,
                            kVersionRevision, kVersionBuild);
}

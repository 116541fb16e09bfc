// The catalogue of tools: the fixed set of tools that the tool manager creates
// at start-up, in palette order, and the registration table of tool classes.
//
// Every row of the catalogue names its tool class. The class is made by the
// maker registered under that class name; the tools library registers the
// classes it defines itself, and libraries above it (paint) register theirs
// when they start (QTV_RegisterToolClass). A class that nobody registered is
// left out of its palette, so a program built without the paint library
// simply has no paint tools; separators are always filed.
//
// Tool constructors name their tool from the interface-text table (the hair
// tools from fixed texts), set the hint from the text after the name and look
// the icon picture up by its icon name (QTV_InitCatalogueTool).
#pragma once

#include <cstdint>

class QTV_Tool;

using QTV_ToolMaker = QTV_Tool* (*)();

// Registers (or, with null, removes) the maker of a tool class by its class name.
void QTV_RegisterToolClass(const char* className, QTV_ToolMaker maker);
// The maker registered under the class name, or null.
QTV_ToolMaker QTV_FindToolClass(const char* className);
// Registers the classes of the tools library; done once by the tool manager's Initialize.
void QTV_RegisterBuiltInToolClasses();

// Names the tool with interface text `nameText`, hints it with the text after
// it and keeps the picture named `icon` as its icon (null when none exists).
void QTV_InitCatalogueTool(QTV_Tool* tool, int32_t nameText, const char* icon);
// The same with fixed texts.
void QTV_InitCatalogueToolFixed(QTV_Tool* tool, const char* name, const char* hint, const char* icon);
// The picture named `name` as the tool's cursor (and alternate cursor when given).
void QTV_SetCatalogueToolCursor(QTV_Tool* tool, const char* cursor, const char* alternateCursor = nullptr);

// The class names in filing order (74 filings, null for a separator), for the
// report of which classes a program lacks.
int32_t QTV_GetCatalogueFilingCount();
const char* QTV_GetCatalogueFilingClass(int32_t filing);

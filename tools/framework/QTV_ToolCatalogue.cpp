// The catalogue of tools: every filing of QTV_ToolManager::Initialize, in
// palette order, and the registration table of tool classes.
#include "framework/QTV_ToolCatalogue.h"

#include <map>
#include <string>

#include "app/QTV_ProgramVariant.h"
#include "catalogue/QTV_ChiselTools.h"
#include "catalogue/QTV_DeformerTools.h"
#include "graphics/QTV_GL_Textures.h"
#include "catalogue/QTV_HairTools.h"
#include "navigation/QTV_NavigationTools.h"
#include "selections/QTV_Picker.h"
#include "selections/QTV_SelectionBrushes_v4.h"
#include "framework/QTV_ToolManager.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "catalogue/QTV_UtilityPaletteTools.h"
#include "utility/QTV_UtilityTools.h"
#include "utility/QTV_WeldTool.h"

namespace {
// The map lives inside a function, so it is constructed on the first call. A library that
// registers its classes while its own static objects are being initialised therefore finds the
// table ready, whatever the order of those initialisations.
std::map<std::string, QTV_ToolMaker>& Makers() {
  static std::map<std::string, QTV_ToolMaker> makers;
  return makers;
}

// Each instantiation is an ordinary function without captures, so its address fits QTV_ToolMaker.
// T needs a default constructor and must derive from QTV_Tool. The caller receives ownership;
// tools that get filed are deleted by the tool manager's destructor.
template <class T>
QTV_Tool* Make() {
  return new T;
}

using M = QTV_ToolManager;

// Which instance a filing uses besides "a new one of the class".
enum Instance : int32_t {
  // Two rows with this value that name the same class get two separate objects: QTV_MoveTransform
  // is filed in NavigateAndTransformTools and in ObjectTransformTools, and each list holds its own
  // tool.
  eNew = 0,
  eMoveView,  // the view tools, created before the first filing
  eZoomView,
  eRotateView,
  eTileSetup,      // new, also kept in TileSetupTool
  eColorPicker,    // new, also kept in ColorPickerTool (made after the texture picker)
  eTexturePicker,  // made before the colour picker, kept in TexturePickerTool
};

struct Filing {
  // A pointer to member instead of a list, so the table can be constant and exist before any
  // manager does. Initialize resolves it against its own object with this->*.
  QTV_ToolList* M::*list;
  // Must match the registered name character for character, because it is the lookup key. In a
  // separator row the instance value is ignored.
  const char* className;  // null: a separator
  Instance instance;
};

// The 74 filings, in order.
const Filing kFilings[] = {
    {&M::NavigateAndTransformTools, "QTV_MoveView", eMoveView},
    {&M::NavigateAndTransformTools, "QTV_ZoomView", eZoomView},
    {&M::NavigateAndTransformTools, "QTV_RotateView", eRotateView},
    {&M::NavigationTools, "QTV_MoveView", eMoveView},
    {&M::NavigationTools, "QTV_ZoomView", eZoomView},
    {&M::NavigationTools, "QTV_RotateView", eRotateView},
    {&M::NavigateAndTransformTools, nullptr, eNew},
    {&M::NavigateAndTransformTools, "QTV_MoveTransform", eNew},
    {&M::NavigateAndTransformTools, "QTV_RotateTransform", eNew},
    {&M::NavigateAndTransformTools, "QTV_ScaleTransform", eNew},
    {&M::ObjectTransformTools, "QTV_MoveTransform", eNew},
    {&M::ObjectTransformTools, "QTV_RotateTransform", eNew},
    {&M::ObjectTransformTools, "QTV_ScaleTransform", eNew},
    {&M::SelectionTools, "QTV_Picker", eNew},
    {&M::SelectionTools, "QTV_BoxSelectionBrush", eNew},
    {&M::SelectionTools, "QTV_LassoSelectionBrush", eNew},
    {&M::SelectionTools, "QTV_BasicSelectionBrush_v4", eNew},
    {&M::SelectionTools, "QTV_TouchupSelectionBrush_v4", eNew},
    {&M::SelectionTools, "QTV_EraserSelectionBrush_v4", eNew},
    {&M::DeformationTools, "QTV_BulgeChisel", eNew},
    {&M::DeformationTools, "QTV_ResurfaceChisel", eNew},
    {&M::DeformationTools, "QTV_ContourChisel", eNew},
    {&M::DeformationTools, "QTV_TouchupChisel", eNew},
    {&M::DeformationTools, "QTV_UnwarperChisel", eNew},
    {&M::DeformationTools, "QTV_Chisel_TransMorph", eNew},
    {&M::DeformationTools, nullptr, eNew},
    {&M::DeformationTools, "QTV_MoveInPlane", eNew},
    {&M::DeformationTools, "QTV_Rotate", eNew},
    {&M::DeformationTools, "QTV_Scale", eNew},
    {&M::DeformationTools, "QTV_Bulge", eNew},
    {&M::DeformationTools, "QTV_GeometricShaper", eNew},
    {&M::DeformationTools, "QTV_TouchupDeformer", eNew},
    {&M::DeformationTools, "QTV_Deformer_Unwarper", eNew},
    {&M::HairTools, "QTV_HairStrandCreator", eNew},
    {&M::HairTools, "QTV_HairStrandDeleter", eNew},
    {&M::HairTools, nullptr, eNew},
    {&M::HairTools, "QTV_HairStrandCopier", eNew},
    {&M::HairTools, "QTV_HairStrandPaster", eNew},
    {&M::HairTools, "QTV_HairStrandNormalFlipper", eNew},
    {&M::HairTools, "QTV_HairStrandUVTools", eNew},
    {&M::HairTools, nullptr, eNew},
    {&M::HairTools, "QTV_HairStrandMove", eNew},
    {&M::HairTools, "QTV_HairStrandRotate", eNew},
    {&M::HairTools, "QTV_HairStrandCurl", eNew},
    {&M::HairTools, "QTV_HairStrandStraightener", eNew},
    {&M::HairTools, "QTV_HairStrandRestore", eNew},
    {&M::HairTools, "QTV_HairStrandCurler", eNew},
    {&M::HairTools, "QTV_HairStrandWidenNarrow", eNew},
    {&M::HairTools, "QTV_HairStrandVolumize", eNew},
    {&M::UtilityTools, "QTV_PaintWizard", eNew},
    {&M::UtilityTools, "QTV_WeldVertices", eNew},
    {&M::UtilityTools, "QTV_SubdivideObject", eNew},
    {&M::UtilityTools, "QTV_TileableTextureMaker", eNew},
    {&M::UtilityTools, "QTV_TileSetupTool", eTileSetup},
    {&M::UtilityTools, nullptr, eNew},
    {&M::UtilityTools, "QTV_Varnock", eNew},
    {&M::UtilityTools, "QTV_VarnockDev", eNew},
    {&M::PaintTools, "QTV_ColorBrush", eNew},
    {&M::PaintTools, "QTV_CloneBrush", eNew},
    {&M::PaintTools, "QTV_RetouchBrush", eNew},
    {&M::PaintTools, "QTV_ColorCorrectionBrush", eNew},
    {&M::PaintTools, "QTV_LightAdjustBrush", eNew},
    {&M::PaintTools, "QTV_TouchupEtcBrush", eNew},
    {&M::PaintTools, "QTV_CombinedGeometryBrush", eNew},
    {&M::PaintTools, "QTV_ConnectedLineBrush", eNew},
    {&M::PaintTools, "QTV_FloodFillBrush", eNew},
    {&M::PaintTools, "QTV_BleedBrush", eNew},
    {&M::PaintTools, "QTV_EraserBrush", eNew},
    {&M::PaintTools, nullptr, eNew},
    {&M::PaintTools, "QTV_ColorGrabberBrush", eColorPicker},
    {&M::PaintTools, "QTV_TextureGrabberBrush", eTexturePicker},
    {&M::PaintTools, nullptr, eNew},
    {&M::PaintTools, "QTV_ProjectionBrush", eNew},
    {&M::PaintTools, "QTV_TextureTransferBrush", eNew},
};
// Taken from the array itself, so loops and range checks follow the table when rows change.
constexpr int32_t kFilingCount = static_cast<int32_t>(sizeof(kFilings) / sizeof(kFilings[0]));
// Adding or dropping a row stops the build until this number is changed as well, which is the
// moment to correct the comments that state the count.
static_assert(kFilingCount == 74, "the catalogue has 74 filings");

// The conversion program files only the view tools (with the separator after
// them) and the hair tools: its other lists stay empty.
bool IsFiledInVarnock(const Filing& filing) {
  // Both lists pass whole, separators included: 16 hair rows and 3 navigation rows. Together with
  // the 4 rows accepted below, 23 of the 74 filings remain.
  if (filing.list == &M::HairTools || filing.list == &M::NavigationTools) return true;
  if (filing.list != &M::NavigateAndTransformTools) return false;
  // In NavigateAndTransformTools the three view rows are recognised by their instance value and
  // the separator by its null name. The transform rows carry eNew and are dropped.
  return !filing.className || filing.instance == eMoveView || filing.instance == eZoomView ||
         filing.instance == eRotateView;
}

// A new tool of the class, or null when no library registered it.
QTV_Tool* MakeTool(const char* className) {
  // A missing class is an expected result, not an error: the null travels back to Initialize,
  // which leaves that row out of its palette.
  QTV_ToolMaker maker = QTV_FindToolClass(className);
  return maker ? maker() : nullptr;
}

// emplace leaves an existing entry alone, so a maker that a library registered before Initialize
// ran keeps its place. A built-in name that was removed before then is put back, since nothing
// occupies it any more.
void RegisterIfAbsent(const char* className, QTV_ToolMaker maker) { Makers().emplace(className, maker); }
}  // namespace

void QTV_RegisterToolClass(const char* className, QTV_ToolMaker maker) {
  // The map key is a std::string, which must not be constructed from a null pointer.
  if (!className) return;
  // Unlike RegisterIfAbsent, this replaces an earlier maker of the same name. The change affects
  // only tools made afterwards; existing ones are untouched.
  if (maker)
    Makers()[className] = maker;
  else
    Makers().erase(className);
}

QTV_ToolMaker QTV_FindToolClass(const char* className) {
  if (!className) return nullptr;
  // Uses find and not operator[], which would insert an empty entry for each unknown name asked
  // about.
  auto it = Makers().find(className);
  return it == Makers().end() ? nullptr : it->second;
}

// Covers only part of the names in kFilings. QTV_TileSetupTool and the classes of the PaintTools
// rows have no entry here, so those rows yield a tool only if something else has registered their
// class by the time Initialize reaches them.
void QTV_RegisterBuiltInToolClasses() {
  RegisterIfAbsent("QTV_MoveView", &Make<QTV_MoveView>);
  RegisterIfAbsent("QTV_ZoomView", &Make<QTV_ZoomView>);
  RegisterIfAbsent("QTV_RotateView", &Make<QTV_RotateView>);
  RegisterIfAbsent("QTV_MoveTransform", &Make<QTV_MoveTransform>);
  RegisterIfAbsent("QTV_RotateTransform", &Make<QTV_RotateTransform>);
  RegisterIfAbsent("QTV_ScaleTransform", &Make<QTV_ScaleTransform>);
  RegisterIfAbsent("QTV_Picker", &Make<QTV_Picker>);
  RegisterIfAbsent("QTV_BoxSelectionBrush", &Make<QTV_BoxSelectionBrush>);
  RegisterIfAbsent("QTV_LassoSelectionBrush", &Make<QTV_LassoSelectionBrush>);
  RegisterIfAbsent("QTV_BasicSelectionBrush_v4", &Make<QTV_BasicSelectionBrush_v4>);
  RegisterIfAbsent("QTV_TouchupSelectionBrush_v4", &Make<QTV_TouchupSelectionBrush_v4>);
  RegisterIfAbsent("QTV_EraserSelectionBrush_v4", &Make<QTV_EraserSelectionBrush_v4>);
  RegisterIfAbsent("QTV_BulgeChisel", &Make<QTV_BulgeChisel>);
  RegisterIfAbsent("QTV_ResurfaceChisel", &Make<QTV_ResurfaceChisel>);
  RegisterIfAbsent("QTV_ContourChisel", &Make<QTV_ContourChisel>);
  RegisterIfAbsent("QTV_TouchupChisel", &Make<QTV_TouchupChisel>);
  RegisterIfAbsent("QTV_UnwarperChisel", &Make<QTV_UnwarperChisel>);
  RegisterIfAbsent("QTV_Chisel_TransMorph", &Make<QTV_Chisel_TransMorph>);
  RegisterIfAbsent("QTV_MoveInPlane", &Make<QTV_MoveInPlane>);
  RegisterIfAbsent("QTV_Rotate", &Make<QTV_Rotate>);
  RegisterIfAbsent("QTV_Scale", &Make<QTV_Scale>);
  RegisterIfAbsent("QTV_Bulge", &Make<QTV_Bulge>);
  RegisterIfAbsent("QTV_GeometricShaper", &Make<QTV_GeometricShaper>);
  RegisterIfAbsent("QTV_TouchupDeformer", &Make<QTV_TouchupDeformer>);
  RegisterIfAbsent("QTV_Deformer_Unwarper", &Make<QTV_Deformer_Unwarper>);
  RegisterIfAbsent("QTV_HairStrandCreator", &Make<QTV_HairStrandCreator>);
  RegisterIfAbsent("QTV_HairStrandDeleter", &Make<QTV_HairStrandDeleter>);
  RegisterIfAbsent("QTV_HairStrandCopier", &Make<QTV_HairStrandCopier>);
  RegisterIfAbsent("QTV_HairStrandPaster", &Make<QTV_HairStrandPaster>);
  RegisterIfAbsent("QTV_HairStrandNormalFlipper", &Make<QTV_HairStrandNormalFlipper>);
  RegisterIfAbsent("QTV_HairStrandUVTools", &Make<QTV_HairStrandUVTools>);
  RegisterIfAbsent("QTV_HairStrandMove", &Make<QTV_HairStrandMove>);
  RegisterIfAbsent("QTV_HairStrandRotate", &Make<QTV_HairStrandRotate>);
  RegisterIfAbsent("QTV_HairStrandCurl", &Make<QTV_HairStrandCurl>);
  RegisterIfAbsent("QTV_HairStrandStraightener", &Make<QTV_HairStrandStraightener>);
  RegisterIfAbsent("QTV_HairStrandRestore", &Make<QTV_HairStrandRestore>);
  RegisterIfAbsent("QTV_HairStrandCurler", &Make<QTV_HairStrandCurler>);
  RegisterIfAbsent("QTV_HairStrandWidenNarrow", &Make<QTV_HairStrandWidenNarrow>);
  RegisterIfAbsent("QTV_HairStrandVolumize", &Make<QTV_HairStrandVolumize>);
  RegisterIfAbsent("QTV_PaintWizard", &Make<QTV_PaintWizard>);
  RegisterIfAbsent("QTV_WeldVertices", &Make<QTV_WeldVertices>);
  RegisterIfAbsent("QTV_SubdivideObject", &Make<QTV_SubdivideObject>);
  RegisterIfAbsent("QTV_TileableTextureMaker", &Make<QTV_TileableTextureMaker>);
  RegisterIfAbsent("QTV_Varnock", &Make<QTV_Varnock>);
  // The registered name and the C++ type differ here. A class registered earlier under the name
  // QTV_VarnockDev takes precedence over this one.
  RegisterIfAbsent("QTV_VarnockDev", &Make<QTV_VarnockDevPlaceholder>);
}

int32_t QTV_GetCatalogueFilingCount() { return kFilingCount; }

// Null has two meanings, a separator and an index out of range, so callers should bound their loop
// with the filing count. Filing 6 gives null because it is a separator, 73 gives the last class
// name, and 74 gives null because it is past the end.
const char* QTV_GetCatalogueFilingClass(int32_t filing) {
  return filing >= 0 && filing < kFilingCount ? kFilings[filing].className : nullptr;
}

// ---------------------------------------------------------------------------
// Tool construction helpers

void QTV_InitCatalogueTool(QTV_Tool* tool, int32_t nameText, const char* icon) {
  // Name and hint must sit next to each other in the text table: a nameText of 100 takes the name
  // from text 100 and the hint from text 101.
  QTV_InitCatalogueToolFixed(tool, QTV_UITextTable::GetText(nameText), QTV_UITextTable::GetText(nameText + 1), icon);
}

void QTV_InitCatalogueToolFixed(QTV_Tool* tool, const char* name, const char* hint, const char* icon) {
  // The text goes in as an argument to a fixed "%s" format, so a percent sign within a name or
  // hint is not read as a conversion.
  tool->SetName("%s", name);
  tool->SetHint("%s", hint);
  tool->iconTexture = icon ? QTV_GL_FindTexture(icon) : nullptr;
}

void QTV_SetCatalogueToolCursor(QTV_Tool* tool, const char* cursor, const char* alternateCursor) {
  // Both pictures are set on each call. Leaving out the alternate cursor therefore clears one that
  // was set earlier.
  tool->cursorTexture = cursor ? QTV_GL_FindTexture(cursor) : nullptr;
  tool->alternateCursorTexture = alternateCursor ? QTV_GL_FindTexture(alternateCursor) : nullptr;
}

// ---------------------------------------------------------------------------
// The tool manager's set-up

void QTV_ToolManager::Initialize() {
  QTV_TRACE("QTV_ToolManager::Initialize", 1);
  // Has to come before the first MakeTool, which finds a class only if it is in the table.
  QTV_RegisterBuiltInToolClasses();
  TexturePickerTool = nullptr;
  ColorPickerTool = nullptr;
  // The three view tools are made once, ahead of the loop, because two rows each refer to them.
  // NavigateAndTransformTools and NavigationTools thus share the same objects.
  MoveViewTool = MakeTool("QTV_MoveView");
  RotateViewTool = MakeTool("QTV_RotateView");
  ZoomViewTool = MakeTool("QTV_ZoomView");

  const bool varnock = QTV_IsVarnockProgram();
  for (const Filing& filing : kFilings) {
    if (varnock && !IsFiledInVarnock(filing)) continue;
    // The lists were created by the constructor, so the member already points to a real list here.
    QTV_ToolList* list = this->*filing.list;
    // Handled before the switch, since a separator has no class to make. AddToolToList stores the
    // null as the separator entry.
    if (!filing.className) {
      AddToolToList(nullptr, list);
      continue;
    }
    QTV_Tool* tool = nullptr;
    switch (filing.instance) {
      case eMoveView: tool = MoveViewTool; break;
      case eZoomView: tool = ZoomViewTool; break;
      case eRotateView: tool = RotateViewTool; break;
      case eTileSetup: tool = TileSetupTool = MakeTool(filing.className); break;
      case eColorPicker:
        // The texture picker is made here although its own row comes next in the table. That row
        // only picks up the stored pointer, so if it were moved ahead of the colour picker's row
        // it would find null and the tool would be missing from the palette.
        TexturePickerTool = MakeTool("QTV_TextureGrabberBrush");
        tool = ColorPickerTool = MakeTool(filing.className);
        break;
      case eTexturePicker: tool = TexturePickerTool; break;
      case eNew: tool = MakeTool(filing.className); break;
    }
    // A class that no library registered is missing from this program.
    if (tool) AddToolToList(tool, list);
  }

  // Stays null when the chosen list holds no tool at all. The manager then starts without a
  // current tool, which its methods allow for.
  QTV_Tool* first = nullptr;
  // Varnock has no selection tools: its first navigation tool (move-view) is current.
  for (QTV_Tool* tool : varnock ? *NavigateAndTransformTools : *SelectionTools)
    if (tool) {
      first = tool;
      break;
    }
  // Assigned directly and not through SetCurrentTool, so no OnActivate runs, no interface rows are
  // built and no events are posted at this point. With both pointers equal, UsePreviousTool does
  // nothing until the first real switch.
  CurrentTool = PreviousTool = first;
  AddToRecentTools(first);
}

// The start-up modules and the outermost exception catch of the program entry.
#include "engine/QTV_Startup.h"

#include <GL/gl.h>

#include <cstring>
#include <exception>

#include "app/QTV_ProgramVariant.h"
#include "engine/QTV_Engine.h"
#include "base/QTV_Errors.h"
#include "events/QTV_Events.h"
#include "graphics/QTV_GL_Textures.h"
#include "engine/QTV_GraphicsData.h"
#include "base/QTV_Math.h"
#include "platform/QTV_OS.h"
#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "files/QTV_VirtualMemory.h"

namespace {

constexpr int kTextAlreadyRunning = 614;

}  // namespace

// ---- Core modules ----

void QTV_ShowDataFolderNotFound(const char* programFolder) {
  if (QTV_String(programFolder ? programFolder : "").FindNoCase(QTV_String("AppTranslocation"))) {
    QTV_OS::ShowError(
        "It seems that OS X has quarantined this application via a process called 'App Translocation' or 'Path "
        "Randomization'\n\nYou may be able to fix this problem with the following terminal command...\n\nxattr -r "
        "-d com.apple.quarantine /[FULL_PATH_TO_QTV]/Ternvale.app");
  } else {
    QTV_OS::ShowError(
        "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
        "sub-folders, including one called 'Data'. Also if you copied this executable manually, be sure that you "
        "did not create a shortcut by accident )");
  }
}

bool QTV_InitializeCoreModules(int argc, const char* const* argv) {
  QTV_TRACE("QTV_InitializeCoreModules", 1);
  QTV_OS::InitializeFolders(argc, argv);
  if (QTV_OS::WasDataFolderFound()) {
    LoadLanguageData();
    return true;
  }
  QTV_ShowDataFolderNotFound(QTV_OS::GetProgramFolder().GetData());
  return false;
}

// ---- Modules ----

bool QTV_InitializeModules(const char* programName) {
  QTV_TRACE("QTV_InitializeModules", 1);
  QTV_InitializeEvents();
  {
    QTV_TRACE("QTV_CreateAllLookupTables", 1);
    QTV_InitializeMathLookupTables();
  }
  QTV_GL_InitTextures();
  // The conversion program reads no interface graphics: it draws no icons of its own.
  if (!QTV_IsVarnockProgram()) Ternvale_LoadTextures();
  QTV_VirtualMemory_Initialize();
  // The guard comes before the engine, so that a second instance ends before any engine state exists.
  // The application takes it earlier still, before its first file; then this finds it held already.
  QTV_TestForOldSingleApplicationInstance(programName);
  QTV_Engine::CreateInstance(programName);
  return true;
}

bool QTV_RefuseSecondInstance(const char* programName) {
  const char* name = programName ? programName : "";
  // Varnock's guard is one per user, in the runtime folder; Ternvale's lives in its settings folder.
  const bool acquired = QTV_IsVarnockProgram() ? QTV_OS::AcquireRuntimeSingleInstanceGuard(name)
                                                : QTV_OS::AcquireSingleInstanceGuard(name);
  if (acquired) return false;
  if (QTV_UITextTable::GetCount() > kTextAlreadyRunning)
    QTV_OS::ShowError(QTV_UITextTable::GetText(kTextAlreadyRunning));
  else
    QTV_OS::ShowError("An instance of %s is already running.", name);
  return true;
}

void QTV_TestForOldSingleApplicationInstance(const char* programName) {
  QTV_TRACE("QTV_TestForOldSingleApplicationInstance", 1);
  // Not a failure: the instance that runs goes on, so this one ends with 0.
  if (QTV_RefuseSecondInstance(programName)) QTV_OS::Exit(0);
}

void TestOpenGL() {
  QTV_TRACE("TestOpenGL", 1);
  for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS}) (void)glGetString(name);
}

// ---- The program entry's catch-all ----

int QTV_CallCatchingExceptions(int (*entry)(int argc, char** argv), int argc, char** argv) {
  QTV_TRACE("QTV_Entry_CatchExceptions", 2);
  try {
    return entry(argc, argv);
  } catch (const std::exception& e) {
    QTV_LogException(e.what());
  } catch (...) {
    QTV_LogException("unknown exception");
  }
  return -1;
}

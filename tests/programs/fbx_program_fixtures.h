// What the program tests of FBX scenes share: the box fixture set up in a
// folder, and the change written back into a copy of a scene through the
// export window.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_runner.h"
#include "qtv_test_data.h"

namespace ternvale_program {

// The box fixture (a mesh under a skeleton node) copied into `folder` beside
// the picture its material names, so that no question asks for it; answers
// the scene's path.
inline fs::path CopyFbxBox(const fs::path& folder) {
  const fs::path box = folder / "box.fbx";
  fs::copy_file(QTV_TestDataFile("/models/fbx/box.fbx"), box);
  fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), folder / "skin.png");
  return box;
}

// The script that sets `material`'s Glossy strength to 80 percent, then
// File > Export, the FBX kind in the window's type list, OK with its
// defaults (injection into the original scene), the save dialog answered
// with `written` (TERNVALE_TEST_FILE_ANSWERS), until the file is there.
inline std::string GlossierFbxExportScript(const std::string& material, const fs::path& written) {
  return std::string(kPressImportOK) + "objectmaps\n"
         "channelstrength " + material + "|Glossy|80\n"
         "menu File Export\nwaitfor dialog\nwaitsettled\n"
         "choose Type|FBX File\nwaitsettled\n"
         "dialogshows Inject changes back into original FBX file\n"
         "press OK\nwaitfor nodialog\nwaitfor " + written.string() + "\nwaitsettled\n";
}

// The run of that script ended well: the strength changed, the window
// offered the injection, nothing was warned and the scene was written.
// Call through ASSERT_NO_FATAL_FAILURE: without the scene the test ends.
inline void ExpectGlossierFbxExport(const Result& r, const std::string& material, const fs::path& written) {
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Channel strength " + material + "|Glossy|80 run, now 80\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Dialog shows Inject changes back into original FBX file: yes"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Warning: "), std::string::npos) << r.out;
  ASSERT_TRUE(fs::is_regular_file(written)) << r.out << r.err;
}

}  // namespace ternvale_program

// A settings save that fails part way keeps the file the last save wrote and
// says so once; the next start reads the earlier values whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/engine/engine_test_support.h"

namespace {

using SettingsSave = EngineTest;

TEST_F(SettingsSave, ASaveCutByAFileSizeLimitKeepsTheEarlierFileAndWarnsOnce) {
  const std::string earlier = "/" + std::string(229, 'e');
  const std::string later = "/" + std::string(229, 'l');
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(engine->SetTextSetting("vkPresetFiles", earlier.c_str()));
  ASSERT_TRUE(engine->SetTextSetting("vkOutputTextures", earlier.c_str()));
  engine->SaveSettings();
  const std::string saved = ReadWholeFile(SettingsFile());
  ASSERT_GT(saved.size(), 1024u);
  ASSERT_NE(saved.find("vkPresetFiles\t" + earlier + "\n"), std::string::npos);
  const size_t boxesBefore = script_.Boxes().size();

  // The failing save runs in a child under a 1 KB file-size limit; its exit
  // code is the number of boxes it showed, 9 for a wrong text.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(8);
    engine->SetTextSetting("vkPresetFiles", later.c_str());
    engine->SetTextSetting("vkOutputTextures", later.c_str());
    engine->SaveSettings();
    const auto boxes = script_.Boxes();
    for (size_t i = boxesBefore; i < boxes.size(); ++i) {
      const std::string& text = boxes[i].text;
      if (text.rfind("The settings could not be saved to " + SettingsFile() + " (", 0) != 0 ||
          text.find("The file keeps the settings it had before.") == std::string::npos)
        _exit(9);
    }
    _exit(static_cast<int>(boxes.size() - boxesBefore));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "boxes about the failed save (9: a wrong text, 8: no limit)";

  EXPECT_EQ(ReadWholeFile(SettingsFile()), saved) << "the earlier file is kept whole";
  for (const auto& entry : std::filesystem::directory_iterator(settingsFolder_))
    EXPECT_EQ(entry.path().filename().string().find(".~ternvale-"), std::string::npos) << "a temporary file was left";

  QTV_Engine::DeleteInstance();
  engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(std::string(engine->conversionPresetPattern.c_str()), earlier);
  EXPECT_EQ(std::string(engine->conversionOutputPattern.c_str()), earlier);
}

}  // namespace

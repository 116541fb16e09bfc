// Faults and other abnormal ends of the program: a fault in the interface
// thread offers the recovery save as an exception does; one that cannot be
// recovered ends the process and leaves the running mark, which the next
// start reports.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace ternvale_program {
namespace {

class FaultTest : public ProgramTest {
 protected:
  fs::path RunningMark() const { return root_ / "config" / "Ternvale" / "Ternvale_RUNNING"; }
  fs::path RecoveryProject() const { return root_ / "documents" / "Ternvale-Recovery.ternvale"; }
};

TEST_F(FaultTest, AFaultInTheInterfaceThreadOffersTheRecoverySave) {
  REQUIRE_DISPLAY();
  const Result r = RunScript("fault\n");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("An error occurred and the program must terminate. Would you like to attempt to save the "
                       "project now?"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Code 0xC0000005: Access violation"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("The current project has been saved as...\n\n" + RecoveryProject().string()), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(RecoveryProject()));
  // The program ended through its recovery: no mark is left.
  EXPECT_FALSE(fs::exists(RunningMark()));
}

TEST_F(FaultTest, AFaultThatCannotBeRecoveredLeavesTheRunningMarkForTheNextStart) {
  REQUIRE_DISPLAY();
  const Result crashed = RunScript("fault worker\n");
  EXPECT_EQ(crashed.exitCode, 128 + 11) << crashed.err;
  EXPECT_NE(crashed.err.find("Code 0xC0000005: Access violation"), std::string::npos) << crashed.err;
  EXPECT_TRUE(fs::exists(RunningMark()));
  const Result next = Run(kBinDir + "/ternvale", {});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_NE(next.out.find("Warning: The last run of Ternvale did not end normally: what it had not saved is lost."),
            std::string::npos)
      << next.out;
  EXPECT_FALSE(fs::exists(RunningMark()));
  // A run after a normal end says nothing of the kind.
  const Result third = Run(kBinDir + "/ternvale", {});
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(third.out.find("did not end normally"), std::string::npos) << third.out;
}

// SIGTERM, SIGINT and SIGHUP while a file is being written whole: the
// program ends by the signal and leaves the file as it was, without the
// temporary file of the write.
TEST_F(FaultTest, ATerminationSignalDuringAWriteLeavesNoTemporaryFile) {
  REQUIRE_DISPLAY();
  const fs::path project = root_ / "documents" / "work.ternvale";
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    std::ofstream(project) << "the saved project";
    const fs::path script = root_ / "hold-script.txt";
    std::ofstream(script) << "holdwrite " << project.string() << "\nreport held\n";
    const fs::path trigger = root_ / "never";
    const Process p = Start(kBinDir + "/ternvale", {},
                            {{"TERNVALE_TEST_SCRIPT", script.string()}, {"TERNVALE_TEST_AUTOCLOSE", trigger.string()}});
    const auto limit = std::chrono::steady_clock::now() + kRunLimit;
    while (ReadFile(p.out).find("held") == std::string::npos && std::chrono::steady_clock::now() < limit &&
           waitpid(p.pid, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(ReadFile(p.out).find("Writing " + project.string() + ".~ternvale-"), std::string::npos) << ReadFile(p.out);
    ASSERT_EQ(kill(p.pid, signalNumber), 0);
    const Result r = Wait(p);
    EXPECT_EQ(r.exitCode, -signalNumber) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(project.parent_path()))
      if (entry.path().filename().string().rfind("work.ternvale", 0) == 0) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"work.ternvale"});
    EXPECT_EQ(ReadFile(project), "the saved project");
  }
}

}  // namespace
}  // namespace ternvale_program

// The temporaries that received files land through: names of their own
// beside the target, the mode the landed file gets, and what a failed
// landing leaves.
#include "link/transfer/received_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_mode.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::ModeOf;
using testsupport::ReadFile;
using testsupport::TempFolder;

TEST(ReceivedPath, TransfersToOneTargetGetTemporariesOfTheirOwn) {
  TempFolder folder("tl-received");
  const std::string target = folder.File("t.bin");
  std::vector<std::FILE*> files;
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string temp;
    std::FILE* file = OpenTempBeside(target, temp);
    ASSERT_NE(file, nullptr) << i;
    files.push_back(file);
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), std::filesystem::path(folder.path()));
    EXPECT_EQ(temp.rfind(target + ".tl-", 0), 0u) << temp;
    names.insert(temp);
  }
  EXPECT_EQ(names.size(), files.size());
  for (std::FILE* file : files) std::fclose(file);
}

TEST(ReceivedPath, ALandedFileHasAPlainCreatesModeOrTheReplacedOnes) {
  const testsupport::ScopedUmask mask(022);
  TempFolder folder("tl-received");
  const struct {
    const char* name;
    int before;  // -1: no file there
    const char* after;
  } cases[] = {{"new", -1, "0644"}, {"private", 0600, "0600"}, {"shared", 0664, "0664"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = folder.File(c.name);
    if (c.before >= 0) {
      testsupport::WriteFile(target, "old");
      ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    std::string temp;
    std::FILE* file = OpenTempBeside(target, temp);
    ASSERT_NE(file, nullptr);
    // The new bytes are no more open to others than the old ones were.
    EXPECT_EQ(ModeOf(temp), c.after);
    std::fputs("new", file);
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_EQ(LandTemp(temp, target), "");
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ModeOf(target), c.after);
    EXPECT_FALSE(testsupport::FileExists(temp));
  }
}

TEST(ReceivedPath, ATemporaryThatCannotLandIsRemoved) {
  TempFolder folder("tl-received");
  const std::string target = folder.File("adir");
  ASSERT_TRUE(std::filesystem::create_directory(target));
  std::string temp;
  std::FILE* file = OpenTempBeside(target, temp);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_NE(LandTemp(temp, target), "");
  EXPECT_FALSE(testsupport::FileExists(temp));
  EXPECT_TRUE(std::filesystem::is_directory(target));

  EXPECT_EQ(OpenTempBeside(folder.File("no/such/x"), temp), nullptr);
  EXPECT_EQ(OpenTempBeside(folder.path() + "/", temp), nullptr);
}

}  // namespace

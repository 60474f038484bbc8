// A start from the menu works in ~/Tarvos, made when missing; a folder it cannot use is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"
#include "ui/qt/menu_start.h"

namespace tarvos::qt::test {
namespace {

using tarvos::test::TempDir;

// Points HOME at a scratch folder and puts HOME and the current directory back afterwards.
class MenuStart : public ::testing::Test {
protected:
  MenuStart() : previousDirectory_(std::filesystem::current_path()) {
    if (const char* value = std::getenv("HOME")) previousHome_ = value;
    setenv("HOME", home.path().c_str(), 1);
  }
  ~MenuStart() override {
    std::filesystem::current_path(previousDirectory_);
    if (previousHome_) {
      setenv("HOME", previousHome_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

  TempDir home;

private:
  std::filesystem::path previousDirectory_;
  std::optional<std::string> previousHome_;
};

TEST_F(MenuStart, MakesTheFolderOnceAndWorksInIt) {
  const std::filesystem::path folder = home.path() / "Tarvos";
  for (int start = 0; start < 2; ++start) {
    EXPECT_EQ(enterMenuWorkingDirectory(), "") << "start " << start;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), folder));
    std::filesystem::current_path(home.path());
  }
}

TEST_F(MenuStart, AFileWhereTheFolderBelongsIsReportedAndNothingMoves) {
  tarvos::test::writeFile(home.file("Tarvos"), {1, 2, 3});
  const std::filesystem::path before = std::filesystem::current_path();
  const std::string problem = enterMenuWorkingDirectory();
  EXPECT_NE(problem.find(home.file("Tarvos")), std::string::npos) << problem;
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_TRUE(std::filesystem::is_regular_file(home.file("Tarvos")));
}

}  // namespace
}  // namespace tarvos::qt::test

// Where a user's data folder is, and which program folders count as installed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/DataFolder.h"
#include "tests/support/Run.h"

namespace fs = std::filesystem;
using testsupport::writeFile;

namespace {

// An environment variable set (or, with nothing, unset) for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* was = std::getenv(name)) old_ = was;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(DataFolder, FollowsXdgDataHomeWhenAbsoluteAndHomeOtherwise) {
  const passwd* me = ::getpwuid(::getuid());
  ASSERT_NE(me, nullptr);
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  const Case cases[] = {
      {"/x/data", "/h", "/x/data/morvia"},
      {"/x/data/", "/h", "/x/data/morvia"},
      {"relative/data", "/h", "/h/.local/share/morvia"},  // not absolute: ignored
      {"", "/h/", "/h/.local/share/morvia"},
      {std::nullopt, "/h", "/h/.local/share/morvia"},
      {"/x/데이터-ü", "/h", "/x/데이터-ü/morvia"},
      {std::nullopt, std::nullopt, std::string(me->pw_dir) + "/.local/share/morvia"},
      {std::nullopt, "", std::string(me->pw_dir) + "/.local/share/morvia"},
  };
  for (const Case& c : cases) {
    const EnvVar xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
    EXPECT_EQ(platform::userDataFolder(), c.expected)
        << (c.xdg ? *c.xdg : "(unset)") << " " << (c.home ? *c.home : "(unset)");
  }
}

TEST(DataFolder, AFolderIsInstalledWhenItsMarkerNamesIt) {
  testsupport::ScratchDir dir("datafolder");
  const fs::path folder = dir.path() / "lib-morvia", copy = dir.path() / "copy";
  fs::create_directories(folder / "data");
  fs::create_directories(copy / "data");
  fs::create_symlink(folder, dir.path() / "link");
  const EnvVar xdg("XDG_DATA_HOME", (dir.path() / "xdg").string());
  const std::string marker = platform::kInstalledMarker;
  EXPECT_FALSE(platform::isInstalledFolder(folder.string()));  // no marker, writable: portable
  // The marker names the folder, by any path to it; a copy of the folder elsewhere is portable.
  writeFile((folder / marker).string(), (dir.path() / "link").string() + "\n");
  writeFile((copy / marker).string(), folder.string() + "\n");
  EXPECT_TRUE(platform::isInstalledFolder(folder.string()));
  EXPECT_FALSE(platform::isInstalledFolder(copy.string()));

  // Installed: the folder's bank until hers exists; changes and backups are hers all along.
  const fs::path own = dir.path() / "xdg/morvia/data/data.db";
  platform::BankPlace place = platform::bankPlace(folder.string());
  EXPECT_TRUE(place.installed);
  EXPECT_EQ(place.inUse, (folder / "data/data.db").string());
  EXPECT_EQ(place.forChanges, own.string());
  EXPECT_EQ(place.backups, (dir.path() / "xdg/morvia/Backup").string());
  EXPECT_FALSE(place.ownBank());
  fs::create_directories(own.parent_path());
  writeFile(own.string(), "");
  place = platform::bankPlace(folder.string());
  EXPECT_EQ(place.inUse, own.string());
  EXPECT_TRUE(place.ownBank());
  // Portable: its own bank and Backup/, whatever her data folder holds.
  place = platform::bankPlace(copy.string());
  EXPECT_FALSE(place.installed);
  EXPECT_EQ(place.inUse, (copy / "data/data.db").string());
  EXPECT_EQ(place.forChanges, place.inUse);
  EXPECT_EQ(place.backups, (copy / "Backup").string());
}

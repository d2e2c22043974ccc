#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "tests/support/Run.h"

TEST(Settings, PassPhrasesComeFromMorviaIniOrTheProgramsOwnValues) {
  testsupport::ScratchDir dir("settings");
  const std::string previous = platform::programFolder();
  platform::setProgramFolder(dir.path().string());
  EXPECT_EQ(platform::bankPassPhrase(), "kop@519RRTMzxu#plm");
  EXPECT_EQ(platform::templatePassPhrase(), "#BF5E1A62C9D370t4t7");
  testsupport::writeFile(dir / "morvia.ini", "[passphrases]\nbank=\"a#b;c\"\ntemplate=口算\n");
  EXPECT_EQ(platform::bankPassPhrase(), "a#b;c");
  EXPECT_EQ(platform::templatePassPhrase(), platform::gbk("口算"));
  testsupport::writeFile(dir / "morvia.ini", "[other]\nx=1\n");
  EXPECT_EQ(platform::bankPassPhrase(), "kop@519RRTMzxu#plm");
  platform::setProgramFolder(previous);
}

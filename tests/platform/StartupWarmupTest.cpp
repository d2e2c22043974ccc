// fontconfig set up ahead of Qt resolves every font as fontconfig's own start-up does, in the
// machine's configuration and in broken ones, where it leaves the work to fontconfig's own
// start-up; OpenSSL set up on a helper thread leaves the digests the program computes meanwhile
// unchanged. fontconfig and OpenSSL are set up once per process, so each case runs in a child.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/HashService.h"
#include "platform/StartupWarmup.h"
#include "tests/support/Run.h"
#include "tests/support/Unprivileged.h"

namespace fs = std::filesystem;
using testsupport::ScratchDir;

namespace {

// What fontconfig resolves for a pattern: the font file and how it is drawn, as text.
std::string resolve(FcConfig* config, const char* pattern) {
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!p) return "(unparsable)";
  FcConfigSubstitute(config, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, p, &result);
  FcPatternDestroy(p);
  if (!match) return "(no match)";
  FcObjectSet* drawn =
      FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_PIXEL_SIZE, FC_WEIGHT, FC_SLANT,
                       FC_ANTIALIAS, FC_HINTING, FC_HINT_STYLE, FC_AUTOHINT, FC_RGBA, FC_LCD_FILTER,
                       FC_EMBEDDED_BITMAP, FC_EMBOLDEN, FC_MATRIX, static_cast<char*>(nullptr));
  FcPattern* kept = FcPatternFilter(match, drawn);
  FcObjectSetDestroy(drawn);
  FcPatternDestroy(match);
  match = kept;
  if (!match) return "(no properties)";
  FcChar8* text = FcNameUnparse(match);
  std::string s = text ? reinterpret_cast<const char*>(text) : "(unprintable)";
  FcStrFree(text);
  FcPatternDestroy(match);
  return s;
}

int fontCount(FcConfig* config) {
  FcFontSet* set = FcConfigGetFonts(config, FcSetSystem);
  return set ? set->nfont : 0;
}

int configFileEntries(FcConfig* config) {
  FcConfigFileInfoIter it;
  FcConfigFileInfoIterInit(config, &it);
  int n = 0;
  do {
    FcChar8 *name = nullptr, *description = nullptr;
    FcBool enabled = FcFalse;
    if (FcConfigFileInfoIterGet(config, &it, &name, &description, &enabled)) ++n;
    FcStrFree(name);
    FcStrFree(description);
  } while (FcConfigFileInfoIterNext(config, &it));
  return n;
}

// In the child: sets fontconfig up as the program does, then loads a configuration the way
// fontconfig's own start-up does and compares the two. Exits 0 when they resolve alike, or 1
// after saying where they differ. With `expectShorter`, the program's configuration must also
// have skipped the template folder (fewer file entries than fontconfig's own).
[[noreturn]] void compareWithFontconfigsOwn(bool expectShorter) {
  platform::initFontconfig();
  FcConfig* current = FcConfigGetCurrent();
  FcConfig* reference = FcInitLoadConfigAndFonts();
  int status = 0;
  if (!current || !reference) {
    std::fprintf(stderr, "no configuration: current %p, reference %p\n",
                 static_cast<void*>(current), static_cast<void*>(reference));
    std::_Exit(1);
  }
  const int fonts = fontCount(current), referenceFonts = fontCount(reference);
  if (fonts != referenceFonts || (expectShorter && fonts == 0)) {
    std::fprintf(stderr, "fonts: %d, fontconfig's own: %d\n", fonts, referenceFonts);
    status = 1;
  }
  for (const char* pattern :
       {"sans-serif", "serif", "monospace", "Sans Serif:pixelsize=12",
        "WenQuanYi Micro Hei:size=12", "WenQuanYi Micro Hei:size=20:weight=bold",
        "sans-serif:lang=zh-cn", "DejaVu Sans:size=9", "Arial:italic", "no such family"}) {
    const std::string mine = resolve(current, pattern), theirs = resolve(reference, pattern);
    if (mine != theirs) {
      std::fprintf(stderr, "%s:\n  set up here:    %s\n  fontconfig's own: %s\n", pattern,
                   mine.c_str(), theirs.c_str());
      status = 1;
    }
  }
  if (expectShorter && configFileEntries(current) >= configFileEntries(reference)) {
    std::fprintf(stderr, "the template folder was read: %d file entries, fontconfig's own %d\n",
                 configFileEntries(current), configFileEntries(reference));
    status = 1;
  }
  std::fflush(stderr);
  std::_Exit(status);
}

void useConfigFile(const std::string& path) { setenv("FONTCONFIG_FILE", path.c_str(), 1); }

}  // namespace

TEST(FontconfigSetup, ResolvesEveryFontAsFontconfigsOwnStartupWithoutReadingItsTemplates) {
  EXPECT_EXIT(compareWithFontconfigsOwn(true), testing::ExitedWithCode(0), "");
  // The same configuration read from a folder whose name has no GBK form.
  ScratchDir dir("fontconfig-jürgen-straße-한");
  const std::string conf = dir / "fonts.conf";
  fs::copy_file("/etc/fonts/fonts.conf", conf);
  EXPECT_EXIT((useConfigFile(conf), compareWithFontconfigsOwn(true)), testing::ExitedWithCode(0),
              "");
}

// A configuration file that is missing, a folder, a dangling link, not XML, names no cache folder,
// or breaks off after naming one: fontconfig's own start-up does the work, with its fallback
// configuration or defaults.
TEST(FontconfigSetup, ABrokenConfigurationIsLeftToFontconfigsOwnStartup) {
  ScratchDir dir("fontconfig");
  std::ofstream(dir / "garbage.conf") << "\x01\x02 not <xml";
  std::ofstream(dir / "nocache.conf")
      << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts</dir></fontconfig>\n";
  std::ofstream(dir / "broken.conf")
      << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
      << "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
      << "<cachedir>/var/cache/fontconfig</cachedir>\n"
      << "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
      << "<dir>/usr/share/fonts</dir\n</fontconfig>\n";
  fs::create_directory(dir / "folder.conf");
  fs::create_symlink(dir / "gone.conf", dir / "dangling.conf");
  for (const char* name : {"missing.conf", "folder.conf", "dangling.conf", "garbage.conf",
                           "nocache.conf", "broken.conf"}) {
    SCOPED_TRACE(name);
    EXPECT_EXIT((useConfigFile(dir / name), compareWithFontconfigsOwn(false)),
                testing::ExitedWithCode(0), "");
  }
}

TEST(FontconfigSetup, AConfigurationTheUserMayNotReadIsLeftToFontconfigsOwnStartup) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  ScratchDir dir("fontconfig-unreadable");
  const std::string conf = dir / "fonts.conf";
  fs::copy_file("/etc/fonts/fonts.conf", conf);
  ASSERT_EQ(chmod(conf.c_str(), 0), 0);
  EXPECT_EXIT((useConfigFile(conf), compareWithFontconfigsOwn(false)), testing::ExitedWithCode(0),
              "");
}

// The program's first digests are computed while the helper thread sets OpenSSL up.
TEST(CryptoWarmup, DigestsComputedMeanwhileAreRight) {
  auto body = [] {
    int wrong = 0;
    {
      const platform::StartupWarmup warmup;
      for (int i = 0; i < 200; ++i) {
        const auto md5 = platform::hashDigest(platform::HashAlgorithm::Md5, "abc");
        const auto sha1 = platform::hashDigest(platform::HashAlgorithm::Sha1, "abc");
        wrong += md5.size() != 16 || md5[0] != 0x90 || md5[15] != 0x72;
        wrong += sha1.size() != 20 || sha1[0] != 0xa9 || sha1[19] != 0x9d;
      }
    }
    std::_Exit(wrong == 0 ? 0 : 1);
  };
  EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

// An installed program folder used by an ordinary user through real morvia-admin processes: a
// rebuild without BANK makes her own bank in her data folder (wherever XDG_DATA_HOME, or its
// absence, puts it), the sheets the program draws then come from it alone, and nothing under the
// program folder is ever written. A data folder that cannot be used is said, with nothing made.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "tests/support/Run.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Every entry below `folder` with its size (links as links), to see that nothing changed there.
std::string inventory(const fs::path& folder) {
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    std::error_code ec;
    const auto size = it->is_symlink() ? 0 : it->is_regular_file() ? it->file_size(ec) : 0;
    lines.push_back(fs::relative(it->path(), folder).string() + " " + std::to_string(size));
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// Sums within 20 that carry no column, counted by trying every pair.
int noCarrySumsWithin20() {
  int n = 0;
  for (int a = 1; a <= 20; ++a)
    for (int b = 1; a + b <= 20; ++b)
      if (a % 10 + b % 10 <= 9) ++n;
  return n;
}

// The lines of a text file.
std::set<std::string> linesOf(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// The "a+b" questions of a sheet page, each before its "=".
std::vector<std::string> sumsOnSheet(const std::string& page) {
  std::vector<std::string> sums;
  for (size_t at = page.find('='); at != std::string::npos; at = page.find('=', at + 1)) {
    size_t start = at;
    while (start > 0 &&
           (std::isdigit(static_cast<unsigned char>(page[start - 1])) || page[start - 1] == '+'))
      --start;
    sums.push_back(page.substr(start, at - start));
  }
  return sums;
}

struct Case {
  const char* name;
  // The folder carries the package's marker (or is a copy of such a folder, which is portable)
  // and the command runs as this process's user (root in CI: no exception); otherwise the folder
  // is one the user may not write, and as root the command runs as nobody.
  enum Folder { Locked, Marked, Copy } folder;
  // XDG_DATA_HOME: nullptr unset; otherwise made by `make` under the case's folder
  const char* xdg;
  enum Setup { Plain, UsersFolder, LockedFolder, File, Dangling, ProgramFolder } setup;
  const char* bankUnder;  // where the bank is made: "xdg", "home" or "folder"; nullptr: refused
  const char* refusal;    // the words of the refusal
};

TEST(InstalledFolder, AUsersRebuildWithoutBankMakesHerOwnBankAndNeverWritesTheProgramFolder) {
  const bool root = geteuid() == 0;
  const passwd* nobody = getpwnam("nobody");
  if (root && (!nobody || run("command -v setpriv").exitCode != 0))
    GTEST_SKIP() << "no user nobody or no setpriv to run the user's commands";
  ScratchDir dir("installed");
  fs::permissions(dir.path(), fs::perms(0755));
  // The program folder, as the package installs it (a copy of the staged one).
  const fs::path locked = dir.path() / "lib-morvia";
  const fs::path marked = dir.path() / "lib-morvia-marked";
  const fs::path copied = dir.path() / "a-copy";  // of the marked folder, marker and all
  for (const fs::path& folder : {locked, marked, copied})
    fs::copy(stageFolder(), folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const fs::path& folder : {marked, copied})
    writeFile((folder / "installed-by-package").string(), marked.string() + "\nby the package\n");
  const std::string programBank = readFile((locked / "data/data.db").string());
  if (!root) fs::permissions(locked, fs::perms(0555));  // a user's own folder she may not write
  const std::string lockedBefore = inventory(locked), markedBefore = inventory(marked);

  const Case cases[] = {
      {"XDG_DATA_HOME", Case::Locked, "xdg", Case::UsersFolder, "xdg", nullptr},
      {"unset", Case::Locked, nullptr, Case::Plain, "home", nullptr},
      {"relative", Case::Locked, "relative/data", Case::Plain, "home", nullptr},
      {"empty", Case::Locked, "", Case::Plain, "home", nullptr},
      {"outside GBK", Case::Locked, "데이터-ü-𝔘", Case::UsersFolder, "xdg", nullptr},
      {"not writable", Case::Locked, "readonly", Case::LockedFolder, nullptr, "没有权限"},
      {"a file", Case::Locked, "file", Case::File, nullptr, "不是文件夹"},
      {"a dangling link", Case::Locked, "gone", Case::Dangling, nullptr, "指向不存在文件夹的链接"},
      {"marker", Case::Marked, "xdg", Case::UsersFolder, "xdg", nullptr},
      {"a copy of a marked folder", Case::Copy, "xdg", Case::UsersFolder, "folder", nullptr},
      {"inside the program folder", Case::Marked, "program", Case::ProgramFolder, nullptr,
       "程序文件夹不能改动"},
  };
  int caseNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = dir.path() / ("case-" + std::to_string(++caseNumber));
    const fs::path home = at / "home";
    fs::create_directories(home);
    const bool asNobody = root && c.folder == Case::Locked;
    const auto giveToUser = [&](const fs::path& p) {
      if (asNobody) {
        ASSERT_EQ(::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
    };
    giveToUser(home);
    std::string env = std::string("env") + (c.xdg ? "" : " -u XDG_DATA_HOME") +
                      " HOME=" + shellQuote(home.string());
    const fs::path program = c.folder == Case::Locked   ? locked
                             : c.folder == Case::Marked ? marked
                                                        : copied;
    fs::path xdg;
    if (c.setup == Case::ProgramFolder) {
      xdg = program;  // XDG_DATA_HOME=/usr/lib would make /usr/lib/morvia her data folder
      env += " XDG_DATA_HOME=" + shellQuote(xdg.string());
    } else if (c.xdg && c.setup == Case::Plain) {
      env += " XDG_DATA_HOME=" + shellQuote(c.xdg);  // empty or relative: ignored, as unset
    } else if (c.xdg) {
      xdg = at / c.xdg;
      switch (c.setup) {
        case Case::UsersFolder:
          fs::create_directories(xdg);
          giveToUser(xdg);
          break;
        case Case::LockedFolder:
          fs::create_directories(xdg);
          if (!root) fs::permissions(xdg, fs::perms(0555));
          break;
        case Case::File:
          writeFile(xdg.string(), "not a folder");
          break;
        case Case::Dangling:
          fs::create_symlink(at / "nowhere", xdg);
          break;
        case Case::Plain:
        case Case::ProgramFolder:
          break;
      }
      env += " XDG_DATA_HOME=" + shellQuote(xdg.string());
    }
    const std::string as =
        (asNobody ? "cd / && setpriv --reuid=nobody --regid=nogroup --clear-groups " : "") + env +
        " " + shellQuote((program / "morvia-admin").string()) + " ";

    const std::string under = c.bankUnder ? c.bankUnder : "";
    // A plain copy before she has a bank of her own: her data folder is made for it.
    if (c.bankUnder && under != "folder") {
      RunResult copied = run(as + "backup");
      EXPECT_EQ(copied.exitCode, 0) << copied.out << copied.err;
      EXPECT_NE(copied.out.find("/morvia/Backup/newdata.db"), std::string::npos) << copied.out;
    }
    RunResult built = run(as + "build-bank --carry without");
    const fs::path ownBank = under == "xdg"    ? xdg / "morvia/data/data.db"
                             : under == "home" ? home / ".local/share/morvia/data/data.db"
                                               : program / "data/data.db";
    if (under == "folder") {
      // A portable folder: its own bank is rebuilt, as ever, and her data folder is not used.
      ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
      EXPECT_NE(built.out.find("题库：" + ownBank.string() + "\n"), std::string::npos) << built.out;
      EXPECT_NE(readFile(ownBank.string()), programBank);
      EXPECT_TRUE(fs::is_empty(xdg));
      EXPECT_TRUE(fs::is_empty(home));
      continue;
    }
    if (c.bankUnder) {
      ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
      EXPECT_NE(built.out.find("题库：" + ownBank.string() + "\n"), std::string::npos) << built.out;
      ASSERT_TRUE(fs::is_regular_file(ownBank));
      // Her data folder is hers alone.
      EXPECT_EQ(fs::status(ownBank.parent_path().parent_path()).permissions(), fs::perms(0700));
      // Every command without BANK now uses her bank.
      RunResult info = run(as + "bank-info");
      ASSERT_EQ(info.exitCode, 0) << info.err;
      EXPECT_NE(info.out.find("题库：" + ownBank.string() + "\n"), std::string::npos) << info.out;
      char row[64];
      std::snprintf(row, sizeof row, "%-12s %7d  加法 20以内\n", "datajia20",
                    noCarrySumsWithin20());
      EXPECT_NE(info.out.find(row), std::string::npos) << info.out;
      // The program's draw takes every question of a sheet from her bank.
      const fs::path pdf = home / "sheet.pdf", mine = home / "mine.txt";
      RunResult sheet = run("cd " + shellQuote(home.string()) + " && " + as +
                            "export-sheet --range 20 --ops + --pdf " + shellQuote(pdf.string()));
      ASSERT_EQ(sheet.exitCode, 0) << sheet.err;
      RunResult exported = run(as + "bank-export datajia20 " + shellQuote(mine.string()));
      ASSERT_EQ(exported.exitCode, 0) << exported.err;
      const std::set<std::string> hers = linesOf(readFile(mine.string()));
      ASSERT_EQ(int(hers.size()), noCarrySumsWithin20());
      const std::vector<std::string> drawn = sumsOnSheet(pdfText(pdf.string(), 1, 1));
      EXPECT_EQ(drawn.size(), 100u);
      for (const std::string& q : drawn) EXPECT_TRUE(hers.count(q)) << q << " is not in her bank";
      // Her next change is backed up into her data folder, where bank-restore without BANK finds
      // it, and puts it back by its path alone.
      ASSERT_EQ(run(as + "build-bank").exitCode, 0);
      RunResult listed = run(as + "bank-restore");
      ASSERT_EQ(listed.exitCode, 0) << listed.err;
      const std::string backups = (ownBank.parent_path().parent_path() / "Backup/").string();
      const size_t at = listed.out.find(backups);
      ASSERT_NE(at, std::string::npos) << listed.out;
      // "when  path  what it was made before"
      const std::string backup = listed.out.substr(at, listed.out.find("  ", at) - at);
      EXPECT_NE(listed.out.find(backup + "  重建题库前"), std::string::npos) << listed.out;
      RunResult restored = run(as + "bank-restore " + shellQuote(backup));
      ASSERT_EQ(restored.exitCode, 0) << restored.err;
      EXPECT_NE(run(as + "bank-info").out.find(row), std::string::npos);
      // The plain copy `backup` writes beside her backups is put back by its path alone, as the
      // words of `backup` tell her.
      RunResult copied = run(as + "backup");
      ASSERT_EQ(copied.exitCode, 0) << copied.err;
      const std::string plain = backups + "newdata.db";
      EXPECT_NE(copied.out.find(plain), std::string::npos) << copied.out;
      EXPECT_NE(copied.out.find("bank-restore " + plain), std::string::npos) << copied.out;
      ASSERT_EQ(run(as + "build-bank").exitCode, 0);
      EXPECT_EQ(run(as + "bank-info").out.find(row), std::string::npos);
      RunResult fromPlain = run(as + "bank-restore " + shellQuote(plain));
      ASSERT_EQ(fromPlain.exitCode, 0) << fromPlain.out << fromPlain.err;
      EXPECT_NE(run(as + "bank-info").out.find(row), std::string::npos);
    } else {
      EXPECT_EQ(built.exitCode, 1) << built.out;
      EXPECT_NE(built.err.find(c.refusal), std::string::npos) << built.err;
      // Nothing is made for her anywhere; her home holds only what the case put there.
      EXPECT_TRUE(fs::is_empty(home));
      if (c.setup == Case::LockedFolder) {
        EXPECT_TRUE(fs::is_empty(xdg));
      }
      // Without her own bank, the commands read the program folder's.
      RunResult info = run(as + "bank-info");
      EXPECT_NE(info.out.find("题库：" + (program / "data/data.db").string() + "\n"),
                std::string::npos)
          << info.out << info.err;
    }
    // The program folder's bank is byte for byte as it was, and nothing was added there.
    EXPECT_EQ(readFile((program / "data/data.db").string()), programBank);
    EXPECT_EQ(inventory(program), c.folder == Case::Marked ? markedBefore : lockedBefore);
  }
  fs::permissions(locked, fs::perms(0755));
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms(0755));
}

}  // namespace

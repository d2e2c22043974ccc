#pragma once
// Where the question bank and its backups live for this user.
//
// A program folder is installed when the package put it there (it carries kInstalledMarker, so
// root is no exception) or when this user may not write it; any other folder is portable. A
// portable folder keeps everything in itself: the bank is its data/data.db, backups go to its
// Backup/, and nothing is read from the user's data folder. An installed folder is never written:
// a user's own bank is data/data.db in her data folder, used instead of the folder's when it
// exists; a change is made on it (the first change makes it from the folder's bank), and its
// backups go to the data folder's Backup/.
#include <string>

namespace platform {

// The file the package installs into the program folder to mark it installed; its first line
// names the folder it was installed as, so that a copy of the folder elsewhere is not installed.
inline constexpr char kInstalledMarker[] = "installed-by-package";

// The user's data folder: $XDG_DATA_HOME/morvia, or $HOME/.local/share/morvia when that variable
// is unset, empty or not an absolute path (HOME from the password database when it is unset).
// Empty when no home folder can be named.
std::string userDataFolder();

// Whether `programFolder` is an installed one (see above).
bool isInstalledFolder(const std::string& programFolder);

struct BankPlace {
  bool installed = false;
  std::string programBank;  // the program folder's data/data.db
  std::string userBank;  // installed: the user's data/data.db (empty when she has no data folder)
  std::string inUse;     // the bank the programs open
  std::string
      forChanges;       // the bank a change writes (installed: the user's, even before it exists)
  std::string backups;  // where a change backs the bank up
  // Installed, and no bank of her own can be named: why not, in words (no home folder; a data
  // folder inside the program folder, which is never written). Empty otherwise.
  std::string noUserBank;
  // The user's own bank is the one in use (installed, and her data/data.db exists).
  bool ownBank() const { return installed && !userBank.empty() && inUse == userBank; }
};
// Where the bank and its backups are for a program in `programFolder`.
BankPlace bankPlace(const std::string& programFolder);

}  // namespace platform

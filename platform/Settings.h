#pragma once
// The program's settings: an optional morvia.ini in the program folder may set the two pass
// phrases ([passphrases] bank=…, template=…) and how many backups to keep ([backups] keep=…);
// without it the program's own values apply. Never log or show the pass phrases.
//
// morvia.ini is read as every other file is: a regular file only, never waited for. Its text is
// UTF-8 and read as Qt's INI settings read it: `[section]` lines, `key=value` lines, lines that
// start with ';' or '#' are comments; blanks around a value are dropped; double quotes keep what
// they enclose (blanks, ';', '#', ','); an unquoted ';' ends the value; backslash escapes (\\ \"
// \t \n \x41 \101 …) stand for their character, an unknown one for nothing; the last of repeated
// keys counts. Qt read an unquoted ',' as a list separator and gave a list as the empty text; so
// does this, so that a bank keyed under such a file still opens.
#include <string>

namespace platform {

std::string bankPassPhrase();
std::string templatePassPhrase();

// How many backups the bank changes keep in their Backup folder: [backups] keep=N, a whole number
// from 1; without it, with 0 or with anything else, kBackupsKept.
inline constexpr int kBackupsKept = 30;
int backupsToKeep();

// Why morvia.ini is there yet cannot be read (it is a folder, a FIFO, a device, a dangling link, a
// file the user may not read, or too large for a settings file), in words for the user (UTF-8,
// naming the file); empty when it reads or when there is none. The pass phrases are then the
// program's own values, which may not be the ones the file holds: a program that needs them
// refuses with these words.
std::string settingsProblem();

}  // namespace platform

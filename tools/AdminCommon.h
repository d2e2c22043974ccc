#pragma once
// Shared pieces of morvia-admin's commands.
#include <string>
#include <vector>

namespace admin {

using Args = std::vector<std::string>;

// Prints "morvia-admin: REASON" on standard error and gives the failure status 1.
int fail(const std::string& reason);
bool wantsHelp(const Args& args);
// Takes "--name VALUE" out of args; false when the option is there without a value.
bool takeOption(Args& args, const std::string& name, std::string& value, bool& present);
// Takes a "--name" flag out of args; true when it was there.
bool takeFlag(Args& args, const std::string& name);

int buildBankCommand(Args args);
int backupCommand(Args args);
int bankImportCommand(Args args);
int bankExportCommand(Args args);
int bankInfoCommand(Args args);
int bankRestoreCommand(Args args);
int buildTemplateCommand(Args args);
int exportSheetCommand(Args args);
int writeIconCommand(Args args);
int practiceReportCommand(Args args);

}  // namespace admin

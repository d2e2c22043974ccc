/*
 * Reads a whole file through the platform helper. A write first fills a sibling ".partial" file
 * and then renames it over the target, and the temporary file is removed after any failure.
 */
#include "tools/AdminFiles.h"

#include <cstdio>
#include <fstream>

#include "platform/FileBytes.h"

namespace admin {

bool readWholeFile(const std::string& path, questionbank::Bytes& out) {
  return platform::readFileBytes(path, out);
}

bool writeFileAtomically(const std::string& path, const questionbank::Bytes& data) {
  const std::string temp = path + ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    out.flush();
    // Flushing before this check makes a failed write show in the stream state before anything is
    // renamed.
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  // The target is touched only here, after the data is fully written, so a failed rename leaves it
  // as it was.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace admin

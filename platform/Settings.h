#pragma once
// The program's two pass phrases. They are settings: an optional morvia.ini in the program folder
// may set them ([passphrases] bank=…, template=…); without it the program's own values apply.
// Never log or show them.
#include <string>

namespace platform {

std::string bankPassPhrase();
std::string templatePassPhrase();

}  // namespace platform

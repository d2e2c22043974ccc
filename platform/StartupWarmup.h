#pragma once
// Start-up work done on a helper thread, none of which changes or reorders a start-up step.
#include <thread>

namespace platform {

// Sets up OpenSSL with its configuration and fetches the algorithms that start-up uses: the key
// digest's MD5, the template's AES-128-ECB and the question bank's PBKDF2-HMAC-SHA1 and
// AES-256-CBC. Their first fetch builds OpenSSL's tables, which takes milliseconds. Safe on any
// thread.
void initCryptoAlgorithms();

// Runs initCryptoAlgorithms() on a helper thread while the user-interface thread builds the
// window, and waits for it when destroyed. OpenSSL is built to be set up from any thread, and
// SQLCipher and the program's own digest and cipher then find it ready. If no thread can be made,
// nothing happens: OpenSSL then sets itself up when first used.
class StartupWarmup {
 public:
  StartupWarmup();
  ~StartupWarmup();
  StartupWarmup(const StartupWarmup&) = delete;
  StartupWarmup& operator=(const StartupWarmup&) = delete;

 private:
  std::thread thread_;
};

}  // namespace platform

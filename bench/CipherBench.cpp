// Sealing and unsealing a template-sized workbook text, and key derivation.
#include <benchmark/benchmark.h>

#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"

namespace {

// Repeats the fixed text until it reaches at least n bytes and then cuts it to exactly n, so 16 <<
// 10 gives 16384 bytes.
questionbank::Bytes workbookText(size_t n) {
  std::string s;
  while (s.size() < n)
    s += "QkFTRTY0IHRleHQgb2YgYSB3b3JrYm9vayBzdHJlYW0gd2l0aCBwYWdlcyBhbmQgY2VsbHM=";
  s.resize(n);
  return questionbank::toBytes(s);
}

void BM_DeriveKey(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(questionbank::deriveKey("#BF5E1A62C9D370t4t7"));
}
BENCHMARK(BM_DeriveKey);

void BM_Unseal(benchmark::State& state) {
  const std::string key = questionbank::deriveKey("#BF5E1A62C9D370t4t7");
  // The text is sealed once, before the loop, so only the unsealing is timed.
  auto sealed = questionbank::encryptBytes(workbookText(static_cast<size_t>(state.range(0))), key);
  for (auto _ : state) benchmark::DoNotOptimize(questionbank::decryptBytes(sealed, key));
  // This reports throughput as plaintext bytes per second, counting n bytes for each iteration.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Runs once at 16 KiB and once at 1 MiB.
BENCHMARK(BM_Unseal)->Arg(16 << 10)->Arg(1 << 20);

void BM_Seal(benchmark::State& state) {
  const std::string key = questionbank::deriveKey("#BF5E1A62C9D370t4t7");
  auto text = workbookText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(questionbank::encryptBytes(text, key));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Seal)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();

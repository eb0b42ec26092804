// Counter-mode encryption of media bundles, and key-pair generation at login.

#include <benchmark/benchmark.h>

#include <vector>

#include "common/crypto/AESModule.h"
#include "common/crypto/RSAModule.h"

namespace {

constexpr size_t kBundleBytes = 1400;

void AesCtrBundle(benchmark::State& state) {
  const uint8_t key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const uint8_t iv[16] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7};
  AESModule aes;
  aes.Init(key, 16);
  aes.SetNonce(iv);
  std::vector<uint8_t> bundle(kBundleBytes, 0x42);
  uint32_t messageNumber = 0;
  for (auto _ : state) {
    messageNumber += 2;
    aes.CryptCTR(bundle.data(), messageNumber, bundle.size(), bundle.data());
    benchmark::DoNotOptimize(bundle.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundleBytes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AesCtrBundle);

void RsaKeyGeneration(benchmark::State& state) {
  for (auto _ : state) {
    RSAModule module;
    benchmark::DoNotOptimize(module.GenerateKeyPair(kRSAKeyBits));
  }
}
BENCHMARK(RsaKeyGeneration)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

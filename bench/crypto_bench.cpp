// Counter-mode encryption of media bundles, key-pair generation at login, and
// the RSA work that received datagrams ask for: a signature checked from the
// signer's key text (signed commands, certificates) and a session secret
// sealed and opened (the handshake's channel request and answer).

#include <benchmark/benchmark.h>

#include <vector>

#include "common/crypto/AESModule.h"
#include "common/crypto/RSAModule.h"
#include "common/crypto/SealedSecret.h"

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

// Two parties with fresh keys: the signer or sealer, and the recipient.
struct Parties {
  RSAModule sender;
  RSAModule recipient;
  std::string senderText;
  std::string recipientText;
  Parties() {
    sender.GenerateKeyPair(kRSAKeyBits);
    recipient.GenerateKeyPair(kRSAKeyBits);
    sender.GetPublicKey(senderText);
    recipient.GetPublicKey(recipientText);
  }
};

void RsaVerifySignatureFromKeyText(benchmark::State& state) {
  Parties parties;
  const std::string data(400, 'c');
  std::string signature;
  RSAModule::SignData(parties.sender, data, signature);
  for (auto _ : state) benchmark::DoNotOptimize(RSAModule::VerifyDataSignature(parties.senderText, data, signature));
}
BENCHMARK(RsaVerifySignatureFromKeyText)->Unit(benchmark::kMicrosecond);

void SealedSecretMake(benchmark::State& state) {
  Parties parties;
  uint8_t secret[kSealedSecretLength] = {};
  std::string sealed;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Generate_Sign_Encrypt_128_bit_secret(parties.sender, parties.recipientText, secret, sealed, true));
  }
}
BENCHMARK(SealedSecretMake)->Unit(benchmark::kMicrosecond);

void SealedSecretOpen(benchmark::State& state) {
  Parties parties;
  uint8_t secret[kSealedSecretLength] = {};
  std::string sealed;
  Generate_Sign_Encrypt_128_bit_secret(parties.sender, parties.recipientText, secret, sealed, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Decrypt_VerifySignature_Retreive_128_bit_secret(parties.recipient, parties.senderText, sealed, secret));
  }
}
BENCHMARK(SealedSecretOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

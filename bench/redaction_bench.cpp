// Redacting a bridge body of 1 MiB built to be slow: every element in it is a
// token element, or the token's name stands in it over and over without one.
// The redaction holds a bridge worker while it runs; it must stay well under
// 20 ms for such a body.

#include <benchmark/benchmark.h>

#include <string>

#include "common/xml/XmlElementRedaction.h"

namespace {

constexpr size_t kBodyBytes = 1 << 20;
const char* const kName = "clientLoginSessionToken";

std::string Repeated(const std::string& piece) {
  std::string body;
  while (body.size() + piece.size() <= kBodyBytes) body += piece;
  return body;
}

void RedactBody(benchmark::State& state, const std::string& body) {
  for (auto _ : state) benchmark::DoNotOptimize(BlankElementText(body, kName));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void TokenElements(benchmark::State& state) {
  RedactBody(state, "<Params>" + Repeated("<clientLoginSessionToken>t</clientLoginSessionToken>"));
}

void NamesWithoutElements(benchmark::State& state) { RedactBody(state, "<Params>" + Repeated(" clientLoginSessionToken")); }

void EmptyTokenElements(benchmark::State& state) {
  RedactBody(state, "<Params>" + Repeated("<clientLoginSessionToken a='/>'/>"));
}

BENCHMARK(TokenElements)->Unit(benchmark::kMillisecond);
BENCHMARK(NamesWithoutElements)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyTokenElements)->Unit(benchmark::kMillisecond);

}  // namespace

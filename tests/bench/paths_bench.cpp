// The path resolver on a large folder: every file resolved once, each in
// another case than its own (so the folder's index answers). The time per
// file must stay flat as the folder grows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "support/test_support.h"

namespace {

void BM_ResolveEveryFileOfAFolder(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  vtest::TempDir tmp;
  const std::filesystem::path dir = tmp.MakeDir("Folder");
  std::vector<ZString> wanted;
  for (int i = 0; i < files; ++i) {
    const std::string name = "Model_" + std::to_string(i) + ".ZMM";
    std::FILE* f = std::fopen((dir / name).c_str(), "w");
    if (f) std::fclose(f);
    wanted.push_back(plat::Utf8ToUtf16(dir.string()) + u"\\" + plat::ToLower(plat::Utf8ToUtf16(name)));
  }
  for (auto _ : state) {
    plat::ClearPathCache();
    for (const ZString& w : wanted) benchmark::DoNotOptimize(plat::ResolvePath(w));
  }
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_ResolveEveryFileOfAFolder)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

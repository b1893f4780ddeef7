// The registry reader on files far larger than a real one: one hex value continued
// over many lines, and one key with many values. Parsing should grow in proportion
// to the file (compare the times at the two sizes). The last benchmark is the
// look-up through the shared, once-per-change parse of a file on disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kv/Registry.h"

namespace kv {
namespace {

std::string ContinuedHexFile(int lines) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\K]\r\n\"Blob\"=hex:00,\\\r\n";
    for (int i = 0; i < lines; ++i) text += "  01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n";
    text += "  ff\r\n";
    return text;
}

std::string ManyValuesFile(int values) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\K]\r\n";
    for (int i = 0; i < values; ++i) text += "\"Value" + std::to_string(i) + "\"=\"text " + std::to_string(i) + "\"\r\n";
    return text;
}

void Parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        RegistryFile reg;
        if (!RegistryFile::LoadFromText(text, reg)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(reg);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_ContinuedHexValue(benchmark::State& state) { Parse(state, ContinuedHexFile(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ContinuedHexValue)->Arg(32'000)->Arg(320'000)->Unit(benchmark::kMillisecond);

void BM_ValuesOfOneKey(benchmark::State& state) { Parse(state, ManyValuesFile(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ValuesOfOneKey)->Arg(14'000)->Arg(140'000)->Unit(benchmark::kMillisecond);

// A look-up as the forms make it: through the shared parse of an unchanged file.
void BM_SharedLookUp(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "kv-registry-bench.reg").string();
    std::ofstream(path, std::ios::binary) << ManyValuesFile(static_cast<int>(state.range(0)));
    // A file just written is read again on every look-up until its times settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto _ : state) {
        const auto reg = RegistryFile::Shared(path);
        if (!reg) state.SkipWithError("not read");
        benchmark::DoNotOptimize(reg->ReadString("HKLM\\K", "Value7"));
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SharedLookUp)->Arg(1'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();

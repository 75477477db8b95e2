// Reading one CSV data set file, as the command's verbs read it (file to typed columns). The file
// is named by TM_CSV_BENCH_FILE (bench/csv_read_peers.sh writes one of 10^6 rows by 11 columns);
// without it a file of 10^5 rows by 11 columns is written to the temporary folder. One read per
// iteration, so that `--benchmark_min_time` and the process's peak memory describe single reads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/data/data_set.h"

namespace {

// y (0 or 1) and x1..x10 (normal draws in 17 significant digits): the shape of a probit's data.
std::filesystem::path defaultFile() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "tidemark_csv_bench_1e5.csv";
  if (std::filesystem::exists(file)) return file;
  std::ofstream out(file);
  std::mt19937_64 random(67);
  std::normal_distribution<double> normal;
  out << "y,x1,x2,x3,x4,x5,x6,x7,x8,x9,x10\n";
  out.precision(17);
  for (int64_t r = 0; r < 100000; ++r) {
    out << (random() & 1);
    for (int c = 0; c < 10; ++c) out << ',' << normal(random);
    out << '\n';
  }
  return file;
}

void BM_ReadCsvFile(benchmark::State& state) {
  const char* named = std::getenv("TM_CSV_BENCH_FILE");
  const std::filesystem::path file =
      named != nullptr ? std::filesystem::path(named) : defaultFile();
  int64_t rows = 0;
  for (auto _ : state) {
    host::DataSet data;
    const host::DataSetResult result = host::readDataSetFile(file, data);
    if (!result.ok) {
      state.SkipWithError(result.message.c_str());
      break;
    }
    rows = data.rowCount;
    benchmark::DoNotOptimize(data.columns.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_ReadCsvFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Opening pictures: JPEGs of 1, 12 and 48 megapixels and a 12-megapixel BMP, made once
// into a scratch folder at start. Beside each JPEG runs the baseline, libjpeg-turbo's own
// `djpeg -dct float` on the same file as a process writing to /dev/null. The PeakMemory
// cases open one picture in a fresh child process (this program again, with --open-once)
// and report its peak resident size (VmHWM, which unlike the rusage figure does not carry
// over the parent's size through the spawn) against the budget of 4 bytes a pixel plus 64 MB.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "PictureLoading.h"

extern char** environ;

namespace {

struct Fixture {
  std::string name;
  std::string path;
  int width, height;
  bool jpeg;
};

// Smooth gradients with a little noise, about what a photograph costs the decoder.
std::uint8_t Sample(int x, int y, int c, int width, int height) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0xC2B2AE3Du;
  h ^= h >> 13;
  const int noise = static_cast<int>((h >> (8 * c)) & 15) - 8;
  const int base = c == 0 ? 255 * x / width : c == 1 ? 255 * y / height : 255 * (x + y) / (width + height);
  const int v = base + noise;
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void WriteJpeg(const std::string& path, int width, int height) {
  FILE* out = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(width * 3);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = Sample(x, y, c, width, height);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(out);
}

void WriteBmp(const std::string& path, int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> header(54, 0);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  header[0] = 'B', header[1] = 'M';
  put32(2, 54 + stride * height);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  header[26] = 1;
  header[28] = 24;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  std::vector<char> row(stride, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<char>(Sample(x, y, 2 - c, width, height));
    out.write(row.data(), stride);
  }
}

// Runs argv to its end; the child's resource use in usage.
void Run(const std::vector<std::string>& args, rusage* usage) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  wait4(pid, &status, 0, usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
}

std::string self;
std::string folder;

void Open(benchmark::State& state, const Fixture& f) {
  for (auto _ : state) {
    Picture picture = ReadPictureFile(f.path);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(f.width) * f.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void Djpeg(benchmark::State& state, const Fixture& f) {
  rusage usage{};
  for (auto _ : state) Run({"/usr/bin/djpeg", "-dct", "float", "-outfile", "/dev/null", f.path}, &usage);
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(f.width) * f.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The peak resident size in kB of a child that opens path (nothing when path is empty).
double ChildPeakKb(const std::string& path) {
  const std::string report = folder + "/peak.txt";
  rusage usage{};
  Run({self, "--open-once", report, path}, &usage);
  double kb = 0;
  std::ifstream(report) >> kb;
  return kb;
}

void PeakMemory(benchmark::State& state, const Fixture& f) {
  double idle = 0, peak = 0;
  for (auto _ : state) {
    idle = ChildPeakKb("") / 1024;
    peak = ChildPeakKb(f.path) / 1024;
  }
  const double pixels = static_cast<double>(f.width) * f.height;
  const double budget = (4 * pixels) / (1024.0 * 1024.0) + 64;
  state.counters["peak_MB"] = peak;
  state.counters["idle_MB"] = idle;
  state.counters["budget_MB"] = budget;
  state.counters["peak/budget"] = peak / budget;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--open-once") == 0) {
    if (argv[3][0] != 0) benchmark::DoNotOptimize(ReadPictureFile(argv[3]).pixels.data());
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) std::ofstream(argv[2]) << std::stod(line.substr(6));
    return 0;
  }
  self = std::filesystem::canonical("/proc/self/exe").string();

  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
  folder = mkdtemp(pattern.data());
  std::vector<Fixture> fixtures = {
      {"Jpeg1MP", folder + "/1mp.jpg", 1152, 868, true},
      {"Jpeg12MP", folder + "/12mp.jpg", 4000, 3000, true},
      {"Jpeg48MP", folder + "/48mp.jpg", 8000, 6000, true},
      {"Bmp12MP", folder + "/12mp.bmp", 4000, 3000, false},
  };
  for (const Fixture& f : fixtures) {
    if (f.jpeg)
      WriteJpeg(f.path, f.width, f.height);
    else
      WriteBmp(f.path, f.width, f.height);
    std::fprintf(stderr, "%s: %ju bytes\n", f.name.c_str(),
                 static_cast<std::uintmax_t>(std::filesystem::file_size(f.path)));
  }

  for (const Fixture& f : fixtures) {
    benchmark::RegisterBenchmark(("Open/" + f.name).c_str(), Open, f)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (f.jpeg) {
      benchmark::RegisterBenchmark(("DjpegFloat/" + f.name).c_str(), Djpeg, f)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (const Fixture& f : fixtures)
    benchmark::RegisterBenchmark(("PeakMemory/" + f.name).c_str(), PeakMemory, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}

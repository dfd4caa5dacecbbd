// Opening pictures: JPEGs of 1, 12 and 48 megapixels (and progressive ones of 12, 30 and
// 48 in 4:2:0 and of 48 in 4:4:4), BMPs of 12 and 48 and a PNG of 12, made once into a
// scratch folder at start. Beside each JPEG runs the baseline, libjpeg-turbo's own
// `djpeg -dct float` on the same file as a process writing to /dev/null; beside each BMP and PNG, a bare streaming decode into a
// 32-bit picture of the same memory (SizePicture): for BMP, read() of 1 MB blocks and the
// 24-to-32-bit loop; for PNG, libpng row by row from stdio with the same transforms. The PeakMemory
// cases open one picture in a fresh child process (this program again, with --open-once)
// and report its peak resident size (VmHWM, which unlike the rusage figure does not carry
// over the parent's size through the spawn) against the budget of 4 bytes a pixel plus 64 MB;
// PeakMemoryInFit the same for the reduced decode that Fit makes.
// FitFirst and FitAfterOpen frame a JPEG as the window does, through the conversion: Fit
// chosen before opening, against Fit chosen after opening in Actual size (the open itself
// not timed), each with the picture drawn, captured and quantized.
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
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>

#include "Conversion.h"
#include "Decoders.h"
#include "Framing.h"
#include "PictureLoading.h"
#include "PictureMemory.h"
#include "PngWriter.h"

extern char** environ;

namespace {

enum class Kind { Jpeg, ProgressiveJpeg, ProgressiveJpeg444, Bmp, Png };

struct Fixture {
  std::string name;
  std::string path;
  int width, height;
  Kind kind;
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

void WriteJpeg(const std::string& path, int width, int height, bool progressive, bool fullChroma) {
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
  if (progressive) jpeg_simple_progression(&info);
  if (fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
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

void WritePng(const std::string& path, int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.Row(y)[x] = 0xFF000000u | Sample(x, y, 0, width, height) << 16 | Sample(x, y, 1, width, height) << 8 |
                          Sample(x, y, 2, width, height);
  const std::vector<std::uint8_t> file = EncodePicturePng(picture);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
}

// The baseline for BMP: a 24-bit bottom-up file with a 54-byte header, read in 1 MB blocks
// of whole rows and turned into 0xFFRRGGBB words.
void BareBmp(const Fixture& f, Picture& picture) {
  SizePicture(picture, f.width, f.height, f.path);
  const int fd = ::open(f.path.c_str(), O_RDONLY);
  const std::size_t stride = (static_cast<std::size_t>(f.width) * 3 + 3) / 4 * 4;
  const int blockRows = static_cast<int>((std::size_t{1} << 20) / stride);
  std::vector<std::uint8_t> block(blockRows * stride);
  std::uint8_t header[54];
  if (::read(fd, header, sizeof header) != sizeof header) std::exit(1);
  for (int r = 0; r < f.height; r += blockRows) {
    const int rows = std::min(blockRows, f.height - r);
    std::size_t done = 0;
    while (done < rows * stride) {
      const ssize_t n = ::read(fd, block.data() + done, rows * stride - done);
      if (n <= 0) std::exit(1);
      done += static_cast<std::size_t>(n);
    }
    for (int i = 0; i < rows; ++i) {
      const std::uint8_t* from = block.data() + i * stride;
      std::uint32_t* to = picture.Row(f.height - 1 - (r + i));
      for (int x = 0; x < f.width; ++x)
        to[x] = 0xFF000000u | from[3 * x + 2] << 16 | from[3 * x + 1] << 8 | from[3 * x];
    }
  }
  ::close(fd);
}

// The baseline for PNG: libpng row by row, straight into the picture's words.
void BarePng(const Fixture& f, Picture& picture) {
  FILE* in = std::fopen(f.path.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::exit(1);
  png_init_io(png, in);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  SizePicture(picture, f.width, f.height, f.path);
  for (int y = 0; y < f.height; ++y) png_read_row(png, reinterpret_cast<png_bytep>(picture.Row(y)), nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(in);
}

void Bare(benchmark::State& state, const Fixture& f) {
  for (auto _ : state) {
    Picture picture;
    if (f.kind == Kind::Bmp)
      BareBmp(f, picture);
    else
      BarePng(f, picture);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(f.width) * f.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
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

// "Fit": a JPEG decoded no larger than twice what covers the view, then box-filtered
// into it; a BMP (which cannot be decoded smaller) box-filtered from its full size.
void Fit(benchmark::State& state, const Fixture& f) {
  for (auto _ : state) {
    DecodeScale scale{320, 200};
    const Picture decoded = ReadPictureFile(f.path, &scale);
    const Picture framed = FitPicture(decoded);
    benchmark::DoNotOptimize(framed.pixels.data());
    state.counters["reducedBy"] = scale.reducedBy;
  }
}

void FitFirst(benchmark::State& state, const Fixture& f) {
  FrontEnd front;
  for (auto _ : state) {
    state.PauseTiming();
    auto conversion = std::make_unique<Conversion>(front, Guards::Refuse);
    conversion->ChooseFrame(FrameMode::Fit);
    state.ResumeTiming();
    conversion->OpenImage(f.path);
    state.PauseTiming();
    conversion.reset();
    state.ResumeTiming();
  }
}

void FitAfterOpen(benchmark::State& state, const Fixture& f) {
  FrontEnd front;
  for (auto _ : state) {
    state.PauseTiming();
    auto conversion = std::make_unique<Conversion>(front, Guards::Refuse);
    conversion->OpenImage(f.path);
    state.ResumeTiming();
    conversion->ChooseFrame(FrameMode::Fit);
    state.PauseTiming();
    conversion.reset();
    state.ResumeTiming();
  }
}

void Djpeg(benchmark::State& state, const Fixture& f) {
  rusage usage{};
  for (auto _ : state) Run({"/usr/bin/djpeg", "-dct", "float", "-outfile", "/dev/null", f.path}, &usage);
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(f.width) * f.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The peak resident size in kB of a child that opens path (nothing when path is empty),
// at full size or, with fit, as Fit decodes it.
double ChildPeakKb(const std::string& path, bool fit = false) {
  const std::string report = folder + "/peak.txt";
  rusage usage{};
  Run({self, fit ? "--fit-once" : "--open-once", report, path}, &usage);
  double kb = 0;
  std::ifstream(report) >> kb;
  return kb;
}

void PeakMemory(benchmark::State& state, const Fixture& f, bool fit) {
  double idle = 0, peak = 0;
  for (auto _ : state) {
    idle = ChildPeakKb("") / 1024;
    peak = ChildPeakKb(f.path, fit) / 1024;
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
  const bool fitOnce = argc == 4 && std::strcmp(argv[1], "--fit-once") == 0;
  if (fitOnce || (argc == 4 && std::strcmp(argv[1], "--open-once") == 0)) {
    DecodeScale scale{fitOnce ? 320 : 0, fitOnce ? 200 : 0};
    if (argv[3][0] != 0) {
      try {
        benchmark::DoNotOptimize(ReadPictureFile(argv[3], &scale).pixels.data());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());  // the peak of a refusal is reported all the same
      }
    }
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
      {"Jpeg1MP", folder + "/1mp.jpg", 1152, 868, Kind::Jpeg},
      {"Jpeg12MP", folder + "/12mp.jpg", 4000, 3000, Kind::Jpeg},
      {"Jpeg48MP", folder + "/48mp.jpg", 8000, 6000, Kind::Jpeg},
      {"ProgressiveJpeg12MP", folder + "/12mp-progressive.jpg", 4000, 3000, Kind::ProgressiveJpeg},
      {"ProgressiveJpeg30MP", folder + "/30mp-progressive.jpg", 6708, 4472, Kind::ProgressiveJpeg},
      {"ProgressiveJpeg48MP", folder + "/48mp-progressive.jpg", 8000, 6000, Kind::ProgressiveJpeg},
      {"ProgressiveJpeg444_48MP", folder + "/48mp-progressive-444.jpg", 8000, 6000, Kind::ProgressiveJpeg444},
      {"Bmp12MP", folder + "/12mp.bmp", 4000, 3000, Kind::Bmp},
      {"Bmp48MP", folder + "/48mp.bmp", 8000, 6000, Kind::Bmp},
      {"Png12MP", folder + "/12mp.png", 4000, 3000, Kind::Png},
  };
  for (const Fixture& f : fixtures) {
    if (f.kind == Kind::Bmp)
      WriteBmp(f.path, f.width, f.height);
    else if (f.kind == Kind::Png)
      WritePng(f.path, f.width, f.height);
    else
      WriteJpeg(f.path, f.width, f.height, f.kind != Kind::Jpeg, f.kind == Kind::ProgressiveJpeg444);
    std::fprintf(stderr, "%s: %ju bytes\n", f.name.c_str(),
                 static_cast<std::uintmax_t>(std::filesystem::file_size(f.path)));
  }

  for (const Fixture& f : fixtures) {
    benchmark::RegisterBenchmark(("Open/" + f.name).c_str(), Open, f)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (f.kind != Kind::Png)
      benchmark::RegisterBenchmark(("Fit/" + f.name).c_str(), Fit, f)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (f.kind == Kind::Jpeg || f.kind == Kind::ProgressiveJpeg || f.kind == Kind::ProgressiveJpeg444) {
      benchmark::RegisterBenchmark(("FitFirst/" + f.name).c_str(), FitFirst, f)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("FitAfterOpen/" + f.name).c_str(), FitAfterOpen, f)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    if (f.kind == Kind::Bmp || f.kind == Kind::Png) {
      benchmark::RegisterBenchmark(("BareDecode/" + f.name).c_str(), Bare, f)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    } else {
      benchmark::RegisterBenchmark(("DjpegFloat/" + f.name).c_str(), Djpeg, f)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (const Fixture& f : fixtures) {
    benchmark::RegisterBenchmark(("PeakMemory/" + f.name).c_str(), PeakMemory, f, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    if (f.kind == Kind::Jpeg || f.kind == Kind::ProgressiveJpeg || f.kind == Kind::ProgressiveJpeg444)
      benchmark::RegisterBenchmark(("PeakMemoryInFit/" + f.name).c_str(), PeakMemory, f, true)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}

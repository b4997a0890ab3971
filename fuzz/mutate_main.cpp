// A mutation loop of its own around a fuzz target's LLVMFuzzerTestOneInput,
// for compilers without libFuzzer (GCC) and for runs that must replay exactly:
// the same SEED gives the same inputs. Seeds are files, or directories of them
// (fuzz/seeds.py writes one per target); mutations splice in fragments from a
// libFuzzer dictionary, random bytes, other seeds, and delete or duplicate
// spans. Build it with sanitizers so that a fault stops the run.
//   NAME SECONDS SEED DICT SEEDS...
// Inputs slower than a second are printed, so that a hang can be reproduced.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One dictionary entry: `"text"` or `name="text"`, with \\, \" and \xNN
// escapes. Comments and blank lines are no entry.
std::optional<std::string> dictEntry(const std::string& line) {
  size_t open = line.find('"');
  size_t close = line.rfind('"');
  if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) return {};
  std::string out;
  for (size_t i = open + 1; i < close; ++i) {
    if (line[i] != '\\' || i + 1 >= close) {
      out += line[i];
    } else if (line[i + 1] == 'x' && i + 3 < close && hexDigit(line[i + 2]) >= 0 &&
               hexDigit(line[i + 3]) >= 0) {
      out += char(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3]));
      i += 3;
    } else {
      out += line[++i];
    }
  }
  return out;
}

std::vector<std::string> readDictionary(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> entries;
  for (std::string line; std::getline(in, line);)
    if (auto e = dictEntry(line)) entries.push_back(std::move(*e));
  return entries;
}

void addSeeds(const fs::path& p, std::vector<std::string>& seeds) {
  if (!fs::is_directory(p)) {
    seeds.push_back(readFile(p));
    return;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(p))
    if (e.is_regular_file()) files.push_back(e.path());
  std::ranges::sort(files);  // the same order on every run, for replay
  for (const auto& f : files) seeds.push_back(readFile(f));
}

int run(const std::string& s) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s SECONDS SEED DICT SEEDS...\n", argv[0]);
    return 2;
  }
  double seconds = std::stod(argv[1]);
  std::mt19937_64 rng(std::stoull(argv[2]));
  std::vector<std::string> fragments = readDictionary(argv[3]);
  if (fragments.empty()) fragments.push_back(" ");
  std::vector<std::string> seeds;
  for (int i = 4; i < argc; ++i) addSeeds(argv[i], seeds);
  if (seeds.empty()) seeds.push_back("");
  for (const std::string& s : seeds) run(s);

  auto pick = [&](size_t n) { return size_t(rng() % (n ? n : 1)); };
  auto start = std::chrono::steady_clock::now();
  uint64_t runs = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
         seconds) {
    std::string s = seeds[pick(seeds.size())];
    int steps = 1 + int(pick(6));
    for (int k = 0; k < steps; ++k) {
      size_t at = pick(s.size() + 1);
      switch (pick(5)) {
        case 0:
          s.insert(at, fragments[pick(fragments.size())]);
          break;
        case 1:
          s.insert(at, 1, char(rng()));
          break;
        case 2:
          s.erase(at, pick(8));
          break;
        case 3:
          s.insert(at, s.substr(at, pick(32)));
          break;
        case 4:
          s.insert(at, seeds[pick(seeds.size())]);
          break;
      }
    }
    if (s.size() > 8192) s.resize(8192);
    auto t0 = std::chrono::steady_clock::now();
    run(s);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (took > 1.0) std::printf("slow input (%.1fs): %s\n", took, s.c_str());
    ++runs;
    if (pick(20) == 0) seeds.push_back(s);  // keep some mutants as new seeds
  }
  std::printf("%llu runs, none crashed\n", (unsigned long long)runs);
  return 0;
}

// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ruv_peers: decode cost of ruv and its peer codecs on one speech clip,
// measured side by side in one run.
//
// Every decoder first encodes the clip (ruv takes a stream file or random
// speech-like frames) and keeps its packets in memory. Then the decoders take
// turns, one full pass over the clip each per round, for many rounds, so that
// noise on the machine falls on all of them alike. Under valgrind's callgrind
// tool the program collects only inside the decoder set-up and the decode
// pass, and dumps each separately, so that instruction counts exclude the
// encoders and the program itself.
#include <sched.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench_streams.h"
#include "clip.h"
#include "codec.h"
#include "fixed/vector_path.h"

#ifndef RUV_BENCH_BUILD
// Fallback for builds that don't define the macro. A definition has to be a string literal,
// because WriteJson hands it to JsonString as text.
#define RUV_BENCH_BUILD "unknown"
#endif
#ifndef RUV_BENCH_LIBRARY_OPTIONS
#define RUV_BENCH_LIBRARY_OPTIONS "unknown"
#endif

namespace ruv::peers {
namespace {

// A raw string, so the backslash in the valgrind example prints as it stands. The text must not
// contain a closing parenthesis directly followed by a double quote, which would end the literal
// early.
constexpr const char* kUsage = R"(usage: ruv_peers [options] CLIP
       ruv_peers --smoke
       ruv_peers --list

Decodes CLIP (8000 Hz, 16-bit mono; WAV, or headerless little-endian samples)
with ruv and with GSM 06.10, codec2, speex and opus, round-robin, and prints
the nanoseconds per 30 ms of audio, the speed as a multiple of real time and
the bit rate of each.

options:
  --passes N         decode passes per decoder (rounds), default 20
  --only A,B,...     only these decoders (names as --list prints them)
  --json FILE        also write the figures as JSON to FILE ('-': stdout, and
                     the table to stderr)
  --ruv-stream FILE  a ruv stream of CLIP for the decoders of its coding mode,
                     which its header tag names (or the one mode that parses
                     it); M=FILE gives the mode M (0-2) outright. Without it ruv decodes the
                     clip as ruv's encoder codes it (random frames in a
                     build without the encoder).
  --ruv-random       ruv decodes random speech-like frames, as many as the
                     clip lasts, even where the build has ruv's encoder
  --write-ruv-streams DIR
                     save the ruv stream of each coding mode used as
                     DIR/ruv-m<mode>.ruv (for --ruv-stream in later runs)
  --seed N           seed of the random ruv frames, default 1
  --cpu N            pin the run to CPU N (default: the CPU it starts on), so
                     that every pass of every decoder runs on the same core
  --smoke            a 2-second synthetic clip, 2 passes; checks that every
                     decoder produces the clip's length and the same PCM each
                     pass (exit status 3 otherwise)
  --list             print the decoder names and exit
  -h, --help         this text

Instruction counts: run one decoder for one pass under callgrind,
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=cg.out \
    ruv_peers --only ruv-m1-8k --passes 1 CLIP
and read the "totals:" line of the dump whose "desc:" says "decode ruv-m1-8k"
(the "open" dump holds the decoder's set-up).

exit status: 0 success, 1 bad arguments, 2 unreadable input, 3 smoke check failed,
4 a codec failed
)";

// Filled by ParseOptions and only read afterwards. An empty `clip` means none was given, an empty
// `only` selects every decoder, and an empty `json` writes no JSON.
struct Options {
  std::string clip;
  uint32_t passes = 20;
  std::vector<std::string> only;
  std::string json;
  RuvStreamSources ruv;
  bool smoke = false;
  bool list = false;
  int cpu = -1;  // -1: the CPU the program starts on
};

// Bad arguments. main turns this type into exit status 1 and adds a pointer to --help, so throw it
// only for mistakes in the command line.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits at commas and drops empty pieces: "a,,b," gives {"a", "b"}. A value of commas alone gives
// an empty list, which Run treats as no filter.
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// A whole number from 0 to `max`, digits only. from_chars takes no sign and
// reports overflow, where strtoull would read "-1" as 2^64 - 1 and a
// narrowing cast would then wrap, so a typo in --passes could ask for four
// billion passes.
uint64_t ParseNumber(const std::string& flag, const std::string& text, uint64_t max) {
  uint64_t value = 0;
  const char* last = text.data() + text.size();
  // from_chars stops at the first character that is not a digit, so success alone is not enough.
  // For "12x" it reads 12 and leaves `end` at the 'x', which differs from `last` and is refused.
  // Empty text comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (error != std::errc{} || end != last || value > max) {
    throw UsageError(flag + " needs a whole number from 0 to " + std::to_string(max) + ", not '" + text + "'");
  }
  return value;
}

// Records a stream file under its coding mode, which is the index into options.ruv.file. A second
// file for the same mode replaces the first.
void AddRuvStream(Options& options, const std::string& arg) {
  std::string file = arg;
  int mode = -1;
  // The M=FILE form needs at least one character after the '=', so "1=" is taken as a plain file
  // name. "1=a.ruv" gives mode 1 and file "a.ruv", and the file is not opened here.
  if (arg.size() > 2 && arg[1] == '=' && arg[0] >= '0' && arg[0] <= '2') {
    mode = arg[0] - '0';
    file = arg.substr(2);
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError(file + ": cannot open the stream file");
    // istreambuf_iterator copies raw bytes, where istream_iterator would skip bytes that look like
    // white space.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    mode = bench::StreamCodingMode(bytes);
    if (mode < 0) {
      throw UsageError(file + ": neither the header nor the blocks settle the coding mode; pass --ruv-stream M=" +
                       file);
    }
  }
  options.ruv.file[mode] = file;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and moves the loop's `i` past it, so it must
    // be called once per option. The value is taken as it comes, even with a leading '-', which is
    // how "--json -" gets through.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--passes") {
      options.passes = static_cast<uint32_t>(ParseNumber(arg, value(), UINT32_MAX));
      // The figures need at least one pass: Min and Median read elements that an empty vector does
      // not have.
      if (options.passes == 0) throw UsageError("--passes must be at least 1");
    } else if (arg == "--only") {
      options.only = SplitCommas(value());
    } else if (arg == "--json") {
      options.json = value();
    } else if (arg == "--ruv-stream") {
      AddRuvStream(options, value());
    } else if (arg == "--ruv-random") {
      options.ruv.random = true;
    } else if (arg == "--write-ruv-streams") {
      options.ruv.writeDir = value();
    } else if (arg == "--seed") {
      options.ruv.seed = ParseNumber(arg, value(), UINT64_MAX);
    } else if (arg == "--cpu") {
      // The limit keeps the number inside the cpu_set_t that PinToCpu fills, and makes the cast to
      // int lossless.
      options.cpu = static_cast<int>(ParseNumber(arg, value(), uint64_t{CPU_SETSIZE - 1}));
    } else if (arg == "--smoke") {
      options.smoke = true;
    } else if (arg == "--list") {
      // Listing is left to Run, because the names come from the codec objects themselves.
      options.list = true;
    } else if (!arg.empty() && arg[0] == '-') {
      throw UsageError("unknown option " + arg);
    } else if (options.clip.empty()) {
      options.clip = arg;
    } else {
      throw UsageError("more than one clip given");
    }
  }
  if (options.smoke) {
    if (!options.clip.empty()) throw UsageError("--smoke makes its own clip; give no CLIP");
    // This is a cap, not a fixed count: the default 20 becomes 2, but --passes 1 stays 1 and then
    // has no second pass to compare with.
    options.passes = std::min<uint32_t>(options.passes, 2);
  } else if (options.clip.empty() && !options.list) {
    throw UsageError("no clip given");
  }
  return options;
}

// 64-bit FNV-1a: xor the byte in, then multiply, with the product wrapping modulo 2^64. The result
// depends on byte order as well as content, which suits a check for equal PCM but is no
// cryptographic hash.
uint64_t Fnv1a(std::span<const uint8_t> bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

// The results of one decoder, with one entry in each time vector per pass. `codec` does not own
// its object; the list in Run does, and has to outlive these figures.
struct Figures {
  Codec* codec;
  std::vector<double> decodeNs;
  std::vector<double> openNs;
  uint64_t checksum = 0;
  // Goes false once a later pass differs from the first and stays false. A codec whose
  // RepeatsOutput() is false is exempt from the comparison.
  bool checksumStable = true;
  size_t outputBytes = 0;
};

// Needs a non-empty vector, since it dereferences the iterator found. The minimum is the pass
// least disturbed by other work on the machine.
double Min(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
// Takes a copy because it sorts, which leaves the caller's passes in the order they ran. An even
// count averages the middle two: {5, 1, 9, 3} sorts to 1, 3, 5, 9 and gives 4. The vector must not
// be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// steady_clock does not jump when the system time is set, so differences are true durations. A
// double holds whole nanoseconds exactly up to 2^53, about 104 days since the clock's epoch.
double NowNs() {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// One pass of one decoder: a fresh decoder, every packet, then release.
void RunPass(Figures& f, bool first) {
  Codec& c = *f.codec;
  const bool counting = RUNNING_ON_VALGRIND != 0;
  // Dump labels live in locals: the client request reads them after the
  // statement that names them.
  const std::string openLabel = "open " + c.Name();
  const std::string decodeLabel = "decode " + c.Name();
  const double t0 = NowNs();
  // The toggle flips the collection state, so each one before a call needs its partner after it.
  // The scheme relies on --collect-atstart=no; with collection on from the start, the same toggles
  // would count everything except the decoder.
  if (counting) CALLGRIND_TOGGLE_COLLECT;
  c.Open();
  if (counting) {
    CALLGRIND_TOGGLE_COLLECT;
    // Dumping also resets the counters, so the decode dump that follows does not include the
    // set-up cost.
    CALLGRIND_DUMP_STATS_AT(openLabel.c_str());
  }
  const double t1 = NowNs();
  if (counting) CALLGRIND_TOGGLE_COLLECT;
  c.DecodeAll();
  if (counting) {
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(decodeLabel.c_str());
  }
  const double t2 = NowNs();
  // Close runs after t2 is taken, so releasing the decoder is in neither figure. It may throw, and
  // then this pass records no times.
  c.Close();
  f.openNs.push_back(t1 - t0);
  f.decodeNs.push_back(t2 - t1);
  // The output is read after Close, so a codec has to keep its PCM buffer valid beyond the life of
  // its decoder. Hashing here also keeps it out of the timed part.
  const uint64_t sum = Fnv1a(c.Output());
  // The first pass sets the reference that later passes are compared with. The output size is
  // taken from this pass alone.
  if (first) {
    f.checksum = sum;
    f.outputBytes = c.Output().size();
  } else if (sum != f.checksum && c.RepeatsOutput()) {
    f.checksumStable = false;
  }
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      // The cast matters where char is signed: bytes of 0x80 and above would be negative, compare
      // below 0x20 and be escaped. With it they are copied unchanged, which keeps UTF-8 file names
      // intact.
      out += ch;
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", ch);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string CompilerName() {
#if defined(__clang__)
  // Clang is tested first because it defines __GNUC__ as well and would otherwise be reported as
  // g++.
  return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
  return std::string("g++ ") + __VERSION__;
#else
  return "unknown";
#endif
}

struct Summary {
  double seconds;      // audio duration of the clip
  // Not rounded to whole frames: a 2 s clip gives 66.67, so the time per 30 ms is scaled to the
  // clip's true length.
  double frames30;     // 30 ms frames in it
  std::string clipName;
  int cpu = -1;        // the core the run is pinned to, -1 if pinning failed
};

// Pins the process to one core: the decoders' passes then share one core's
// caches and clock instead of migrating. Returns the core, or -1.
int PinToCpu(int requested) {
  const int cpu = requested >= 0 ? requested : sched_getcpu();
  // sched_getcpu returns -1 on failure. The upper bound keeps CPU_SET inside the fixed-size set.
  if (cpu < 0 || cpu >= CPU_SETSIZE) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  // Process id 0 means the calling thread. A refusal, for example for a CPU that is offline, is
  // reported as -1 and the run goes on unpinned.
  return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

void WriteJson(std::ostream& out, const Summary& s, const Options& o, const std::vector<Figures>& all) {
  char buf[64];
  // Six significant digits. The buffer is shared by the calls, so each returns its own string;
  // handing out `buf` would let later calls in one output chain overwrite earlier ones.
  auto num = [&](double v) {
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return std::string(buf);
  };
  out << "{\n  \"clip\": " << JsonString(s.clipName) << ",\n  \"clip_seconds\": " << num(s.seconds)
      << ",\n  \"passes\": " << o.passes << ",\n  \"cpu\": " << s.cpu
      << ",\n  \"vector_path\": " << JsonString(VectorPathName(ActiveVectorPath()))
      << ",\n  \"compiler\": " << JsonString(CompilerName())
      << ",\n  \"build\": " << JsonString(RUV_BENCH_BUILD)
      << ",\n  \"library_options\": " << JsonString(RUV_BENCH_LIBRARY_OPTIONS) << ",\n  \"decoders\": [\n";
  for (size_t i = 0; i < all.size(); ++i) {
    const Figures& f = all[i];
    const Codec& c = *f.codec;
    const double minNs = Min(f.decodeNs), medNs = Median(f.decodeNs);
    // The realtime figures divide the clip's duration by the decode time, so realtime_min, taken
    // from the shortest pass, is the larger of the two. A 2 s clip decoded in 1,000,000 ns runs at
    // 2000 times real time. The checksum is a hex string because many JSON readers hold numbers as
    // doubles, which can't carry 64 bits exactly, and std::dec puts the stream back for the
    // numbers of the next decoder.
    out << "    {\"name\": " << JsonString(c.Name()) << ", \"label\": " << JsonString(c.Label())
        << ", \"ruv\": " << (c.IsRuv() ? "true" : "false") << ", \"source\": " << JsonString(c.Source())
        << ", \"output_rate\": " << c.OutputRate() << ", \"coded_bytes\": " << c.CodedBytes()
        << ", \"bit_rate\": " << num(static_cast<double>(c.CodedBytes()) * 8.0 / s.seconds)
        << ", \"ns_per_30ms_min\": " << num(minNs / s.frames30)
        << ", \"ns_per_30ms_median\": " << num(medNs / s.frames30)
        << ", \"realtime_min\": " << num(s.seconds * 1e9 / minNs)
        << ", \"realtime_median\": " << num(s.seconds * 1e9 / medNs)
        << ", \"open_ns_min\": " << num(Min(f.openNs)) << ", \"open_ns_median\": " << num(Median(f.openNs))
        << ", \"output_bytes\": " << f.outputBytes << ", \"checksum\": \"" << std::hex << f.checksum << std::dec
        << "\", \"checksum_stable\": " << (f.checksumStable ? "true" : "false") << "}"
        << (i + 1 < all.size() ? ",\n" : "\n");
  }
  out << "  ]\n}\n";
}

void PrintTable(std::FILE* to, const Summary& s, const std::vector<Figures>& all) {
  // Sorting pointers leaves `all` in list order, which is the order the JSON uses.
  std::vector<const Figures*> order;
  for (const Figures& f : all) order.push_back(&f);
  std::sort(order.begin(), order.end(),
            [](const Figures* a, const Figures* b) { return Min(a->decodeNs) < Min(b->decodeNs); });
  // The list is sorted by shortest pass, so the first decoder that is not ruv is the fastest peer.
  // It stays 0 when --only leaves no peer, and the "vs peer" column then shows "-".
  double fastestPeer = 0;
  for (const Figures* f : order) {
    if (!f->codec->IsRuv()) {
      fastestPeer = Min(f->decodeNs);
      break;
    }
  }
  std::fprintf(to, "%s: %.3f s, %zu passes per decoder, %s, ruv's vector path %s\n", s.clipName.c_str(),
               s.seconds, all.empty() ? size_t{0} : all[0].decodeNs.size(),
               s.cpu >= 0 ? ("pinned to CPU " + std::to_string(s.cpu)).c_str() : "not pinned",
               VectorPathName(ActiveVectorPath()));
  std::fprintf(to, "%-16s %8s %12s %12s %10s %8s %11s\n", "decoder", "bit/s", "ns/30ms min", "ns/30ms med",
               "x realtime", "vs peer", "open ns");
  for (const Figures* f : order) {
    const double minNs = Min(f->decodeNs);
    char ratio[16] = "-";
    // Below 1.00 is faster than the best peer: 50 ns against 100 ns prints 0.50. The fastest peer
    // itself shows 1.00.
    if (fastestPeer > 0) std::snprintf(ratio, sizeof ratio, "%.2f", minNs / fastestPeer);
    std::fprintf(to, "%-16s %8.0f %12.0f %12.0f %10.0f %8s %11.0f%s\n", f->codec->Name().c_str(),
                 static_cast<double>(f->codec->CodedBytes()) * 8.0 / s.seconds, minNs / s.frames30,
                 Median(f->decodeNs) / s.frames30, s.seconds * 1e9 / minNs, ratio, Min(f->openNs),
                 f->checksumStable ? "" : "  (output differs between passes)");
  }
}

// Whether a decoder's output covers the clip: at least its length less one
// frame of the longest peer frame (40 ms), at most its length plus one.
bool OutputCoversClip(const Figures& f, double seconds) {
  const Codec& c = *f.codec;
  // Bytes to samples to seconds, with one channel assumed. In 30 ms frames a 2 s clip takes 67
  // frames, which is 16080 samples or 32160 bytes at 8000 Hz and 16 bits, so 2.01 s.
  const double produced = static_cast<double>(f.outputBytes) / c.BytesPerSample() / c.OutputRate();
  // 40 ms for the frame plus 0.5 ms of slack, so that rounding does not fail an output that is
  // exactly one frame off.
  return produced >= seconds - 0.0405 && produced <= seconds + 0.0405;
}

int Run(const Options& options) {
  // The codecs are only constructed here and encode nothing yet, so --list answers without a clip.
  CodecList codecs = MakePeerCodecs();
  for (auto& c : MakeRuvCodecs(options.ruv)) codecs.push_back(std::move(c));
  if (options.list) {
    for (const auto& c : codecs) std::printf("%-16s %s\n", c->Name().c_str(), c->Label().c_str());
    return 0;
  }
  if (!options.only.empty()) {
    for (const std::string& name : options.only) {
      // Unknown names are refused before anything is removed, so a misspelt name can't quietly
      // shrink the comparison.
      if (std::none_of(codecs.begin(), codecs.end(), [&](const auto& c) { return c->Name() == name; })) {
        throw UsageError("no decoder named " + name + " (see --list)");
      }
    }
    // Runs ahead of the Encode loop, so decoders left out cost no encoding. The rest keep their
    // list order, whatever the order of --only.
    std::erase_if(codecs, [&](const auto& c) {
      return std::find(options.only.begin(), options.only.end(), c->Name()) == options.only.end();
    });
  }

  Summary summary;
  std::vector<int16_t> clip;
  if (options.smoke) {
    clip = SyntheticClip(2.0);
    summary.clipName = "synthetic 2 s";
  } else {
    ClipResult loaded = LoadClip(options.clip);
    // The loader reports failure through `error`, so that is checked before the samples. An empty
    // clip is refused too, since its length divides the bit rate and the time per frame.
    if (!loaded.error.empty()) throw InputError(loaded.error);
    if (loaded.samples.empty()) throw InputError(options.clip + ": the clip holds no samples");
    clip = std::move(loaded.samples);
    summary.clipName = options.clip;
  }
  summary.seconds = static_cast<double>(clip.size()) / 8000.0;
  summary.cpu = PinToCpu(options.cpu);
  if (summary.cpu < 0) std::fprintf(stderr, "ruv_peers: could not pin to one CPU; times may be noisier\n");
  summary.frames30 = summary.seconds / 0.030;

  std::vector<Figures> figures;
  for (auto& c : codecs) {
    // Encoding is finished for all decoders before the first timed pass. Each entry points at a
    // codec owned by `codecs`, which must not lose elements from here on.
    c->Encode(clip);
    figures.push_back(Figures{c.get(), {}, {}});
  }
  // Round r starts with decoder r mod n, so no decoder always runs first.
  const size_t n = figures.size();
  for (uint32_t round = 0; round < options.passes; ++round) {
    // With three decoders, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Each decoder still gets
    // exactly one pass per round.
    for (size_t k = 0; k < n; ++k) RunPass(figures[(round + k) % n], round == 0);
  }

  // With the JSON on stdout the table goes to stderr, so that stdout parses.
  PrintTable(options.json == "-" ? stderr : stdout, summary, figures);
  if (!options.json.empty()) {
    if (options.json == "-") {
      WriteJson(std::cout, summary, options, figures);
    } else {
      std::ofstream out(options.json);
      WriteJson(out, summary, options, figures);
      if (!out) throw InputError(options.json + ": cannot write the JSON");
    }
  }
  // Pushes the table out before the messages below go to stderr, so that they follow it when both
  // share a terminal.
  std::fflush(stdout);
  bool ok = true;
  for (const Figures& f : figures) {
    // Output that differs between passes fails any run with status 3. The length check further
    // down applies only to --smoke.
    if (!f.checksumStable) {
      std::fprintf(stderr, "ruv_peers: %s decoded different PCM in different passes\n", f.codec->Name().c_str());
      ok = false;
    }
    if (options.smoke && !OutputCoversClip(f, summary.seconds)) {
      std::fprintf(stderr, "ruv_peers: %s produced %zu bytes, not the clip's %.3f s\n", f.codec->Name().c_str(),
                   f.outputBytes, summary.seconds);
      ok = false;
    }
  }
  return ok ? 0 : 3;
}

}  // namespace
}  // namespace ruv::peers

int main(int argc, char** argv) {
  using namespace ruv::peers;
  // The specific handlers stand before std::exception, which would otherwise catch UsageError as
  // well and return 4 for a bad argument.
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "ruv_peers: %s\n(ruv_peers --help shows the usage)\n", e.what());
    return 1;
  } catch (const InputError& e) {
    std::fprintf(stderr, "ruv_peers: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ruv_peers: %s\n", e.what());
    return 4;
  }
}

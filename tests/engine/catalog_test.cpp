/*
 * Tests engine discovery and selection. It covers decoding CPU features from scripted CPUID
 * answers, finding Stockfish builds and lc0 with its networks in a temporary host folder and its
 * engines/ subfolder, the fallback selectEngine applies when a build fails to start, and the
 * generated engines readme. FakeCpu feeds queryCpuFeatures through a CpuidSource made of three
 * callbacks. The HostFolder fixture gives each test its own folder, and its file() helper creates
 * the entries discovery looks for. Results are compared as whole EngineDescriptor values or
 * through their flavor, path, available and arguments members.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/engine_catalog.h"
#include "engine/engine_files.h"
#include "support/installed_engines.h"
#include "wire/engine_failure_codes.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// A processor described by its CPUID answers.
struct FakeCpu {
  // Highest CPUID leaf reported, answered in eax for leaf 0; a value below 7 must hide the leaf 7
  // answers even though the fake still gives them, as oldCpu shows.
  std::uint32_t maxLeaf = 7;
  // Each flag sets one bit in the register the decoder reads: osxsave and avxBit in leaf 1 ecx,
  // avx2 in leaf 7 sub-leaf 0 ebx, vnni in leaf 7 sub-leaf 1 eax.
  bool osxsave = true, avxBit = true, avx2 = false, vnni = false;
  // Returned by the XGETBV callback; the default lets AVX through, while noOsSupport's 3 makes the
  // decoder report no AVX flag at all.
  std::uint64_t xcr0 = 7;
  std::uint32_t processors = 8;
  // Counts XGETBV calls so a test can show the decoder skips the call when osxsave is clear.
  int xgetbvCalls = 0;

  // The three lambdas capture this, so member values set before the call shape the answers;
  // registers not set for a leaf keep the values CpuidRegisters starts with.
  CpuFeatures query() {
    CpuidSource source{
        [this](std::uint32_t leaf, std::uint32_t sub) {
          platform::CpuidRegisters r;
          if (leaf == 0) r.eax = maxLeaf;
          if (leaf == 1) r.ecx = (osxsave ? 1u << 27 : 0) | (avxBit ? 1u << 28 : 0);
          // The comma operator sets both eax and ebx under the one condition, so sub-leaf 0
          // answers eax = 1 next to the avx2 bit.
          if (leaf == 7 && sub == 0) r.eax = 1, r.ebx = avx2 ? 1u << 5 : 0;
          if (leaf == 7 && sub == 1) r.eax = vnni ? 1u << 4 : 0;
          return r;
        },
        [this] {
          ++xgetbvCalls;
          return xcr0;
        },
        [this] { return processors; }};
    return queryCpuFeatures(source);
  }
};

TEST(CpuFeatures, DecodesLeavesAndTheSavedRegisterState) {
  FakeCpu vnni{.avx2 = true, .vnni = true};
  CpuFeatures f = vnni.query();
  EXPECT_TRUE(f.avx && f.avx2 && f.avxVnni);
  EXPECT_EQ(cpuArchitectureLabel(f), "x86-64-avxvnni");

  FakeCpu avx2{.avx2 = true};
  EXPECT_EQ(cpuArchitectureLabel(avx2.query()), "x86-64-avx2");

  // Only the saved-state value differs from the vnni case, yet every AVX flag drops and the label
  // falls back to plain x86-64.
  FakeCpu noOsSupport{.avx2 = true, .vnni = true, .xcr0 = 3};
  CpuFeatures none = noOsSupport.query();
  EXPECT_FALSE(none.avx || none.avx2 || none.avxVnni) << "no AVX without the operating system's support";
  EXPECT_EQ(cpuArchitectureLabel(none), "x86-64");

  // With osxsave clear the decoder must not call XGETBV at all, so the counter stays 0.
  FakeCpu noOsxsave{.osxsave = false, .avx2 = true};
  EXPECT_FALSE(noOsxsave.query().avx);
  EXPECT_EQ(noOsxsave.xgetbvCalls, 0) << "XGETBV faults without OSXSAVE";

  // maxLeaf 1 keeps AVX, which comes from leaf 1, but excludes avx2 because leaf 7 lies above the
  // reported maximum.
  FakeCpu oldCpu{.maxLeaf = 1, .avx2 = true};
  CpuFeatures old = oldCpu.query();
  EXPECT_TRUE(old.avx);
  EXPECT_FALSE(old.avx2) << "leaf 7 is beyond the highest leaf";

  // A reported count of 0 is raised to 1, and the real query made without a source also gives at
  // least 1.
  FakeCpu zero{.processors = 0};
  EXPECT_EQ(zero.query().logicalProcessors, 1u);
  EXPECT_GE(queryCpuFeatures().logicalProcessors, 1u);
}

// The name of a Stockfish build's file on this system: build index, then its place in the search order.
std::string stockfishName(int build, std::size_t index) { return std::string(stockfishFileNames(build).at(index)); }
// Copied into a std::string so it can be joined with + and used in paths; it is the lc0 file name
// this system searches for.
const std::string kLc0(engine_files::kLc0);

// A temporary host folder with an engines/ folder inside.
class HostFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent test processes and separate tests out of
    // each other's folders; remove_all first clears anything a crashed earlier run left behind.
    dir_ = fs::temp_directory_path() / ("tarn-catalog-" + std::to_string(testing_support::processId()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "engines");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir() const { return dir_.string(); }
  // An executable file, unless told otherwise (networks need not be).
  std::string file(const std::string& relative, fs::perms permissions = fs::perms(0755)) {
    // Writes one byte so the entry is a regular, non-empty file; permissions are then set
    // explicitly, so the process umask does not decide them.
    std::ofstream(dir_ / relative) << "x";
    fs::permissions(dir_ / relative, permissions);
    return (dir_ / relative).make_preferred().string();  // the system's separators, as discovery joins them
  }
  fs::path dir_;
};

// kVnni differs from kAvx2 only in its third member, and kPlain takes every member's default; in
// the tests each set admits only the builds at or below its level.
const CpuFeatures kAvx2{true, true, false, 4};
const CpuFeatures kVnni{true, true, true, 4};
const CpuFeatures kPlain{};

TEST_F(HostFolder, NoStockfishGivesThePlaceholder) {
  auto found = discoverStockfish(dir(), kVnni);
  ASSERT_EQ(found.size(), 1u);
  // With no build found, discovery still returns one descriptor: not-installed, with an empty path
  // and unavailable.
  EXPECT_EQ(found[0], (EngineDescriptor{"stockfish", "Stockfish 18", "not-installed", "", false, {}}));
}

TEST_F(HostFolder, BuildsComeBestFirstAndOnlyThoseTheProcessorRuns) {
  // Each build sits in a different location and under a different alternative name from its list,
  // so the order checked below comes from the build ranking, not from where or under which name a
  // file was found.
  std::string vnni = file("engines/" + stockfishName(0, 1));
  std::string avx2 = file(stockfishName(1, 0));
  std::string plain = file("engines/" + stockfishName(2, 2));
  auto names = [](const std::vector<EngineDescriptor>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d.flavor + " " + d.path);
    return out;
  };
  EXPECT_EQ(names(discoverStockfish(dir(), kVnni)),
            (std::vector<std::string>{"avxvnni " + vnni, "avx2 " + avx2, "universal " + plain}));
  // For kAvx2 the avxvnni file is left out entirely rather than listed as unavailable.
  EXPECT_EQ(names(discoverStockfish(dir(), kAvx2)), (std::vector<std::string>{"avx2 " + avx2, "universal " + plain}));
  EXPECT_EQ(names(discoverStockfish(dir(), kPlain)), (std::vector<std::string>{"universal " + plain}));
}

TEST_F(HostFolder, SameFileInBothPlacesGivesTwoDescriptorsEnginesFirst) {
  std::string bundled = file("engines/" + stockfishName(2, 2));
  std::string adjacent = file(stockfishName(2, 2));
  auto found = discoverStockfish(dir(), kPlain);
  // The same universal file in engines/ and beside the host yields two entries, with the bundled
  // one first; Stockfish descriptors carry no arguments.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, bundled);
  EXPECT_EQ(found[1].path, adjacent);
  EXPECT_TRUE(found[0].available && found[0].arguments.empty());
}

TEST_F(HostFolder, DirectoriesAndLinksAreNotEngines) {
  // A directory bearing a build's name must not count as an engine file.
  fs::create_directory(dir_ / "engines" / stockfishName(2, 2));
#if !defined(_WIN32)  // creating a link needs a privilege on Windows
  std::string real = file("real-stockfish");
  // The link points at a regular executable file, so it is refused for being a link, not because
  // of its target.
  fs::create_symlink(real, dir_ / stockfishName(2, 2));
#endif
  // Index 0 is the placeholder here, since neither entry is accepted.
  EXPECT_FALSE(discoverStockfish(dir(), kPlain)[0].available);
  // The same holds for lc0: a directory named as the executable leaves lc0 unavailable even with a
  // network beside it.
  fs::create_directory(dir_ / "engines" / kLc0);
  file("engines/lc0-network.pb.gz");
  EXPECT_FALSE(discoverLc0(dir()).available);
}

#if !defined(_WIN32)  // Windows files carry no execute permission
TEST_F(HostFolder, FilesWithoutExecutePermissionAreNotEngines) {
  for (const std::string& name :
       {"engines/" + stockfishName(2, 2), stockfishName(2, 2), "engines/" + stockfishName(1, 1)}) {
    // Mode 0644 gives no one an execute bit, so none of the three candidates counts and the
    // placeholder comes back.
    file(name, fs::perms(0644));
  }
  EXPECT_FALSE(discoverStockfish(dir(), kAvx2)[0].available);
  EXPECT_EQ(discoverStockfish(dir(), kAvx2)[0].flavor, "not-installed");
  // 0700 is enough, because the owner, the test process that created the file, has the execute
  // bit.
  const std::string onlyOwnerMayRun = file("engines/" + stockfishName(2, 2), fs::perms(0700));
  auto found = discoverStockfish(dir(), kAvx2);
  // The avx2 file at 0644 is still excluded, so only this universal build is listed.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, onlyOwnerMayRun);

  // A bundled lc0 that cannot run is passed over for a runnable one beside the host.
  file("engines/" + kLc0, fs::perms(0644));
  file("engines/lc0-network.pb.gz", fs::perms(0644));
  EXPECT_FALSE(discoverLc0(dir()).available);
  // With the bundled lc0 unusable and nothing beside the host yet, the descriptor keeps the place
  // it searched, bundled, and stays unavailable.
  EXPECT_EQ(discoverLc0(dir()).flavor, "bundled") << "no runnable lc0: nothing installed";
  const std::string adjacent = file(kLc0);
  // The runnable lc0 beside the host, with network.pb.gz next to it, takes over from the
  // unrunnable bundled one.
  file("network.pb.gz", fs::perms(0644));
  EngineDescriptor lc0 = discoverLc0(dir());
  EXPECT_TRUE(lc0.available);
  EXPECT_EQ(lc0.path, adjacent);
  EXPECT_EQ(lc0.flavor, "adjacent");
}

#endif

TEST_F(HostFolder, Lc0BesideTheHostWithTheFallbackNetwork) {
  std::string lc0 = file(kLc0);
  file("network.pb.gz");
  EngineDescriptor d = discoverLc0(dir());
  // The weights argument names the network file alone, with no folder, and --show-hidden comes
  // before it.
  EXPECT_EQ(d, (EngineDescriptor{"lc0", "Lc0", "adjacent", lc0, true, {"--show-hidden", "--weights=network.pb.gz"}}));
  // Maia needs maia-network.pb.gz; lc0's fallback network does not count for it.
  EXPECT_FALSE(discoverMaia(dir()).available);
  EXPECT_EQ(discoverMaia(dir()).flavor, "missing-network");
}

TEST_F(HostFolder, BundledLc0PrefersItsOwnNetworkAndMaiaItsOwn) {
  file("engines/" + kLc0);
  file("engines/lc0-network.pb.gz");
  file("engines/network.pb.gz");
  file("engines/maia-network.pb.gz");
  file(kLc0);  // never looked at while the bundled one exists
  // Of the two networks in engines/, lc0-network.pb.gz is chosen over network.pb.gz.
  EXPECT_EQ(discoverLc0(dir()).arguments, (std::vector<std::string>{"--show-hidden", "--weights=lc0-network.pb.gz"}));
  EXPECT_EQ(discoverLc0(dir()).flavor, "bundled");
  EngineDescriptor maia = discoverMaia(dir());
  // Maia reuses the bundled lc0 executable and differs only in its network argument.
  EXPECT_EQ(maia, (EngineDescriptor{"maia", "Maia 1900", "bundled", (dir_ / "engines" / kLc0).string(), true,
                                    {"--show-hidden", "--weights=maia-network.pb.gz"}}));
}

TEST_F(HostFolder, Lc0WithoutAnyNetwork) {
  file("engines/" + kLc0);
  EXPECT_EQ(discoverLc0(dir()).flavor, "missing-network");
  EXPECT_EQ(discoverMaia(dir()).flavor, "missing-network");
  EXPECT_FALSE(discoverLc0(dir()).available);
  // locateLc0 reports where the executable was found whether or not a network exists; here that
  // place is bundled.
  auto [path, place] = locateLc0(dir());
  EXPECT_EQ(place, "bundled");
  fs::remove(dir_ / "engines" / kLc0);
  EXPECT_EQ(discoverLc0(dir()).flavor, "bundled") << "nothing installed: the place stays";
}

TEST(SelectEngine, FallsBackOverStockfishBuildsThatCannotRun) {
  DiscoveredEngines engines;
  // Three usable builds in ranked order; the launch callback decides which of them start.
  engines.stockfish = {{"stockfish", "Stockfish 18", "avx2", "/x/a", true, {}},
                       {"stockfish", "Stockfish 18", "universal", "/x/b", true, {}},
                       {"stockfish", "Stockfish 18", "universal", "/x/c", true, {}}};
  std::vector<std::string> tried;
  // The callback's return value becomes selectEngine's result; a kStartFailed failure from /x/a
  // moves on to /x/b, and /x/c is never tried once /x/b succeeds.
  auto result = selectEngine(EngineId::kStockfish, engines, [&](const EngineDescriptor& d) {
    tried.push_back(d.path);
    if (d.path == "/x/a") throw EngineFailure(EngineFailureKind::kStartFailed, "no", true);
    return d.path;
  });
  EXPECT_EQ(result, "/x/b");
  EXPECT_EQ(tried, (std::vector<std::string>{"/x/a", "/x/b"}));

  try {
    selectEngine(EngineId::kStockfish, engines, [](const EngineDescriptor& d) -> std::string {
      // The first two builds fail to start and fall through; the failure from /x/c, the last one,
      // is the one rethrown, with the path as its message.
      throw EngineFailure(d.path == "/x/c" ? EngineFailureKind::kExited : EngineFailureKind::kStartFailed, d.path,
                          false);
    });
    FAIL();
  } catch (const EngineFailure& e) {
    EXPECT_EQ(e.kind(), EngineFailureKind::kExited);
    EXPECT_STREQ(e.what(), "/x/c");
  }
  try {
    // A timeout from the first build is rethrown at once; the int return type shows the callback's
    // result type is not fixed to string.
    selectEngine(EngineId::kStockfish, engines, [](const EngineDescriptor&) -> int {
      throw EngineFailure(EngineFailureKind::kTimeout, "slow", true);
    });
    FAIL();
  } catch (const EngineFailure& e) {
    EXPECT_EQ(e.kind(), EngineFailureKind::kTimeout) << "other failures are not retried on another build";
  }
}

TEST(SelectEngine, MissingProvidersFailWithTheirCodes) {
  // Only the Stockfish placeholder is present; the two remaining members are value-initialized.
  DiscoveredEngines none{{{"stockfish", "Stockfish 18", "not-installed", "", false, {}}}, {}, {}};
  // Returns the wire code and the message joined as "code: text", or "ran" when selection does not
  // throw.
  auto code = [&](EngineId id) {
    try {
      selectEngine(id, none, [](const EngineDescriptor&) { return 0; });
    } catch (const EngineFailure& e) {
      return std::string(wire::errorCode(e.kind())) + ": " + e.what();
    }
    return std::string("ran");
  };
  // The texts name the executable this system looks for, never another system's file.
#if defined(_WIN32)
  EXPECT_EQ(code(EngineId::kLc0),
            "lc0_not_installed: Lc0 is selected but lc0.exe and a compatible network are not installed");
  EXPECT_EQ(code(EngineId::kMaia),
            "maia_not_installed: Maia is selected but lc0.exe and maia-network.pb.gz are not installed");
#else
  EXPECT_EQ(code(EngineId::kLc0),
            "lc0_not_installed: Lc0 is selected but lc0 and a compatible network are not installed");
  EXPECT_EQ(code(EngineId::kMaia),
            "maia_not_installed: Maia is selected but lc0 and maia-network.pb.gz are not installed");
#endif
  // The Stockfish text is the same on every system, since it names no file.
  EXPECT_EQ(code(EngineId::kStockfish), "stockfish_not_installed: No CPU-compatible Stockfish executable is installed");
}

// The text installed in the engines folder is generated from the file
// table at configure time: it names every file the search looks for.
TEST(EnginesReadme, NamesEveryFileTheSearchLooksFor) {
  // TARN_ENGINES_README_PATH is a compile definition naming the generated text; the test stops if
  // the file cannot be opened.
  std::ifstream in(TARN_ENGINES_README_PATH);
  ASSERT_TRUE(in) << TARN_ENGINES_README_PATH;
  const std::string text(std::istreambuf_iterator<char>(in), {});
  for (const engine_files::StockfishFile& f : engine_files::kStockfishFiles) {
    // Each Stockfish file must appear on its own line, indented two spaces and followed by its
    // flavor in parentheses; here() gives this system's form of the name.
    EXPECT_NE(text.find("  " + std::string(f.name.here()) + " (" + std::string(f.flavor) + ")\n"), std::string::npos)
        << f.name.here();
  }
  for (std::string_view name : {engine_files::kLc0, engine_files::kLc0Network, engine_files::kLc0NetworkFallback,
                                engine_files::kMaiaNetwork}) {
    // The lc0 and network names need only appear somewhere in the text.
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tarn

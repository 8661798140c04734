// The package builder and the unpacker run as real programs in temporary folders: what a package
// is called, what it unpacks, and what it refuses to touch.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "child_process.h"
#include "crc32.h"
#include "package_file.h"
#include "rom_image.h"

namespace fs = std::filesystem;
using mkpackage_test::ChildOptions;
using mkpackage_test::ChildResult;
using mkpackage_test::RunChild;

namespace {

const std::string kDefaultName = "ZELKOVA_50120_0120_03152026_B_1REL0001.EXE";

// Reads the whole file as raw bytes without translating line ends; no error is reported, so a
// missing file simply reads as empty.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Truncates first, so a shorter write never keeps old bytes at the end; this is how setup files
// are placed and how damaged packages are written back.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every path below root, relative to it, folders marked with a trailing '/'.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> paths;
  // recursive_directory_iterator does not follow links to folders by default, so a linked folder
  // is listed as one entry and nothing inside its target is listed.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string rel = fs::relative(it->path(), root).generic_string();
    // A link to a folder keeps no trailing slash, so an expected set can tell a real folder from a
    // link that stands where a folder should be.
    paths.insert(it->is_directory() && !it->is_symlink() ? rel + "/" : rel);
  }
  return paths;
}

// Reads count bytes starting at at, least significant first: the loop walks from the last byte
// down, shifting each earlier byte in below, so bytes 0x34 0x12 with count 2 give 0x1234.
uint64_t LittleEndian(const std::string& bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The reverse of LittleEndian: it writes the low count bytes of value, the least significant at
// at. The string must already hold at + count bytes, since operator[] does not grow it.
void PutLittleEndian(std::string* bytes, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A scratch folder holding an install folder "inst" and a package folder "out".
class PackageTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, so pattern names the created folder afterwards; if it
  // fails, the assertion ends SetUp before root_ or either subfolder is set.
  void SetUp() override {
    char pattern[] = "/tmp/mkpackage_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(inst());
    fs::create_directory(out());
  }
  // The error_code form keeps cleanup from throwing, for example when root_ was never set or a
  // test left read-only files behind.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path inst() const { return root_ / "inst"; }
  fs::path out() const { return root_ / "out"; }

  // Adds --stub and --out after the caller's arguments; an empty outDir means the fixture's out
  // folder. The result is returned even when the builder fails, so the refusal cases can check the
  // exit code, and a timeout counts only as a non-fatal failure.
  ChildResult Build(std::vector<std::string> args, const fs::path& outDir = {}) {
    args.insert(args.begin(), MKPACKAGE_PATH);
    args.insert(args.end(), {"--stub", PKGSTUB_PATH, "--out", (outDir.empty() ? out() : outDir)});
    ChildResult result = RunChild(args);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // Builds a package and returns its path, failing the test when the builder fails.
  std::string BuildOk(const std::vector<std::string>& args, const fs::path& outDir = {}) {
    ChildResult result = Build(args, outDir);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The builder prints the package's full path followed by a newline; the newlines are stripped
    // so the result can be opened directly.
    std::string path = result.output;
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
  }

  // With no extra arguments these produce kDefaultName in out(); extra options such as raw entries
  // are placed after the fixed ones.
  std::string BuildDefault(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--game",   "50120",   "--version", "1.20",      "--date",
                                     "03152026", "--parts", "B",         "--program", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return BuildOk(args);
  }

  // The default arguments are the two options the unpacker requires, and UsageTest swaps them for
  // other sets. The package path always comes first, and options.folder is set to inst(), where
  // the tests then look for the unpacked files.
  ChildResult Unpack(const std::string& package, ChildOptions options = {},
                     std::vector<std::string> args = {"-dir", "-over=all"}) {
    options.folder = inst().string();
    args.insert(args.begin(), package);
    ChildResult result = RunChild(args, options);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  fs::path root_;
};

// Each image begins with a 64-byte header made of one text line padded with NULs. For game 50120,
// version 1.20 and part game, the line "MVIMG game=50120 version=1.20 part=game\n" is 40 bytes, so
// 24 NULs follow; resize would also cut a line longer than 64.
std::string ExpectedHeader(const std::string& game, const std::string& version,
                           const std::string& part) {
  std::string header = "MVIMG game=" + game + " version=" + version + " part=" + part + "\n";
  header.resize(64, '\0');
  return header;
}

// One row for each parts choice. prefix is the expected lowercase start of each image's name, and
// versionText is the version as the header writes it, with two decimals. An empty size means the
// builder's default size is used.
struct ContentCase {
  std::string parts, game, version, gameSize, soundSize;
  std::string prefix, versionText;
};

// gtest prints the parameter this way in test names and failure messages instead of dumping raw
// bytes.
void PrintTo(const ContentCase& c, std::ostream* os) {
  *os << c.parts << " " << c.game << " " << c.version;
}

class PackageContentTest : public PackageTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(PackageContentTest, UnpacksTheImagesOfItsPartsIntoTheGameFolder) {
  const ContentCase& c = GetParam();
  std::vector<std::string> args = {"--game",   c.game,    "--version", c.version,   "--date",
                                   "03152026", "--parts", c.parts,     "--program", "1"};
  if (!c.gameSize.empty()) args.insert(args.end(), {"--game-size", c.gameSize});
  if (!c.soundSize.empty()) args.insert(args.end(), {"--sound-size", c.soundSize});
  std::string package = BuildOk(args);
  ASSERT_TRUE(fs::exists(package));
  // The package is run directly as a program, so it must be executable by its owner.
  EXPECT_TRUE((fs::status(package).permissions() & fs::perms::owner_exec) != fs::perms::none);

  ChildResult result = Unpack(package);
  ASSERT_EQ(result.exitCode, 0) << result.output;

  // Only the game folder and its images may appear. P packs just the game image, S just the sound
  // image, and B both; with no size given they default to 65536 and 32768 bytes.
  std::set<std::string> expected = {c.game + "/"};
  std::vector<std::pair<std::string, uint64_t>> images;
  if (c.parts != "S")
    images.push_back({"game", c.gameSize.empty() ? 65536 : std::stoull(c.gameSize)});
  if (c.parts != "P")
    images.push_back({"sound", c.soundSize.empty() ? 32768 : std::stoull(c.soundSize)});
  for (const auto& image : images) expected.insert(c.game + "/" + c.prefix + image.first + ".rom");
  EXPECT_EQ(Tree(inst()), expected);

  const std::string packageBytes = ReadBytes(package);
  for (const auto& [part, size] : images) {
    std::string bytes = ReadBytes(inst() / c.game / (c.prefix + part + ".rom"));
    // Each image is its 64-byte header plus size body bytes, so the game size of 0 in the last
    // case still gives a 64-byte file.
    ASSERT_EQ(bytes.size(), 64 + size) << part;
    EXPECT_EQ(bytes.substr(0, 64), ExpectedHeader(c.game, c.versionText, part));
    EXPECT_EQ(bytes, mkpackage::MakeRomImage(c.game, c.versionText, part, size)) << part;
    // The manifest in the package carries the CRC of each file as unpacked.
    char line[32];
    // For the default game image, 64 + 65536 gives 65600, so the line reads eight lowercase hex
    // digits of the CRC, a space, 65600, a space, and then the path. The widest form, 8 + 1 + 20 +
    // 1 characters plus the NUL, fits in 32 bytes.
    std::snprintf(line, sizeof line, "%08x %llu ", static_cast<unsigned>(mkpackage::Crc32(bytes)),
                  static_cast<unsigned long long>(bytes.size()));
    EXPECT_NE(packageBytes.find(line + c.game + "/" + c.prefix + part + ".rom\n"),
              std::string::npos);
  }
}

// Versions become four digits in the file names and two decimals in the headers: 0.1 gives 0010
// and 0.10, and 10 gives 1000 and 10.00. The last row asks for an empty game image.
INSTANTIATE_TEST_SUITE_P(
    Parts, PackageContentTest,
    ::testing::Values(ContentCase{"B", "50120", "1.20", "", "", "zelkova_50120_0120_", "1.20"},
                      ContentCase{"P", "50070", "0.1", "1000", "", "zelkova_50070_0010_", "0.10"},
                      ContentCase{"S", "60001", "12.34", "", "777", "zelkova_60001_1234_", "12.34"},
                      ContentCase{"B", "50070", "10", "0", "513", "zelkova_50070_1000_", "10.00"}));

TEST(RomImage, BodyDependsOnGameVersionAndPart) {
  std::string game = mkpackage::MakeRomImage("50120", "1.20", "game", 4096);
  // The same inputs must give identical bytes, and changing the part, the game or the version must
  // change the body after the 64-byte header.
  EXPECT_EQ(game, mkpackage::MakeRomImage("50120", "1.20", "game", 4096));
  for (const std::string& other : {mkpackage::MakeRomImage("50120", "1.20", "sound", 4096),
                                   mkpackage::MakeRomImage("50121", "1.20", "game", 4096),
                                   mkpackage::MakeRomImage("50120", "1.21", "game", 4096)})
    EXPECT_NE(game.substr(64), other.substr(64));
  // The body must not be all zeros, so the comparisons above test real content.
  EXPECT_NE(game.substr(64), std::string(4096, '\0'));
}

TEST(Crc32, MatchesTheStandardCheckValue) {
  // The second call passes the CRC of "12345" as the starting value, so a CRC computed in pieces
  // must equal the CRC of the whole; empty input gives 0.
  EXPECT_EQ(mkpackage::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(mkpackage::Crc32("6789", mkpackage::Crc32("12345")), 0xCBF43926u);
  EXPECT_EQ(mkpackage::Crc32(""), 0u);
}

TEST_F(PackageTest, ReplacesAnExistingImageAndLeavesNoTemporary) {
  std::string package = BuildDefault();
  fs::create_directory(inst() / "50120");
  fs::path image = inst() / "50120" / "zelkova_50120_0120_game.rom";
  // The existing image is larger than the new 65600 bytes and read-only, so a leftover tail or a
  // failed replace would both show up in the comparison below.
  WriteBytes(image, std::string(100000, 'x'));
  fs::permissions(image, fs::perms::owner_read);

  ChildResult result = Unpack(package);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(ReadBytes(image), mkpackage::MakeRomImage("50120", "1.20", "game", 65536));
  // Only the two images remain, so any temporary file used while replacing has been removed or
  // renamed.
  EXPECT_EQ(Tree(inst()), (std::set<std::string>{"50120/", "50120/zelkova_50120_0120_game.rom",
                                                 "50120/zelkova_50120_0120_sound.rom"}));
}

TEST_F(PackageTest, RunsFromAPathWithABlank) {
  // The builder writes into a folder whose name contains a blank, and a package run from there
  // must still unpack.
  fs::path spaced = root_ / "my packages";
  fs::create_directory(spaced);
  std::string package = BuildOk({"--game", "50120", "--version", "1.20", "--date", "03152026",
                                 "--parts", "P", "--program", "1"},
                                spaced);
  ASSERT_EQ(package, (spaced / "ZELKOVA_50120_0120_03152026_P_1REL0001.EXE").string());
  ChildResult result = Unpack(package);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(fs::exists(inst() / "50120" / "zelkova_50120_0120_game.rom"));
}

struct NameCase {
  std::vector<std::string> args;
  std::string name;  // empty: the builder must refuse
};

void PrintTo(const NameCase& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << arg << " ";
}

class PackageNameTest : public PackageTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PackageNameTest, NameFollowsTheFortyTwoCharacterLayout) {
  const NameCase& c = GetParam();
  ChildResult result = Build(c.args);
  if (c.name.empty()) {
    // A refused build exits with 1 and must leave out() empty, so no partial package is left
    // behind.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(fs::is_empty(out()));
    return;
  }
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // Five-digit game, four-digit version, an eight-digit date whose month is 01 to 12, one of P, S
  // or B, a program digit, then seven uppercase letters or digits.
  static const std::regex kLayout(
      "ZELKOVA_[0-9]{5}_[0-9]{4}_(0[1-9]|1[0-2])[0-9]{6}_[PSB]_[0-9][0-9A-Z]{7}\\.EXE");
  // For kDefaultName the parts add up as 8 + 6 + 5 + 9 + 2 + 8 + 4 = 42.
  EXPECT_EQ(c.name.size(), 42u);
  EXPECT_TRUE(std::regex_match(c.name, kLayout)) << c.name;
  // The builder prints exactly the full path and one newline, and out() holds the package and
  // nothing else.
  EXPECT_EQ(result.output, (out() / c.name).string() + "\n");
  EXPECT_EQ(Tree(out()), std::set<std::string>{c.name});
}

std::vector<std::string> NameArgs(std::string game, std::string version, std::string date,
                                  std::string parts, std::string program, std::string serial = "") {
  std::vector<std::string> args = {"--game", game,      "--version", version,     "--date",
                                   date,     "--parts", parts,       "--program", program};
  // --serial is passed only when given; the cases without it expect 0001 after REL.
  if (!serial.empty()) args.insert(args.end(), {"--serial", serial});
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PackageNameTest,
    ::testing::Values(NameCase{NameArgs("50120", "1.20", "03152026", "B", "1"), kDefaultName},
                      NameCase{NameArgs("50070", "0.1", "12071999", "P", "0", "A7Z9"),
                               "ZELKOVA_50070_0010_12071999_P_0RELA7Z9.EXE"},
                      NameCase{NameArgs("99999", "12.34", "02292024", "S", "9"),
                               "ZELKOVA_99999_1234_02292024_S_9REL0001.EXE"},
                      NameCase{NameArgs("10000", "3", "01012000", "B", "2", "0042"),
                               "ZELKOVA_10000_0300_01012000_B_2REL0042.EXE"},
                      NameCase{NameArgs("5012", "1.20", "03152026", "B", "1"), ""},
                      NameCase{NameArgs("501200", "1.20", "03152026", "B", "1"), ""},
                      NameCase{NameArgs("05012", "1.20", "03152026", "B", "1"), ""},
                      NameCase{NameArgs("50120", "1.234", "03152026", "B", "1"), ""},
                      NameCase{NameArgs("50120", "100.0", "03152026", "B", "1"), ""},
                      NameCase{NameArgs("50120", "1.", "03152026", "B", "1"), ""},
                      NameCase{NameArgs("50120", "1.20", "13152026", "B", "1"), ""},
                      NameCase{NameArgs("50120", "1.20", "02292026", "B", "1"), ""},
                      NameCase{NameArgs("50120", "1.20", "0315202", "B", "1"), ""},
                      NameCase{NameArgs("50120", "1.20", "03152026", "X", "1"), ""},
                      NameCase{NameArgs("50120", "1.20", "03152026", "B", "10"), ""},
                      NameCase{NameArgs("50120", "1.20", "03152026", "B", "1", "001"), ""},
                      NameCase{NameArgs("50120", "1.20", "03152026", "B", "1", "ab12"), ""},
                      NameCase{{"--game", "50120", "--version", "1.20"}, ""}));

struct UnsafeCase {
  std::string option;  // --raw-entry or --raw-symlink
  std::string name;    // "@" stands for the scratch folder
  std::string value;   // a file's contents, or a link's target
};

void PrintTo(const UnsafeCase& c, std::ostream* os) {
  *os << c.option << " " << c.name;
}

class UnsafeEntryTest : public PackageTest, public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafeEntryTest, IsRefusedBeforeAnythingIsWritten) {
  const UnsafeCase& c = GetParam();
  std::string name = c.name;
  // "@" is replaced by the scratch folder, so "@/absolute" becomes an absolute path below root_.
  if (name[0] == '@') name = root_.string() + name.substr(1);
  std::string value = c.value;
  // For --raw-entry the value is the file's contents, and the builder is handed the path of a file
  // holding them; for --raw-symlink the value is passed as the link target.
  if (c.option == "--raw-entry") {
    WriteBytes(root_ / "raw.bin", c.value);
    value = (root_ / "raw.bin").string();
  }
  // The builder packs these entries as given; each refusal must come from the unpacker.
  std::string package = BuildDefault({c.option, name + "=" + value});

  ChildResult result = Unpack(package);
  // Refusal means exit code 3 and exactly one output line carrying the "pkgstub: " prefix.
  EXPECT_EQ(result.exitCode, 3) << result.output;
  EXPECT_NE(result.output.find("pkgstub: "), std::string::npos);
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  EXPECT_TRUE(fs::is_empty(inst()));
  // Nothing may appear anywhere in the scratch folder besides inst/, out/ and raw.bin, so no entry
  // landed outside inst() either.
  std::set<std::string> rootTree = Tree(root_);
  for (const std::string& path : rootTree)
    EXPECT_TRUE(path.rfind("inst/", 0) == 0 || path.rfind("out/", 0) == 0 || path == "raw.bin")
        << path;
}

// The cases cover parent steps, an absolute path, a doubled slash, a leading dot, backslash
// separators, a path running through a file the same package writes as an image, and links
// pointing to an absolute or a parent path.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnsafeEntryTest,
    ::testing::Values(UnsafeCase{"--raw-entry", "../escaped", "x"},
                      UnsafeCase{"--raw-entry", "50120/../../escaped", "x"},
                      UnsafeCase{"--raw-entry", "@/absolute", "x"},
                      UnsafeCase{"--raw-entry", "50120//double", "x"},
                      UnsafeCase{"--raw-entry", "./dot", "x"},
                      UnsafeCase{"--raw-entry", "50120\\..\\..\\escaped", "x"},
                      UnsafeCase{"--raw-entry", "50120/zelkova_50120_0120_game.rom/inner", "x"},
                      UnsafeCase{"--raw-symlink", "50120/link", "/tmp"},
                      UnsafeCase{"--raw-symlink", "escaped", "../escaped"}));

// Ways to damage a built package; the unpacker must refuse each without writing anything.
enum class Damage {
  // One bit is changed inside the payload and the trailer is left as it is.
  kFlipPayloadByte,
  // The same bit change, but with the trailer's length and CRC rewritten to match.
  kFlipAndResealTrailer,
  // The file loses its last byte, so the trailer is read one byte off.
  kCutLastByte,
  // The payload is cut short and the trailer is rewritten to match.
  kCutArchiveEnd,
  // The stub alone, with no package appended.
  kBareStub
};

void PrintTo(Damage damage, std::ostream* os) {
  // Indexed by the enum's value, so the order must match Damage.
  static const char* const kNames[] = {"flip payload byte", "flip and reseal trailer",
                                       "cut last byte", "cut archive end", "bare stub"};
  *os << kNames[static_cast<int>(damage)];
}

class CorruptPackageTest : public PackageTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(CorruptPackageTest, IsRefusedWithoutWriting) {
  // Only kBareStub keeps this name, which holds a copy of the stub; the other cases replace it
  // with a freshly built package.
  std::string package = (out() / "bare stub").string();
  if (GetParam() == Damage::kBareStub) {
    fs::copy_file(PKGSTUB_PATH, package);
  } else {
    package = BuildDefault();
  }
  std::string bytes = ReadBytes(package);
  // The trailer is the last kTrailerSize bytes. As read and written here, its bytes 8 to 15 hold
  // the payload's start offset, 16 to 23 its length and 24 to 27 its CRC.
  const size_t trailer = bytes.size() - mkpackage::kTrailerSize;
  const size_t payload = static_cast<size_t>(LittleEndian(bytes, trailer + 8, 8));
  // Keeps the bytes before payloadEnd, appends the old trailer again, and rewrites its length and
  // CRC from the kept payload. The trailer then agrees with the payload, so the unpacker has to
  // find the fault inside the archive itself.
  auto reseal = [&](size_t payloadEnd) {
    std::string sealed = bytes.substr(0, payloadEnd) + bytes.substr(trailer);
    size_t at = sealed.size() - mkpackage::kTrailerSize;
    PutLittleEndian(&sealed, at + 16, payloadEnd - payload, 8);
    PutLittleEndian(
        &sealed, at + 24,
        mkpackage::Crc32(std::string_view(sealed).substr(payload, payloadEnd - payload)), 4);
    return sealed;
  };
  switch (GetParam()) {
    case Damage::kFlipPayloadByte:
      // The stored CRC no longer matches the payload.
      bytes[payload + 512 + 512 + 2000] ^= 0x01;
      break;
    case Damage::kFlipAndResealTrailer:
      bytes[payload + 512 + 512 + 2000] ^= 0x01;
      // Resealing at the unchanged end makes the CRC match the flipped payload, so the refusal
      // must come from a check beyond the trailer.
      bytes = reseal(trailer);
      break;
    case Damage::kCutLastByte:
      bytes.pop_back();
      break;
    case Damage::kCutArchiveEnd:
      // Drops the last 1024 bytes of the payload and reseals, giving a consistent trailer over an
      // archive that ends early.
      bytes = reseal(trailer - 1024);
      break;
    case Damage::kBareStub:
      break;
  }
  WriteBytes(package, bytes);
  ChildResult result = Unpack(package);
  // Every kind of damage exits with 2 and a "pkgstub: " message, and nothing is unpacked.
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find("pkgstub: "), std::string::npos);
  EXPECT_TRUE(fs::is_empty(inst()));
}

INSTANTIATE_TEST_SUITE_P(Damages, CorruptPackageTest,
                         ::testing::Values(Damage::kFlipPayloadByte, Damage::kFlipAndResealTrailer,
                                           Damage::kCutLastByte, Damage::kCutArchiveEnd,
                                           Damage::kBareStub));

TEST_F(PackageTest, FileSizeLimitFailsTheWriteAndKeepsTheOldImage) {
  std::string package = BuildDefault();
  fs::create_directory(inst() / "50120");
  fs::path image = inst() / "50120" / "zelkova_50120_0120_game.rom";
  WriteBytes(image, "old image");

  ChildOptions limited;
  // A limit of 4096 bytes is below the 65600-byte game image, so writing it fails with the
  // system's "File too large" message and exit code 4.
  limited.fileSizeLimit = 4096;
  ChildResult result = Unpack(package, limited);
  EXPECT_EQ(result.exitCode, 4) << result.output;
  EXPECT_NE(result.output.find("File too large"), std::string::npos) << result.output;
  // The old image must survive unchanged, and no sound image or temporary file may be left beside
  // it.
  EXPECT_EQ(ReadBytes(image), "old image");
  EXPECT_EQ(Tree(inst()), (std::set<std::string>{"50120/", "50120/zelkova_50120_0120_game.rom"}));
}

TEST_F(PackageTest, NeverWritesThroughALinkedGameFolder) {
  std::string package = BuildDefault();
  fs::create_directory(root_ / "elsewhere");
  // The game folder is a link to another folder; the unpacker must fail with 4 and write nothing
  // into the link's target.
  fs::create_directory_symlink(root_ / "elsewhere", inst() / "50120");

  ChildResult result = Unpack(package);
  EXPECT_EQ(result.exitCode, 4) << result.output;
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

TEST_F(PackageTest, AFileInPlaceOfTheGameFolderFailsTheWrite) {
  std::string package = BuildDefault();
  // A plain file stands where the game folder belongs; the write fails with 4 and the file is left
  // unchanged.
  WriteBytes(inst() / "50120", "not a folder");

  ChildResult result = Unpack(package);
  EXPECT_EQ(result.exitCode, 4) << result.output;
  EXPECT_EQ(ReadBytes(inst() / "50120"), "not a folder");
}

class UsageTest : public PackageTest,
                  public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UsageTest, WithoutBothOptionsNothingIsUnpacked) {
  std::string package = BuildDefault();
  // Only exactly -dir and -over=all are accepted. No options, just one of them, an extra -q, or
  // -DIR in capitals all print usage, exit with 1 and unpack nothing.
  ChildResult result = Unpack(package, {}, GetParam());
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("usage"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(inst()));
}

INSTANTIATE_TEST_SUITE_P(Options, UsageTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"-dir"},
                                           std::vector<std::string>{"-over=all"},
                                           std::vector<std::string>{"-dir", "-over=all", "-q"},
                                           std::vector<std::string>{"-DIR", "-over=all"}));

}  // namespace

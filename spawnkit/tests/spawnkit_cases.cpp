// spawnkit's table of cases against real child processes. The same program runs natively on
// Linux and under Wine for the 32-bit DLL; it binds the library by name like the window program.
//
//   spawnkit-tests [--lib PATH] [--child PATH] [--runs N] [NAME-FILTER]
//
// Prints one line per case and a summary; exits 1 when any case failed.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// This is the upper bound on every wait for the child or for a file. A hung child therefore fails
// its case after at most 30 s per wait instead of stalling the run.
constexpr int kWatchdogMs = 30000;
// Poll writes this into the percentage before each call, so seeing it afterwards shows that the
// library left the out value alone.
constexpr int32_t kUntouched = 12345;

// Holds the state of the whole run, reached through g. main resets caseFailures before each case
// and Fail raises it. caseCounter numbers the caseN directories that main removes at the end.
struct Context {
  skt::Api api;
  skt::Codes codes;
  std::string child;
  std::string root;  // temporary directory of this test run
  // This sets how many execute calls NoLeakedHandles makes, and --runs overrides it.
  int runs = 1000;
  std::string caseName;
  int caseFailures = 0;
  int caseCounter = 0;
};

Context* g;

// Records a failure without stopping the case; a case stops only where it tests a CHECK result and
// returns.
void Fail(const char* file, int line, const std::string& what) {
  ++g->caseFailures;
  std::printf("  %s:%d: %s\n", file, line, what.c_str());
}

// Newlines and NULs are escaped so a failure stays on one printed line, and long text is cut after
// 120 characters.
std::string Show(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return '"' + (shown.size() > 120 ? shown.substr(0, 120) + "..." : shown) + '"';
}
std::string Show(long long value) {
  return std::to_string(value);
}

// Yields a bool so a case can write if (!CHECK(x)) return; when a later step depends on x.
#define CHECK(cond) ((cond) ? true : (Fail(__FILE__, __LINE__, "CHECK(" #cond ") failed"), false))
// Each argument is evaluated once into a_ and e_; both must fit a Show overload, a string or an
// integer.
#define CHECK_EQ(actual, expected)                                                    \
  do {                                                                                \
    auto a_ = (actual);                                                               \
    auto e_ = (expected);                                                             \
    if (!(a_ == e_)) {                                                                \
      Fail(__FILE__, __LINE__, #actual " is " + Show(a_) + ", expected " + Show(e_)); \
    }                                                                                 \
  } while (0)

std::string Quote(const std::string& text) {
  return '"' + text + '"';
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    // The high nibble comes first, so "x\n" becomes "780a", the form the child's --hex step takes.
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A chunk whose text `tail` starts at the counter column.
std::string AtColumn(const std::string& tail) {
  // The 68 dots put the tail's first byte at column 68 (0-based), so AtColumn("40\n") is a 71-byte
  // chunk.
  return std::string(68, '.') + tail;
}

// The child's --fill/--flood pattern.
std::string Pattern(std::size_t from, std::size_t count, std::size_t total) {
  std::string text;
  for (std::size_t i = from; i < from + count; ++i) {
    // The last byte of the whole output is a newline. For example, Pattern(0, 3, 3) is "ab\n". A
    // slice from `from` equals the same bytes of the full output, so kept chunks can be compared
    // one by one.
    text += i + 1 == total ? '\n' : static_cast<char>('a' + i % 26);
  }
  return text;
}

std::string NewDir() {
  // Each call makes a fresh caseN directory under the run root, so no case sees another's capture
  // file. It returns empty if the directory cannot be made.
  std::string dir = g->root + skt::Separator() + "case" + std::to_string(++g->caseCounter);
  return skt::MakeDir(dir) ? dir : "";
}

std::string CapturePathIn(const std::string& dir) {
  return dir + skt::Separator() + SPAWNKIT_CAPTURE_NAME;
}

// Kept chunk `index` as text, with the library's result.
std::string Chunk(int32_t index, int32_t* result = nullptr) {
  // The buffer is two bytes larger than a chunk, so a full chunk and its NUL fit. A result of zero
  // or less gives the text up to the first NUL in the buffer, which the empty-chunk checks compare
  // with an empty string.
  std::vector<char> buffer(SPAWNKIT_CHUNK_SIZE + 2, 'Z');
  int32_t length = g->api.chunk(buffer.data(), static_cast<int32_t>(buffer.size()), index);
  if (result) *result = length;
  return length <= 0 ? std::string(buffer.data(), std::strlen(buffer.data()))
                     : std::string(buffer.data(), static_cast<std::size_t>(length));
}

// One run of the child. With a sync directory the child stops after each write step k until
// the case lets it go on, so every poll sees exactly one step's output.
class Child {
 public:
  Child(const std::string& syncDir, const std::string& steps, const std::string& directory) {
    // The child path is quoted so a path with spaces stays one word when the library splits the
    // line.
    std::string line = Quote(g->child);
    if (!syncDir.empty()) line += " --sync " + Quote(syncDir);
    line += " " + steps;
    // The library fills handle and started; result stays -1 only if execute is never reached.
    result = g->api.execute(line.c_str(), directory.c_str(), &handle, &started);
    sync = syncDir;
  }
  // This kills a child left running when a case returns early, so one failed case does not leave a
  // process behind for the next.
  ~Child() {
    if (running()) skt::Kill(handle);
  }
  // A child counts as running only when execute succeeded and reported a start, and Exit has not
  // yet claimed it.
  bool running() const { return result == 0 && started == 0 && !ended; }

  // Waits until the child has finished write step k.
  bool StepWritten(int k) {
    // The child creates done.k after write step k, then waits for go.k, which Continue creates.
    std::string done = sync + skt::Separator() + "done." + std::to_string(k);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
    while (!skt::Exists(done)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      skt::PauseBriefly();
    }
    return true;
  }
  bool Continue(int k) { return skt::Touch(sync + skt::Separator() + "go." + std::to_string(k)); }
  // Waits for the end (watchdog: the child is killed and -1 returned).
  int Exit() {
    int code = -1;
    if (!running()) return code;
    // On a timeout WaitExit leaves the process alone, so it is killed here; the result is -1, the
    // same as for a child that never ran.
    if (!skt::WaitExit(handle, kWatchdogMs, &code)) {
      skt::Kill(handle);
      code = -1;
    }
    // ended stops the destructor from killing a handle that WaitExit or Kill has already released.
    ended = true;
    return code;
  }

  int32_t result = -1;
  int32_t handle = 0;
  int32_t started = -1;

 private:
  std::string sync;
  bool ended = false;
};

bool Started(const Child& child) {
  // All three checks are logged, but only the last decides whether the case goes on.
  CHECK_EQ(child.result, 0);
  CHECK_EQ(child.started, 0);
  return CHECK(child.running() && child.handle != 0);
}

int32_t Poll(int32_t* percent) {
  *percent = kUntouched;
  return g->api.poll(percent);
}

// The file goes when its last handle closes; under Wine the console host of an ended child can
// hold an inherited one a little longer, so this waits (with a watchdog) for it to go.
bool Gone(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
  while (skt::Exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    skt::PauseBriefly();
  }
  return true;
}

// After the last poll: close twice, the capture file is gone, a later poll cannot open it.
void CheckClosed(const std::string& capture) {
  // The first close releases the run and returns 1; a second finds nothing open and returns -1.
  CHECK_EQ(g->api.close(), 1);
  CHECK_EQ(g->api.close(), -1);
  CHECK(Gone(capture));
  int32_t percent;
  // With the capture file gone, a poll fails with the missing-file code and must not touch the
  // percentage.
  CHECK_EQ(Poll(&percent), g->codes.missingProgram);
  CHECK_EQ(percent, kUntouched);
}

// ---- progress table --------------------------------------------------------------------------

struct ProgressRow {
  const char* name;
  std::vector<std::string> chunks;  // written one per poll
  std::vector<int32_t> percents;    // reported after each
};

std::string Counter(const char* digits) {
  return AtColumn(std::string(digits) + "\n");
}

// Each row is a sequence of counters and the percentages the rows expect. In the falling row, 2000
// becomes the base, 500 gives (2000 - 500) / 2000 = 75, and 0 gives 100. In "above the base", 150
// over a base of 100 gives 0, and 40 gives 60. A first counter of 0 sets no base, so 200 becomes
// it and 50 gives 75.
std::vector<ProgressRow> ProgressRows() {
  return {
      {"70-byte chunk has no counter, 71-byte chunk has",
       {AtColumn("99"), AtColumn("40\n"), AtColumn("10\n")},
       {0, 0, 75}},
      {"lone digit at column 68 is no counter, blank then digits is",
       {AtColumn("5x\n"), AtColumn(" 80\n"), AtColumn("20\n")},
       {0, 0, 75}},
      // Right-aligned, as a lone digit at the column does not count.
      {"falling counter 2000, 500, 0",
       {Counter("2000"), Counter(" 500"), Counter("   0")},
       {0, 75, 100}},
      {"first counter 0 sets no base", {Counter("00"), Counter("200"), Counter("50")}, {0, 0, 75}},
      {"counter above the base clamps to 0",
       {Counter("100"), Counter("150"), Counter("40")},
       {0, 0, 60}},
      {"base above 42,949,672 does not wrap",
       {Counter("4000000000"), Counter("1000000000")},
       {0, 75}},
      {"chunk without counter keeps the percentage",
       {Counter("2000"), Counter("1000"), "short line\n"},
       {0, 50, 50}},
  };
}

void RunProgressRow(const ProgressRow& row) {
  std::string dir = NewDir();
  std::string steps;
  // Each chunk becomes one --hex step, so each is written by a separate write the case can hold.
  for (const std::string& chunk : row.chunks) steps += "--hex " + Hex(chunk) + " ";
  // The directory is both the sync directory and the working directory, so the capture file sits
  // next to the done and go files.
  Child child(dir, steps, dir);
  if (!Started(child)) return;
  for (std::size_t k = 0; k < row.chunks.size(); ++k) {
    if (!CHECK(child.StepWritten(static_cast<int>(k)))) return;
    int32_t percent;
    CHECK_EQ(Poll(&percent), 0);
    CHECK_EQ(percent, row.percents[k]);
    // The child is held: nothing new arrives, the percentage stays, no chunk is kept.
    CHECK_EQ(Poll(&percent), 0);
    CHECK_EQ(percent, row.percents[k]);
    // Chunk k + 1 has not been written yet, so its slot must still be empty.
    CHECK_EQ(Chunk(static_cast<int32_t>(k + 1)), std::string());
    child.Continue(static_cast<int>(k));
  }
  CHECK_EQ(child.Exit(), 0);
  int32_t percent;
  // After the exit one more poll finds nothing new, so the last percentage must stay.
  CHECK_EQ(Poll(&percent), 0);
  CHECK_EQ(percent, row.percents.back());
  for (std::size_t k = 0; k < row.chunks.size(); ++k) {
    int32_t length;
    CHECK_EQ(Chunk(static_cast<int32_t>(k), &length), row.chunks[k]);
    CHECK_EQ(length, static_cast<int32_t>(row.chunks[k].size()));
  }
  CheckClosed(CapturePathIn(dir));
}

// ---- kept chunks -----------------------------------------------------------------------------

void TenChunksKeepTheLastEight() {
  std::string dir = NewDir();
  std::vector<std::string> chunks;
  std::string steps;
  for (int i = 1; i <= 10; ++i) {
    chunks.push_back("chunk " + std::to_string(i) + "\n");
    steps += "--hex " + Hex(chunks.back()) + " ";
  }
  Child child(dir, steps, dir);
  if (!Started(child)) return;
  for (int k = 0; k < 10; ++k) {
    if (!CHECK(child.StepWritten(k))) return;
    int32_t percent;
    CHECK_EQ(Poll(&percent), 0);
    child.Continue(k);
  }
  CHECK_EQ(child.Exit(), 0);
  // With ten chunks written, slots 0 to 7 hold chunks 3 to 10, the oldest first.
  for (int32_t index = 0; index < 8; ++index) CHECK_EQ(Chunk(index), chunks[index + 2]);
  char buffer[16] = "untouched";
  // Indexes past the last slot and below zero fail with -1 and leave the caller's buffer as it
  // was.
  CHECK_EQ(g->api.chunk(buffer, sizeof buffer, 8), -1);
  CHECK_EQ(g->api.chunk(buffer, sizeof buffer, -1), -1);
  CHECK_EQ(std::string(buffer), std::string("untouched"));
  CheckClosed(CapturePathIn(dir));
}

void ChunkLongerThanTheBuffer() {
  std::string dir = NewDir();
  Child child(dir, "--fill 1500", dir);
  if (!Started(child) || !CHECK(child.StepWritten(0))) return;
  int32_t percent;
  CHECK_EQ(Poll(&percent), 0);  // one read takes 1024 bytes
  CHECK_EQ(Poll(&percent), 0);  // the next the remaining 476
  child.Continue(0);
  CHECK_EQ(child.Exit(), 0);

  char small[256];
  std::memset(small, 'Z', sizeof small);
  // The result is the chunk's full 1024 bytes even though only 255 of them and a NUL fit in the
  // buffer.
  CHECK_EQ(g->api.chunk(small, sizeof small, 0), 1024);
  CHECK_EQ(std::string(small, 255), Pattern(0, 255, 1500));
  CHECK_EQ(small[255], '\0');

  char one = 'Z';
  // A one-byte buffer receives only the NUL, while the full length 476 is still returned.
  CHECK_EQ(g->api.chunk(&one, 1, 1), 476);
  CHECK_EQ(one, '\0');
  // A zero size or a null buffer is refused with -1.
  CHECK_EQ(g->api.chunk(&one, 0, 1), -1);
  CHECK_EQ(g->api.chunk(nullptr, 16, 1), -1);

  // A larger buffer holds the chunk and is padded with NULs.
  std::vector<char> large(600, 'Z');
  CHECK_EQ(g->api.chunk(large.data(), 600, 1), 476);
  CHECK_EQ(std::string(large.data(), 476), Pattern(1024, 476, 1500));
  CHECK(std::string(large.data() + 476, 124) == std::string(124, '\0'));
  CheckClosed(CapturePathIn(dir));
}

void FloodKeepsTheTail() {
  constexpr std::size_t kTotal = 100000;
  std::string dir = NewDir();
  // With no sync directory the child writes all 100000 bytes and exits before any poll, so the
  // polls read from the finished file.
  Child child("", "--flood " + std::to_string(kTotal), dir);
  if (!Started(child)) return;
  CHECK_EQ(child.Exit(), 0);
  // This is the number of reads, rounded up. With 1024-byte chunks it is 98, and the last read
  // holds 100000 - 97 * 1024 = 672 bytes.
  constexpr std::size_t kReads = (kTotal + SPAWNKIT_CHUNK_SIZE - 1) / SPAWNKIT_CHUNK_SIZE;
  int32_t percent;
  for (std::size_t i = 0; i < kReads; ++i) CHECK_EQ(Poll(&percent), 0);
  std::string last = Chunk(7);
  CHECK_EQ(Poll(&percent), 0);  // drained: nothing new
  CHECK_EQ(Chunk(7), last);
  for (std::size_t slot = 0; slot < 8; ++slot) {
    // Slot 0 holds the eighth read from the end, so with 98 reads the slots cover reads 90 to 97.
    std::size_t from = (kReads - 8 + slot) * SPAWNKIT_CHUNK_SIZE;
    std::size_t count = std::min<std::size_t>(SPAWNKIT_CHUNK_SIZE, kTotal - from);
    CHECK_EQ(Chunk(static_cast<int32_t>(slot)), Pattern(from, count, kTotal));
  }
  CheckClosed(CapturePathIn(dir));
}

// ---- runs ------------------------------------------------------------------------------------

// A failing tool prints its message and ends before the first poll: the message must survive.
void ChildEndingAtOnceKeepsItsOutput() {
  std::string dir = NewDir();
  Child child("", "--stderr " + Quote("romburn: cannot open com1") + " --exit 3", dir);
  if (!Started(child)) return;
  // The child exits before any poll, and its capture file must still be there for the poll below.
  CHECK_EQ(child.Exit(), 3);
  CHECK(skt::Exists(CapturePathIn(dir)));
  int32_t percent;
  CHECK_EQ(Poll(&percent), 0);
  CHECK_EQ(percent, 0);
  CHECK_EQ(Chunk(0), std::string("romburn: cannot open com1\n"));
  CheckClosed(CapturePathIn(dir));
}

void ChildPrintingNothing() {
  std::string dir = NewDir();
  Child child("", "--exit 0", dir);
  if (!Started(child)) return;
  CHECK_EQ(child.Exit(), 0);
  int32_t percent;
  CHECK_EQ(Poll(&percent), 0);
  CHECK_EQ(percent, 0);
  // The 7 shows whether the library wrote the length: an empty kept chunk must report 0.
  int32_t length = 7;
  CHECK_EQ(Chunk(0, &length), std::string());
  CHECK_EQ(length, 0);
  CheckClosed(CapturePathIn(dir));
}

void MissingProgram() {
  std::string dir = NewDir();
  const std::string lines[] = {
      Quote(dir + skt::Separator() + "no-such-program") + " -b115200",
      "spawnkit-no-such-program com1",
  };
  for (const std::string& line : lines) {
    int32_t handle = 99, started = 99;
    CHECK_EQ(g->api.execute(line.c_str(), dir.c_str(), &handle, &started), g->codes.missingProgram);
    // The library's result and the thread's system error must agree.
    CHECK_EQ(skt::LastSystemError(), g->codes.missingProgram);
    CHECK_EQ(started, -1);
    CHECK_EQ(handle, 0);
    CHECK(!skt::Exists(CapturePathIn(dir)));
    CHECK_EQ(g->api.close(), -1);
  }
}

// The previous run's chunks, percentage and capture file do not leak into the next run, even
// when the caller never closed the previous one.
void NewRunClearsThePrevious() {
  std::string first = NewDir();
  {
    // The inner scope ends this child before the second run starts. The run is never closed, so
    // the second execute has to release it.
    Child child(first, "--counter 2000 --counter 500", first);
    if (!Started(child)) return;
    int32_t percent;
    for (int k = 0; k < 2; ++k) {
      if (!CHECK(child.StepWritten(k))) return;
      CHECK_EQ(Poll(&percent), 0);
      child.Continue(k);
    }
    // Base 2000 and counter 500 give (2000 - 500) / 2000 = 75.
    CHECK_EQ(percent, 75);
    CHECK_EQ(child.Exit(), 0);
  }
  std::string second = NewDir();
  Child child(second, "--hex " + Hex("x\n"), second);
  if (!Started(child)) return;
  // Starting the second run must remove the first run's capture file and empty the kept chunks
  // before anything is polled.
  CHECK(Gone(CapturePathIn(first)));
  CHECK_EQ(Chunk(0), std::string());
  if (!CHECK(child.StepWritten(0))) return;
  int32_t percent;
  CHECK_EQ(Poll(&percent), 0);
  CHECK_EQ(percent, 0);
  CHECK_EQ(Chunk(0), std::string("x\n"));
  CHECK_EQ(Chunk(1), std::string());
  child.Continue(0);
  CHECK_EQ(child.Exit(), 0);
  CheckClosed(CapturePathIn(second));
}

// Where the capture file goes for each form of the directory argument.
void CaptureFilePlace() {
  std::string dir = NewDir();
  struct Row {
    std::string directory;
    std::string expected;
  };
  // With the current directory set to dir, "." and "" both place the capture file there. The "."
  // row expects "." joined directly to the capture name, and a trailing separator must not change
  // the path.
  const Row rows[] = {
      {".", dir + skt::Separator() + "." SPAWNKIT_CAPTURE_NAME},
      {"", dir + skt::Separator() + SPAWNKIT_CAPTURE_NAME},
      {dir, CapturePathIn(dir)},
      {dir + skt::Separator(), CapturePathIn(dir)},
  };
  std::string saved = skt::CurrentDir();
  // The rows depend on the current directory, which is restored after the loop even when a row
  // breaks out early.
  if (!CHECK(skt::ChangeDir(dir))) return;
  int run = 0;
  for (const Row& row : rows) {
    // A separate sync directory keeps the done and go files away from the directory being tested.
    std::string sync = NewDir();
    Child child(sync, "--hex " + Hex("here\n"), row.directory);
    if (!Started(child) || !CHECK(child.StepWritten(0))) break;
    if (!CHECK(skt::Exists(row.expected))) Fail(__FILE__, __LINE__, "row " + std::to_string(run));
    int32_t percent;
    CHECK_EQ(Poll(&percent), 0);
    CHECK_EQ(Chunk(0), std::string("here\n"));
    child.Continue(0);
    CHECK_EQ(child.Exit(), 0);
    CheckClosed(row.expected);
    ++run;
  }
  skt::ChangeDir(saved);
}

// Directory and command line at and just past their limits: refused, never cut.
void Limits() {
  std::string dir = NewDir();
  const std::size_t name = std::strlen(SPAWNKIT_CAPTURE_NAME);
  // Nested directories whose path is exactly `length` characters long.
  auto DirOfLength = [&](std::size_t length, char last) {
    std::string path = dir;
    // Parts are at most 100 characters, and the last part takes what remains. From a 40-character
    // dir, a length of 250 adds 100, then 100, then 7 characters.
    while (path.size() + 1 < length) {
      std::size_t part = std::min<std::size_t>(length - path.size() - 1, 100);
      path += skt::Separator() + std::string(part, last);
      skt::MakeDir(path);
    }
    return path;
  };
  std::string fits = DirOfLength(SPAWNKIT_MAX_PATH - 1 - name, 'a');
  std::string tooLong = DirOfLength(SPAWNKIT_MAX_PATH - name, 'b');
  // fits plus a separator and the capture name is exactly SPAWNKIT_MAX_PATH long; tooLong is one
  // character longer.
  if (!CHECK(fits.size() + 1 + name == SPAWNKIT_MAX_PATH)) return;

  struct Row {
    std::string directory;
    std::string command;
    int32_t result;
  };
  std::string child = Quote(g->child) + " --exit 0";
  std::string pad = " --pad ";
  std::string longest =
      child + pad + std::string(SPAWNKIT_MAX_COMMAND - child.size() - pad.size(), 'p');
  const Row rows[] = {
      {fits, child, 0},
      {fits + skt::Separator(), child, 0},
      {tooLong, child, g->codes.pathTooLong},
      {dir, longest, 0},
      {NewDir(), longest + "p", g->codes.commandTooLong},
  };
  for (const Row& row : rows) {
    int32_t handle = 99, started = 99;
    int32_t result = g->api.execute(row.command.c_str(), row.directory.c_str(), &handle, &started);
    CHECK_EQ(result, row.result);
    if (result != 0) {
      CHECK_EQ(skt::LastSystemError(), row.result);
      CHECK_EQ(started, -1);
      CHECK_EQ(handle, 0);
      // A refused run must create no capture file in the directory it was given.
      CHECK(!skt::Exists(CapturePathIn(row.directory)));
      continue;
    }
    int code = -1;
    // These runs have no Child object, so the handle is waited on and released here.
    if (CHECK(skt::WaitExit(handle, kWatchdogMs, &code))) CHECK_EQ(code, 0);
    int32_t percent;
    CHECK_EQ(Poll(&percent), 0);
    CheckClosed(CapturePathIn(row.directory));
  }
}

// Command lines are split by the Windows start-up rules on every platform, never by a shell.
void CommandLineWords() {
  std::string dir = NewDir();
  Child child("", R"(--args a "b c" d\e "f\"g" h\\"i j" "" $HOME;x *)", dir);
  if (!Started(child)) return;
  CHECK_EQ(child.Exit(), 0);
  int32_t percent;
  CHECK_EQ(Poll(&percent), 0);
  // Backslashes not before a quote stay as they are (d\e). A \" gives a quote. In h\\"i j" the
  // doubled backslash becomes one and the quote opens "i j". "" is an empty word. $HOME and *
  // arrive unexpanded, so no shell ran.
  CHECK_EQ(Chunk(0), std::string("a\nb c\nd\\e\nf\"g\nh\\i j\n\n$HOME;x\n*\n"));
  CheckClosed(CapturePathIn(dir));
}

void ArgumentChecks() {
  int32_t handle = 99, started = 99;
  // Even a refused call resets handle to 0 and started to -1.
  CHECK_EQ(g->api.execute(nullptr, ".", &handle, &started), g->codes.invalidArgument);
  CHECK_EQ(handle, 0);
  CHECK_EQ(started, -1);
  CHECK_EQ(g->api.execute("x", nullptr, &handle, &started), g->codes.invalidArgument);
  CHECK_EQ(g->api.execute("x", ".", nullptr, &started), g->codes.invalidArgument);
  CHECK_EQ(g->api.execute("x", ".", &handle, nullptr), g->codes.invalidArgument);
  CHECK_EQ(g->api.poll(nullptr), g->codes.invalidArgument);
  std::string dir = NewDir();
  // A command of blanks has no program word and is reported as a missing program, before any
  // capture file is made.
  CHECK_EQ(g->api.execute("   ", dir.c_str(), &handle, &started), g->codes.missingProgram);
  CHECK(!skt::Exists(CapturePathIn(dir)));
}

// Runs of every kind, monitored, unmonitored and failing, leave no handle open and no file.
void NoLeakedHandles() {
  std::string dir = NewDir();
  std::string monitored = Quote(g->child) + " --stderr fault --exit 1";
  std::string silent = Quote(g->child) + " --exit 0";
  std::string missing = "spawnkit-no-such-program";
  std::size_t before = skt::OpenHandleCount();
  CHECK(before > 0);
  // The loop stops after the first failure, so one fault does not print a thousand lines.
  for (int run = 0; run < g->runs && g->caseFailures == 0; ++run) {
    // The kinds go monitored, silent, missing, in turn by the remainder of run divided by 3.
    int kind = run % 3 == 2 ? 2 : run % 3 == 1 ? 1 : 0;
    const std::string& line = kind == 0 ? monitored : kind == 1 ? silent : missing;
    int32_t handle = 0, started = -1;
    int32_t result = g->api.execute(line.c_str(), dir.c_str(), &handle, &started);
    if (kind == 2) {
      CHECK_EQ(result, g->codes.missingProgram);
      continue;
    }
    if (!CHECK(result == 0 && started == 0)) continue;
    int code = -1;
    if (!CHECK(skt::WaitExit(handle, kWatchdogMs, &code))) {
      skt::Kill(handle);
      continue;
    }
    if (kind == 1) continue;  // unmonitored: the next run releases the capture file
    CHECK_EQ(code, 1);
    int32_t percent;
    CHECK_EQ(Poll(&percent), 0);
    CHECK_EQ(Chunk(0), std::string("fault\n"));
    CHECK_EQ(g->api.close(), 1);
  }
  // Every monitored run was closed, so nothing is left open here.
  CHECK_EQ(g->api.close(), -1);
  CHECK(Gone(CapturePathIn(dir)));
  // Every run's process and capture handles must be released, leaving the count where it started.
  CHECK_EQ(skt::OpenHandleCount(), before);
}

void PollWithoutRun() {
  int32_t percent;
  // With nothing started there is no capture file to open, so the poll must fail with a positive
  // code.
  CHECK(Poll(&percent) > 0);
  CHECK_EQ(percent, kUntouched);
  CHECK_EQ(g->api.close(), -1);
}

struct Case {
  std::string name;
  std::function<void()> run;
};

std::vector<Case> Cases() {
  // Runs first, while the library has never started anything.
  std::vector<Case> cases = {{"poll before any run fails to open", PollWithoutRun}};
  for (const ProgressRow& row : ProgressRows()) {
    // The lambda copies the row, so it stays valid after the temporary table from ProgressRows is
    // gone.
    cases.push_back({std::string("progress: ") + row.name, [row] { RunProgressRow(row); }});
  }
  cases.insert(cases.end(),
               {
                   {"ten chunks keep the last eight", TenChunksKeepTheLastEight},
                   {"chunk longer than the buffer", ChunkLongerThanTheBuffer},
                   {"flood keeps the tail", FloodKeepsTheTail},
                   {"child ending at once keeps its output", ChildEndingAtOnceKeepsItsOutput},
                   {"child printing nothing", ChildPrintingNothing},
                   {"missing program", MissingProgram},
                   {"new run clears the previous", NewRunClearsThePrevious},
                   {"capture file place", CaptureFilePlace},
                   {"limits", Limits},
                   {"command line words", CommandLineWords},
                   {"argument checks", ArgumentChecks},
                   {"no leaked handles", NoLeakedHandles},
               });
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered output means each case's lines are printed even if a later case hangs or crashes.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Context context;
  g = &context;
  std::string library = skt::ExeDir() + skt::Separator() + skt::LibraryFileName();
  context.child = skt::ExeDir() + skt::Separator() + skt::ChildFileName();
  std::string filter;
  // By default the library and child are looked for next to this program. Any other argument
  // becomes the filter, and the last one wins.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--lib" && i + 1 < argc) {
      library = argv[++i];
    } else if (arg == "--child" && i + 1 < argc) {
      context.child = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      context.runs = std::atoi(argv[++i]);
    } else {
      filter = arg;
    }
  }
  std::string error;
  if (!skt::LoadApi(library, &context.api, &error)) {
    std::printf("cannot load %s: %s\n", library.c_str(), error.c_str());
    return 1;
  }
  context.codes = skt::PlatformCodes();
  context.root = skt::MakeTempDir();
  if (context.root.empty()) {
    std::printf("cannot make a temporary directory\n");
    return 1;
  }

  int passed = 0, failed = 0;
  for (const Case& c : Cases()) {
    // The filter matches any part of a case name.
    if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
    context.caseName = c.name;
    context.caseFailures = 0;
    c.run();
    if (context.caseFailures == 0) {
      ++passed;
      std::printf("PASS  %s\n", c.name.c_str());
    } else {
      ++failed;
      std::printf("FAIL  %s\n", c.name.c_str());
    }
  }
  // This releases a run a failed case may have left open, so the capture file does not keep its
  // directory from being removed.
  g->api.close();
  // The case directories are removed from the newest down, then the root.
  for (int i = context.caseCounter; i >= 1; --i) {
    skt::RemoveDir(context.root + skt::Separator() + "case" + std::to_string(i));
  }
  skt::RemoveDir(context.root);
  std::printf("spawnkit cases: %d passed, %d failed\n", passed, failed);
  // A run in which no case passed, such as a filter that matched nothing, also exits with 1.
  return failed == 0 && passed > 0 ? 0 : 1;
}

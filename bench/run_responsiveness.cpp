// How quickly the window answers while a flash tool runs. A real child is started through the real
// process runner and watched like an update run (a wait step, then a status poll, until it ends),
// once with the window host's wait (an event loop ended by a timer or by the process's end) and
// once with the older blocking loop (a blocking wait of up to 500 ms, then pending events). During
// each run another thread posts events to an object in the window thread at random times; the
// handling latency of every event, how late the end of the child is seen, and the process's CPU
// time are reported. Not a test; a measurement.
//
//   run_responsiveness [--seconds N] [--mean-ms M] [--seed S] [--lib-dir DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "qt_host.h"

namespace {

using Clock = std::chrono::steady_clock;
using tiltdesk::ProcessRunner;

constexpr int kWaitStepMs = 500;  // the progress cadence of an update run
constexpr int kChildSteps = 20;
constexpr int kCounterColumn = 68;  // where a flash tool's progress counter stands in its line

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double CpuSeconds(int who) {
  rusage use{};
  getrusage(who, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct Options {
  int seconds = 10;
  double meanMs = 100;
  unsigned seed = 9;
  std::string self;
  std::string libDir = SPAWNKIT_DIR;
};

// Carries the moment it was posted, so its receiver can tell how long it waited.
class StampedEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    static const QEvent::Type kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  explicit StampedEvent(Clock::time_point posted) : QEvent(Kind()), posted_(posted) {}
  Clock::time_point posted() const { return posted_; }

 private:
  Clock::time_point posted_;
};

class LatencyRecorder : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != StampedEvent::Kind()) return QObject::event(e);
    const Clock::time_point now = Clock::now();
    samples.push_back({static_cast<StampedEvent*>(e)->posted(), now});
    return true;
  }
  struct Sample {
    Clock::time_point posted;
    Clock::time_point handled;
  };
  std::vector<Sample> samples;
};

// Posts events at exponentially spread times until told to stop.
class Poster {
 public:
  Poster(QObject* receiver, double meanMs, unsigned seed)
      : thread_([this, receiver, meanMs, seed] { Run(receiver, meanMs, seed); }) {}
  ~Poster() { Stop(); }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run(QObject* receiver, double meanMs, unsigned seed) {
    std::mt19937 random(seed);
    std::exponential_distribution<double> gap(1.0 / meanMs);
    Clock::time_point next = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      next += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double, std::milli>(gap(random)));
      if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
      QCoreApplication::postEvent(receiver, new StampedEvent(Clock::now()));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// The child: a stand-in flash tool that writes a progress line per step, one write each, and as
// its very last act writes the time of its end (the system-wide monotonic clock, the same one
// steady_clock reads here) to stampPath, so the end can be compared with the moment the wait saw
// it. What remains after the stamp is the system's own teardown of the process.
int ChildRun(int seconds, const char* stampPath) {
  const int stamp = open(stampPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (stamp < 0) return 3;
  const long stepMs = seconds * 1000L / kChildSteps;
  for (int left = kChildSteps; left > 0; --left) {
    char line[kCounterColumn + 16];
    std::memset(line, '.', kCounterColumn);
    const int tail = std::snprintf(line + kCounterColumn, 16, "%d\n", left);
    if (write(1, line, kCounterColumn + static_cast<size_t>(tail)) < 0) return 4;
    timespec pause{stepMs / 1000, (stepMs % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%lld\n",
                                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  if (write(stamp, text, static_cast<size_t>(length)) != length) return 5;
  _exit(0);
}

// The child's end, as it wrote it; false when there is none.
bool ReadStamp(const std::string& path, Clock::time_point* ended) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  long long ns = 0;
  const bool read = std::fscanf(file, "%lld", &ns) == 1;
  std::fclose(file);
  *ended = Clock::time_point(std::chrono::nanoseconds(ns));
  return read;
}

struct Result {
  const char* mode;
  size_t events = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;
  double endSeenMs = -1;  // negative: not measured
  double wallS = 0;
  double cpuMs = 0;
  double cpuPercent = 0;
  double guiCpuPercent = 0;
  int exitCode = -1;
};

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  // Nearest rank.
  size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
  return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

enum class Mode { kEventLoop, kBlockingLoop };

bool RunOnce(Mode mode, const Options& options, ProcessRunner& runner, tiltdesk::QtHost& host,
             const std::string& captureDir, Result* result) {
  const std::string stampPath = captureDir + "/end-stamp";
  std::remove(stampPath.c_str());
  const std::string command = "\"" + options.self + "\" --child-run " +
                              std::to_string(options.seconds) + " \"" + stampPath + "\"";

  LatencyRecorder recorder;
  int32_t process = 0;
  int32_t started = -1;
  if (runner.ExecuteAndReturn(command, captureDir, &process, &started) != 0 || started != 0) {
    std::fprintf(stderr, "could not start %s\n", options.self.c_str());
    return false;
  }
  const double cpuBefore = CpuSeconds(RUSAGE_SELF);
  const double guiCpuBefore = CpuSeconds(RUSAGE_THREAD);
  const Clock::time_point begin = Clock::now();
  Poster poster(&recorder, options.meanMs, options.seed);

  int32_t wait = ProcessRunner::kWaitTimeout;
  while (wait == ProcessRunner::kWaitTimeout) {
    if (mode == Mode::kEventLoop) {
      wait = host.WaitForProcess(runner, process, kWaitStepMs);
    } else {
      wait = runner.WaitForProcess(process, kWaitStepMs);
      QCoreApplication::processEvents();
    }
    int32_t percent = 0;
    runner.CheckRomburnStatus(&percent);
  }
  const Clock::time_point seen = Clock::now();
  const double cpuAfter = CpuSeconds(RUSAGE_SELF);
  const double guiCpuAfter = CpuSeconds(RUSAGE_THREAD);
  poster.Stop();
  // Events still queued when the loop ended wait for whatever runs next; hand them out now so
  // their wait is counted.
  QCoreApplication::processEvents();

  runner.CloseStatusHandle();
  int32_t code = -1;
  if (wait == ProcessRunner::kWaitEnded) runner.ExitCode(process, &code);
  runner.CloseProcess(process);

  std::vector<double> latencies;
  // Events posted after the loop ended are left out: the loop no longer waited for them.
  for (const LatencyRecorder::Sample& s : recorder.samples) {
    if (s.posted <= seen) latencies.push_back(Ms(s.handled - s.posted));
  }
  std::sort(latencies.begin(), latencies.end());
  const double wallS = Ms(seen - begin) / 1000.0;
  result->events = latencies.size();
  result->p50 = Percentile(latencies, 50);
  result->p99 = Percentile(latencies, 99);
  result->max = latencies.empty() ? 0 : latencies.back();
  Clock::time_point ended;
  if (ReadStamp(stampPath, &ended)) result->endSeenMs = Ms(seen - ended);
  std::remove(stampPath.c_str());
  result->wallS = wallS;
  result->cpuMs = (cpuAfter - cpuBefore) * 1000.0;
  result->cpuPercent = (cpuAfter - cpuBefore) / wallS * 100.0;
  result->guiCpuPercent = (guiCpuAfter - guiCpuBefore) / wallS * 100.0;
  result->exitCode = code;
  return true;
}

void PrintRow(const Result& r) {
  char endSeen[32] = "n/a";
  if (r.endSeenMs >= 0) std::snprintf(endSeen, sizeof endSeen, "%.3f", r.endSeenMs);
  std::printf("%-14s %7zu %8.3f %8.3f %8.3f %10s %7.2f %8.1f %7.3f %7.3f %5d\n", r.mode, r.events,
              r.p50, r.p99, r.max, endSeen, r.wallS, r.cpuMs, r.cpuPercent, r.guiCpuPercent,
              r.exitCode);
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (option == "--seconds") {
      options->seconds = std::atoi(value);
    } else if (option == "--mean-ms") {
      options->meanMs = std::atof(value);
    } else if (option == "--seed") {
      options->seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (option == "--lib-dir") {
      options->libDir = value;
    } else {
      return false;
    }
  }
  return options->seconds > 0 && options->meanMs > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child-run") == 0)
    return ChildRun(std::atoi(argv[2]), argv[3]);
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: run_responsiveness [--seconds N] [--mean-ms M] [--seed S]"
                 " [--lib-dir DIR]\n");
    return 2;
  }
  char self[4096];
  const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLength <= 0) {
    std::perror("readlink /proc/self/exe");
    return 1;
  }
  options.self.assign(self, static_cast<size_t>(selfLength));
  // No display is needed; only the event machinery is measured.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  tiltdesk::QtHost host;

  std::unique_ptr<ProcessRunner> runner = tiltdesk::MakeRealProcessRunner(options.libDir);
  tiltdesk::Error error;
  if (!runner->Bind(&error)) {
    std::fprintf(stderr, "process runner: %s\n", error.text.c_str());
    return 1;
  }
  char captureTemplate[] = "/tmp/tiltdesk-responsiveness-XXXXXX";
  if (!mkdtemp(captureTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string captureDir = captureTemplate;

  std::printf(
      "monitored run of %d s each (wait step %d ms, status poll after each step), events "
      "posted with exponential gaps of mean %.0f ms, seed %u\n\n",
      options.seconds, kWaitStepMs, options.meanMs, options.seed);
  Result eventLoop{"event loop"};
  Result blocking{"blocking loop"};
  const bool ran = RunOnce(Mode::kEventLoop, options, *runner, host, captureDir, &eventLoop) &&
                   RunOnce(Mode::kBlockingLoop, options, *runner, host, captureDir, &blocking);
  std::remove((captureDir + "/SPAWNTMP.DAT").c_str());
  rmdir(captureDir.c_str());
  if (!ran) return 1;

  std::printf("%-14s %7s %8s %8s %8s %10s %7s %8s %7s %7s %5s\n", "mode", "events", "p50 ms",
              "p99 ms", "max ms", "end seen", "wall s", "CPU ms", "CPU %", "GUI %", "exit");
  PrintRow(eventLoop);
  PrintRow(blocking);
  auto ratio = [](double b, double a) { return a > 0 ? b / a : 0.0; };
  std::printf("\nratio blocking/event loop: p99 %.1fx, max %.1fx, p50 %.1fx\n",
              ratio(blocking.p99, eventLoop.p99), ratio(blocking.max, eventLoop.max),
              ratio(blocking.p50, eventLoop.p50));
  std::printf("target for the event loop: p99 <= 50 ms (%s), CPU <= 1%% of a core (%s)\n",
              eventLoop.p99 <= 50 ? "met" : "NOT met",
              eventLoop.cpuPercent <= 1 ? "met" : "NOT met");
  std::printf(
      "(end seen: ms from the child's last act, a time stamp it writes just before it exits, to "
      "the wait loop's return, so it includes the system's teardown of the child; CPU: whole "
      "process, user+sys, %% of one core; GUI: the "
      "waiting thread alone)\n");
  return 0;
}

/*
 * Turns SIGTERM and SIGINT into calls made from the Qt event loop. The handler writes one byte to
 * a non-blocking pipe, and a socket notifier on the read end calls request once for each byte
 * read. The destructor restores the default handlers before it closes the pipe.
 */
#include "termination_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tiltdesk {
namespace {

int pipeEnds[2] = {-1, -1};

void Note(int) {
  // write may change errno, and the interrupted code must find its own value afterwards.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds enough requests.
  if (write(pipeEnds[1], &byte, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

TerminationWatch::TerminationWatch(std::function<void()> request) : request_(std::move(request)) {
  // Without a pipe no handler is installed, so both signals keep their default action.
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    ssize_t n = read(pipeEnds[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) request_();
  });
  struct sigaction note {};
  note.sa_handler = Note;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &note, nullptr);
  sigaction(SIGINT, &note, nullptr);
}

TerminationWatch::~TerminationWatch() {
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  notifier_.reset();
  for (int& end : pipeEnds) {
    if (end >= 0) close(end);
    end = -1;
  }
}

}  // namespace tiltdesk

/* spawnkit on POSIX systems: the process handle is the child's process id. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "spawnkit-core.h"

extern char** environ;

/* The library's read handle on the capture file. It is opened before the child starts and kept
   until CloseStatusHandle, so output of a child that ends before the first poll is not lost. */
static int Reader = -1;
/* Set once a poll has taken the read handle into use: only then does CloseStatusHandle count it
   as open. */
static int Polled;
static struct stat ReaderFile;

/* Closes the read handle and removes the capture file, but only while the path still names the
   file that the handle was opened on. Returns SPAWNKIT_CLOSED, SPAWNKIT_CLOSE_FAILED or
   SPAWNKIT_NOTHING_OPEN. */
static int ReleaseCaptureFile(void) {
  if (Reader < 0) return SPAWNKIT_NOTHING_OPEN;
  struct stat named;
  if (lstat(sk_capture_path(), &named) == 0 && named.st_dev == ReaderFile.st_dev &&
      named.st_ino == ReaderFile.st_ino) {
    unlink(sk_capture_path());
  }
  int closed = close(Reader) == 0;
  Reader = -1;
  Polled = 0;
  return closed ? SPAWNKIT_CLOSED : SPAWNKIT_CLOSE_FAILED;
}

static int OpenReader(void) {
  int fd = open(sk_capture_path(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  if (fstat(fd, &ReaderFile) != 0) {
    int error = errno;
    close(fd);
    return error;
  }
  Reader = fd;
  return 0;
}

/* A fresh file, never one reached through a link that someone left at the name. */
static int CreateCapture(int* fd) {
  if (unlink(sk_capture_path()) != 0 && errno != ENOENT) return errno;
  int created = open(sk_capture_path(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (created < 0) return errno;
  /* dup2 onto the same number would keep close-on-exec set, so keep clear of 0..2. */
  if (created <= STDERR_FILENO) {
    int moved = fcntl(created, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int error = errno;
    close(created);
    if (moved < 0) {
      unlink(sk_capture_path());
      return error;
    }
    created = moved;
  }
  *fd = created;
  return 0;
}

static int Spawn(char** words, int capture, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) return error;
  error = posix_spawnattr_init(&attributes);
  if (error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  sigset_t noSignals, allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  sigdelset(&allSignals, SIGKILL);
  sigdelset(&allSignals, SIGSTOP);
  /* The child gets default signal handling and its own process group, so the caller's
     terminal interrupt and ignored or blocked signals do not carry over. */
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, capture, STDIN_FILENO);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, capture, STDOUT_FILENO);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, capture, STDERR_FILENO);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &noSignals);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &allSignals);
  if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (error == 0) {
    error = posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  /* posix_spawnp reports a failed exec (such as ENOENT) as its own result. */
  if (error == 0) error = posix_spawnp(pid, words[0], &actions, &attributes, words, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

static int32_t Fail(int error) {
  errno = error;
  return error;
}

SPAWNKIT_API int32_t SPAWNKIT_CALL ExecuteAndReturn(const char* commandLine, const char* directory,
                                                    int32_t* processHandle, int32_t* started) {
  if (processHandle) *processHandle = 0;
  if (started) *started = SPAWNKIT_NOT_STARTED;
  if (!commandLine || !directory || !processHandle || !started) return Fail(EINVAL);

  ReleaseCaptureFile();
  sk_reset_run();
  if (sk_set_capture_path(directory, '/') != 0) return Fail(ENAMETOOLONG);
  size_t length = strlen(commandLine);
  /* Running a cut command line could run a different command, so a long one is refused. */
  if (length > SPAWNKIT_MAX_COMMAND) return Fail(E2BIG);

  char storage[SPAWNKIT_MAX_COMMAND + 1];
  char* words[(SPAWNKIT_MAX_COMMAND + 1) / 2 + 2];
  if (sk_split_words(commandLine, storage, words) == 0) return Fail(ENOENT);

  int capture = -1;
  int error = CreateCapture(&capture);
  if (error != 0) return Fail(error);
  error = OpenReader();
  if (error != 0) {
    close(capture);
    unlink(sk_capture_path());
    return Fail(error);
  }
  pid_t pid;
  error = Spawn(words, capture, &pid);
  close(capture);
  if (error != 0) {
    ReleaseCaptureFile();
    return Fail(error);
  }
  *processHandle = (int32_t)pid;
  *started = SPAWNKIT_STARTED;
  return SPAWNKIT_OK;
}

SPAWNKIT_API int32_t SPAWNKIT_CALL CheckRomburnStatus(int32_t* percent) {
  if (!percent) return Fail(EINVAL);
  if (!Polled) {
    if (Reader < 0) {
      int error = OpenReader();
      if (error != 0) return Fail(error);
    }
    Polled = 1;
  }
  char buffer[SPAWNKIT_CHUNK_SIZE + 1];
  ssize_t got;
  do {
    got = read(Reader, buffer, SPAWNKIT_CHUNK_SIZE);
  } while (got < 0 && errno == EINTR);
  *percent = got < 0 ? sk_last_percent() : sk_take_read(buffer, (size_t)got);
  return SPAWNKIT_OK;
}

SPAWNKIT_API int32_t SPAWNKIT_CALL GetLastReadBuffer(char* buffer, int32_t bufferSize,
                                                     int32_t index) {
  return sk_copy_chunk(buffer, bufferSize, index);
}

SPAWNKIT_API int32_t SPAWNKIT_CALL CloseStatusHandle(void) {
  int polled = Polled;
  int result = ReleaseCaptureFile();
  return polled ? result : SPAWNKIT_NOTHING_OPEN;
}

/* Unloading (or ending the process normally) must not leave a capture file behind. */
__attribute__((destructor)) static void Unload(void) {
  ReleaseCaptureFile();
  sk_reset_run();
}

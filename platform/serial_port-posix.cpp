/*
 * Drives a serial device on POSIX through one non-blocking file descriptor. Open maps the port
 * number to a device path through SerialPortPaths, then takes an advisory lock and sets a raw line
 * from the settings string. Reads, writes, waits and the lost-line check all go through poll,
 * read, write and ioctl on that descriptor. The error of each opening is kept per port number for
 * LastOpenError.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "line_settings.h"
#include "serial_port.h"
#include "serial_port_trouble.h"

namespace tiltdesk {

std::string SerialPortPaths::PathOf(int portNumber) const {
  auto it = ports_.find(portNumber);
  if (it != ports_.end()) return it->second.path;
  // Once UseDetected has run, a port that nobody named and nothing was found for has no device.
  // Before that, COMn falls back to /dev/ttyS(n-1), so COM1 gives /dev/ttyS0.
  if (detected_) return "";
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

namespace {

// How long a write waits for a full output queue to drain before it counts the line as dead.
constexpr int kDrainWaitMs = 1000;

// Every speed of kLineSpeeds has its constant.
speed_t BaudConstant(long baud) {
  switch (baud) {
    case 300:
      return B300;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return 0;
  }
}

tcflag_t DataBitsFlag(int bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      // Any count other than 5, 6 or 7 gives eight data bits.
      return CS8;
  }
}

// A raw line with no handshaking, in the settings read from "9600,N,8,1".
bool ApplySettings(termios* tio, const std::string& settings, Error* err) {
  LineSettings line;
  if (!ParseLineSettings(settings, &line, err)) {
    // The parser's text is kept, and only the code is replaced with EINVAL.
    if (err) err->code = EINVAL;
    return false;
  }
  const speed_t speed = BaudConstant(line.baud);
  // cfmakeraw comes first because it clears echo, canonical input and translation. It also sets
  // CS8, which the CSIZE clear below removes before DataBitsFlag sets the real size.
  cfmakeraw(tio);
  cfsetispeed(tio, speed);
  cfsetospeed(tio, speed);
  // CLOCAL makes the line ignore the modem control lines, so reads never wait for a carrier. CREAD
  // turns the receiver on.
  tio->c_cflag |= CLOCAL | CREAD;
  tio->c_cflag &= ~(CRTSCTS | PARENB | PARODD | CSTOPB | CSIZE);
  tio->c_iflag &= ~(IXON | IXOFF | IXANY);
  if (line.parity == LineSettings::Parity::kEven) tio->c_cflag |= PARENB;
  if (line.parity == LineSettings::Parity::kOdd) tio->c_cflag |= PARENB | PARODD;
  tio->c_cflag |= DataBitsFlag(line.dataBits);
  if (line.stopBits == 2) tio->c_cflag |= CSTOPB;
  // With VMIN and VTIME both zero, a read returns at once with whatever is there, which is what
  // lets ReadAll drain the queue until it is empty.
  tio->c_cc[VMIN] = 0;
  tio->c_cc[VTIME] = 0;
  return true;
}

class PosixSerialPort : public SerialPort {
 public:
  explicit PosixSerialPort(SerialPortPaths paths) : paths_(std::move(paths)) {}
  ~PosixSerialPort() override { Close(); }

  bool Open(int portNumber, const std::string& settings, Error* err) override {
    Error why;
    bool opened = OpenDevice(paths_.PathOf(portNumber), settings, &why);
    // The result is stored even on success, where it is a default Error, so LastOpenError only
    // ever tells about the latest attempt.
    lastOpenErrors_[portNumber] = why;
    if (!opened && err) *err = why;
    return opened;
  }

  std::string DeviceText(int portNumber) const override { return paths_.Describe(portNumber); }

  Error LastOpenError(int portNumber) const override {
    auto it = lastOpenErrors_.find(portNumber);
    return it == lastOpenErrors_.end() ? Error() : it->second;
  }

  void Close() override {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

  bool IsOpen() const override { return fd_ >= 0; }

  int BytesWaiting() override {
    if (fd_ < 0) return 0;
    int n = 0;
    // If FIONREAD fails, nothing is reported as waiting.
    if (ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n;
  }

  std::string ReadAll() override {
    std::string out;
    if (fd_ < 0) return out;
    char buf[4096];
    // Reads go in chunks of up to 4096 bytes, capped so the result never exceeds kMaxReadBytes. A
    // read of zero, or EAGAIN on an empty queue, ends the loop.
    while (out.size() < kMaxReadBytes) {
      ssize_t n = read(fd_, buf, std::min(sizeof buf, kMaxReadBytes - out.size()));
      if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // nothing more waiting, or the line is gone (EIO after a hang-up)
    }
    return out;
  }

  bool WaitReadable(int timeoutMs) override {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
      // A negative timeoutMs makes poll wait with no limit.
      n = poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    // A hang-up or error counts as readable: the next read returns at once with nothing.
    return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  bool LineLost() override {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
      // A zero timeout only looks and never waits. POLLIN alone does not count, because bytes
      // waiting do not mean the line is lost.
      n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  bool Write(const std::string& data) override {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
      // A partial write resumes from `done`, so every byte is sent exactly once.
      ssize_t n = write(fd_, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // The output queue is full: wait a little for it to drain, but never hang on a dead line.
        pollfd p{fd_, POLLOUT, 0};
        // Both a time-out (0) and a poll error end the write with false. Bytes already handed over
        // stay sent.
        if (poll(&p, 1, kDrainWaitMs) <= 0) return false;
        continue;
      }
      return false;
    }
    return true;
  }

 private:
  bool OpenDevice(const std::string& path, const std::string& settings, Error* err) {
    // Closing first means a failed opening always leaves the port closed.
    Close();
    // An empty path comes from PathOf after detection found no device for this port.
    if (path.empty()) {
      Error::Set(err, ENODEV,
                 "no serial device found \u2014 connect the USB-serial adapter, or name the "
                 "device with --com1 PATH");
      err->notFound = true;
      return false;
    }
    // O_NOCTTY keeps the device from becoming the program's controlling terminal. O_NONBLOCK stops
    // open from waiting for a carrier and makes every later read and write return at once.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int code = errno;
      if (code == EACCES || code == EPERM) {
        Error::Set(err, code, PermissionDeniedText(path));
      } else if (code == EBUSY) {
        // Another program opened it for exclusive use.
        Error::Set(err, code, InUseText(path));
      } else {
        Error::Set(err, code, path + ": " + std::strerror(code));
        // These codes mean the device itself is missing, and notFound lets callers tell that apart
        // from other failures.
        err->notFound = code == ENOENT || code == ENODEV || code == ENXIO;
      }
      return false;
    }
    // Serial programs agree on an advisory lock; one that holds it owns the port.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      Error::Set(err, EBUSY, InUseText(path));
      return false;
    }
    termios tio;
    // tcgetattr fails on a file that is not a terminal, which is how a wrong path to an ordinary
    // file is told apart.
    if (tcgetattr(fd, &tio) != 0) {
      Error::Set(err, errno, path + ": not a serial port (" + std::strerror(errno) + ")");
      close(fd);
      return false;
    }
    Error settingsError;
    if (!ApplySettings(&tio, settings, &settingsError) || tcsetattr(fd, TCSANOW, &tio) != 0) {
      // A parsing failure already carries its text. A tcsetattr failure leaves the text empty, so
      // it is built from errno here.
      if (settingsError.text.empty())
        settingsError = Error{errno, path + ": " + std::strerror(errno)};
      *err = settingsError;
      close(fd);
      return false;
    }
    // This discards whatever was received or queued before the new settings took effect.
    tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    return true;
  }

  SerialPortPaths paths_;
  int fd_ = -1;
  // Holds the error of the latest Open for each port number.
  std::map<int, Error> lastOpenErrors_;
};

}  // namespace

std::unique_ptr<SerialPort> MakeRealSerialPort(const SerialPortPaths& paths) {
  return std::make_unique<PosixSerialPort>(paths);
}

}  // namespace tiltdesk

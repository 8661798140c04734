#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>

#include "error_text-win32.h"
#include "line_settings.h"
#include "serial_port.h"

namespace tiltdesk {

std::string SerialPortPaths::PathOf(int portNumber) const {
  auto it = ports_.find(portNumber);
  if (it != ports_.end()) return it->second.path;
  // The device namespace form works for COM10 and above too, where the bare name does not.
  return "\\\\.\\COM" + std::to_string(portNumber);
}

namespace {

// Step of the wait for received bytes: short enough that a reply is seen at once, long enough
// that an idle wait costs nothing.
constexpr DWORD kWaitStepMs = 5;
// How long a write waits for the line to take its bytes before it counts the line as dead.
constexpr DWORD kDrainWaitMs = 1000;
// The most one write call hands over.
constexpr size_t kWriteChunkBytes = 1 << 16;

// The line in the settings read from "9600,N,8,1", with no handshaking.
bool ApplySettings(DCB* dcb, const std::string& settings, Error* err) {
  LineSettings line;
  if (!ParseLineSettings(settings, &line, err)) {
    if (err) err->code = ERROR_INVALID_PARAMETER;
    return false;
  }
  dcb->BaudRate = static_cast<DWORD>(line.baud);
  dcb->fBinary = TRUE;
  switch (line.parity) {
    case LineSettings::Parity::kEven:
      dcb->Parity = EVENPARITY;
      break;
    case LineSettings::Parity::kOdd:
      dcb->Parity = ODDPARITY;
      break;
    case LineSettings::Parity::kNone:
      dcb->Parity = NOPARITY;
      break;
  }
  dcb->fParity = dcb->Parity != NOPARITY;
  dcb->ByteSize = static_cast<BYTE>(line.dataBits);
  dcb->StopBits = line.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  // No handshaking: the console cable carries no flow-control lines that could be trusted.
  dcb->fOutxCtsFlow = FALSE;
  dcb->fOutxDsrFlow = FALSE;
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fRtsControl = RTS_CONTROL_ENABLE;
  dcb->fDsrSensitivity = FALSE;
  dcb->fOutX = FALSE;
  dcb->fInX = FALSE;
  dcb->fErrorChar = FALSE;
  dcb->fNull = FALSE;
  dcb->fAbortOnError = FALSE;
  return true;
}

class Win32SerialPort : public SerialPort {
 public:
  explicit Win32SerialPort(SerialPortPaths paths) : paths_(std::move(paths)) {}
  ~Win32SerialPort() override { Close(); }

  bool Open(int portNumber, const std::string& settings, Error* err) override {
    Close();
    std::string path = paths_.PathOf(portNumber);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      // A port is opened for exclusive use; another program holding it shows up as one of these.
      if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
        Error::Set(err, static_cast<int>(code), path + ": in use by another program");
      } else {
        Error::Set(err, static_cast<int>(code), path + ": " + Win32ErrorText(code));
      }
      return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) {
      DWORD code = GetLastError();
      Error::Set(err, static_cast<int>(code),
                 path + ": not a serial port (" + Win32ErrorText(code) + ")");
      CloseHandle(h);
      return false;
    }
    Error settingsError;
    if (!ApplySettings(&dcb, settings, &settingsError) || !SetCommState(h, &dcb)) {
      if (settingsError.text.empty()) {
        DWORD code = GetLastError();
        settingsError = Error{static_cast<int>(code), path + ": " + Win32ErrorText(code)};
      }
      if (err) *err = settingsError;
      CloseHandle(h);
      return false;
    }
    // Reads return at once with what is there; writes give up after a while instead of hanging
    // on a line that never drains.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kDrainWaitMs;
    if (!SetCommTimeouts(h, &timeouts)) {
      DWORD code = GetLastError();
      Error::Set(err, static_cast<int>(code), path + ": " + Win32ErrorText(code));
      CloseHandle(h);
      return false;
    }
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    handle_ = h;
    return true;
  }

  void Close() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
  }

  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

  int BytesWaiting() override {
    COMSTAT status;
    if (!Status(&status)) return 0;
    return static_cast<int>(std::min<DWORD>(status.cbInQue, INT32_MAX));
  }

  std::string ReadAll() override {
    std::string out;
    if (handle_ == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    while (out.size() < kMaxReadBytes) {
      DWORD got = 0;
      DWORD want = static_cast<DWORD>(std::min(sizeof buf, kMaxReadBytes - out.size()));
      if (!::ReadFile(handle_, buf, want, &got, nullptr) || got == 0) break;
      out.append(buf, got);
    }
    return out;
  }

  bool WaitReadable(int timeoutMs) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    // The comm API has no wait that also times out without overlapped handles, so the queue is
    // looked at in short steps.
    ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    for (;;) {
      COMSTAT status;
      // A line that cannot be asked any more counts as readable: the next read returns at once.
      if (!Status(&status) || status.cbInQue > 0) return true;
      ULONGLONG now = GetTickCount64();
      if (timeoutMs >= 0 && now >= deadline) return false;
      DWORD step = kWaitStepMs;
      if (timeoutMs >= 0) step = static_cast<DWORD>(std::min<ULONGLONG>(step, deadline - now));
      Sleep(step);
    }
  }

  // A device that went away (an adapter pulled out) can no longer be asked for its state.
  bool LineLost() override {
    COMSTAT status;
    return handle_ != INVALID_HANDLE_VALUE && !Status(&status);
  }

  bool Write(const std::string& data) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    while (done < data.size()) {
      DWORD put = 0;
      DWORD want = static_cast<DWORD>(std::min(data.size() - done, kWriteChunkBytes));
      // A write that moved nothing ran into the write time-out: the line does not drain.
      if (!::WriteFile(handle_, data.data() + done, want, &put, nullptr) || put == 0) return false;
      done += put;
    }
    return true;
  }

 private:
  bool Status(COMSTAT* status) {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    DWORD errors = 0;
    return ClearCommError(handle_, &errors, status) != 0;
  }

  SerialPortPaths paths_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

std::unique_ptr<SerialPort> MakeRealSerialPort(const SerialPortPaths& paths) {
  return std::make_unique<Win32SerialPort>(paths);
}

}  // namespace tiltdesk

#include "platform/linux/crash_handler.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tilewick::CrashHandler {

namespace {

int pendingFd = -1;
constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
alignas(16) char alternateStack[65536];

// A fixed buffer filled without allocation.
struct Writer {
  char text[8192];
  size_t size = 0;

  void put(const char* s) {
    while (*s && size < sizeof text) text[size++] = *s++;
  }
  void putUnsigned(unsigned long long v, unsigned base) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v > 0);
    while (n > 0 && size < sizeof text) text[size++] = digits[--n];
  }
  void putSigned(long long v) {
    if (v < 0) {
      put("-");
      putUnsigned(static_cast<unsigned long long>(-(v + 1)) + 1, 10);
    } else {
      putUnsigned(static_cast<unsigned long long>(v), 10);
    }
  }
  void putAddress(const void* p) {
    put("\"0x");
    putUnsigned(reinterpret_cast<uintptr_t>(p), 16);
    put("\"");
  }
};

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "?";
  }
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  if (pendingFd >= 0) {
    static Writer w;  // not on the (possibly exhausted) stack
    w.size = 0;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    w.put("{\"type\":\"crash\",\"signal\":");
    w.putSigned(sig);
    w.put(",\"signalName\":\"");
    w.put(signalName(sig));
    w.put("\",\"code\":");
    w.putSigned(info ? info->si_code : 0);
    w.put(",\"faultAddress\":");
    w.putAddress(info ? info->si_addr : nullptr);
    w.put(",\"pid\":");
    w.putSigned(getpid());
    w.put(",\"time\":");
    w.putSigned(now.tv_sec);
    w.put(",\"backtrace\":[");
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
      if (i > 0) w.put(",");
      w.putAddress(frames[i]);
    }
    w.put("]}\n");
    size_t written = 0;
    while (written < w.size) {
      const ssize_t n = write(pendingFd, w.text + written, w.size - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    fsync(pendingFd);
  }
  errno = savedErrno;
  // The handler was reset on entry: the signal now ends the process as usual.
  raise(sig);
}

std::string pendingName(pid_t pid) { return ".crash-" + std::to_string(pid) + ".pending"; }

}  // namespace

bool install(const std::string& folder) {
  const std::string path = folder + "/" + pendingName(getpid());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (pendingFd >= 0) close(pendingFd);
  pendingFd = fd;

  // The first backtrace loads its unwinder; that must not happen in the handler.
  void* warmUp[2];
  backtrace(warmUp, 2);

  stack_t stack {};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int sig : handledSignals) sigaction(sig, &action, nullptr);
  return true;
}

std::vector<std::string> collectPending(const std::string& folder) {
  std::vector<std::string> payloads;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".crash-", 0) != 0 || !name.ends_with(".pending")) continue;
    const std::string digits = name.substr(7, name.size() - 7 - 8);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno == EPERM) continue;  // still running
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!text.str().empty()) payloads.push_back(text.str());
    std::filesystem::remove(entry.path(), ec);
  }
  return payloads;
}

}  // namespace tilewick::CrashHandler

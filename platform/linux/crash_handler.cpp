#include "platform/linux/crash_handler.hpp"

#include "platform/linux/linux_diagnostics_files.hpp"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace tilewick::CrashHandler {

namespace {

int pendingFd = -1;
char pendingPath[4096];
constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
alignas(16) char alternateStack[65536];

// A fixed buffer filled without allocation and written out whenever it is full.
struct Writer {
  int fd = -1;
  std::string* out = nullptr;  // instead of the file, outside a signal handler
  char text[8192];
  size_t size = 0;

  void flush() {
    if (out != nullptr) {
      out->append(text, size);
      size = 0;
      return;
    }
    size_t written = 0;
    while (written < size) {
      const ssize_t n = write(fd, text + written, size - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    size = 0;
  }
  void putChar(char c) {
    if (size == sizeof text) flush();
    text[size++] = c;
  }
  void put(const char* s) {
    while (*s) putChar(*s++);
  }
  // A JSON string's content: quotes, backslashes and control characters escaped.
  void putEscaped(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == '"' || c == '\\') {
        putChar('\\');
        putChar(static_cast<char>(c));
      } else if (c < 0x20) {
        put("\\u00");
        putChar("0123456789abcdef"[c >> 4]);
        putChar("0123456789abcdef"[c & 15]);
      } else {
        putChar(static_cast<char>(c));
      }
    }
  }
  void putUnsigned(unsigned long long v, unsigned base) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v > 0);
    while (n > 0) putChar(digits[--n]);
  }
  void putSigned(long long v) {
    if (v < 0) {
      put("-");
      putUnsigned(static_cast<unsigned long long>(-(v + 1)) + 1, 10);
    } else {
      putUnsigned(static_cast<unsigned long long>(v), 10);
    }
  }
  void putAddress(uintptr_t p) {
    put("\"0x");
    putUnsigned(p, 16);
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

bool parseHex(const char*& s, const char* end, uintptr_t& value) {
  value = 0;
  const char* start = s;
  for (; s < end; ++s) {
    const char c = *s;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<uintptr_t>(digit);
  }
  return s > start;
}

// Copies [address, address + size) of this process's memory: false when any of
// it is not mapped now. The objects are listed for a hang report while the
// other threads run on, and one of them may unmap a file (a font let go, the
// libraries of a program ending) between the read of the maps and the read of
// its header: read directly, that would be a fault of its own.
bool copyOwnMemory(uintptr_t address, void* out, size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// The GNU build id in the notes of the ELF image mapped at [base, end), which
// is read from memory: nothing here allocates or locks.
void putBuildId(Writer& w, uintptr_t base, uintptr_t end) {
  ElfW(Ehdr) header;
  if (end - base < sizeof header || !copyOwnMemory(base, &header, sizeof header)) return;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) return;
  if (header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr)) > end - base) return;
  ElfW(Phdr) program[64];
  const int count = std::min<int>(header.e_phnum, 64);
  if (!copyOwnMemory(base + header.e_phoff, program, count * sizeof(ElfW(Phdr)))) return;
  uintptr_t bias = base;
  for (int i = 0; i < count; ++i) {
    if (program[i].p_type == PT_LOAD) {
      bias = base - (program[i].p_vaddr & ~(program[i].p_align ? program[i].p_align - 1 : 0));
      break;
    }
  }
  alignas(ElfW(Nhdr)) char notes[4096];
  for (int i = 0; i < count; ++i) {
    if (program[i].p_type != PT_NOTE) continue;
    const uintptr_t from = bias + program[i].p_vaddr;
    const size_t size = std::min<size_t>(program[i].p_memsz, sizeof notes);
    if (from < base || from + size > end) continue;  // not in the mapping we know is readable
    if (!copyOwnMemory(from, notes, size)) continue;
    size_t note = 0;
    while (note + sizeof(ElfW(Nhdr)) <= size) {
      ElfW(Nhdr) n;
      std::memcpy(&n, notes + note, sizeof n);
      const size_t name = note + sizeof(ElfW(Nhdr));
      const size_t desc = name + ((n.n_namesz + 3) & ~3u);
      const size_t next = desc + ((n.n_descsz + 3) & ~3u);
      if (next > size || next <= note) break;
      if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 && std::memcmp(notes + name, "GNU", 4) == 0) {
        w.put(",\"buildId\":\"");
        const auto* bytes = reinterpret_cast<const unsigned char*>(notes + desc);
        for (uint32_t k = 0; k < n.n_descsz; ++k) {
          w.putChar("0123456789abcdef"[bytes[k] >> 4]);
          w.putChar("0123456789abcdef"[bytes[k] & 15]);
        }
        w.put("\"");
        return;
      }
      note = next;
    }
  }
}

// The loaded objects from /proc/self/maps: each file mapped from offset 0 with
// its load address, the end of its last mapping and its build id, so that a
// backtrace address minus the base of its object is what addr2line takes.
void putObjects(Writer& w) {
  w.put(",\"objects\":[");
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) {
    w.put("]");
    return;
  }
  static char line[4096 + 256];
  static char path[4096];
  size_t pathSize = 0;
  uintptr_t base = 0, end = 0, readableEnd = 0;
  bool pending = false, first = true;
  auto finish = [&] {
    if (!pending) return;
    if (!first) w.put(",");
    first = false;
    w.put("{\"path\":\"");
    w.putEscaped(path, pathSize);
    w.put("\",\"base\":");
    w.putAddress(base);
    w.put(",\"end\":");
    w.putAddress(end);
    putBuildId(w, base, readableEnd);
    w.put("}");
    pending = false;
  };
  size_t used = 0;
  static char chunk[4096];
  for (;;) {
    const ssize_t n = read(maps, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (chunk[i] != '\n') {
        if (used < sizeof line) line[used++] = chunk[i];
        continue;
      }
      // "start-end perms offset dev inode path"
      const char* s = line;
      const char* e = line + used;
      used = 0;
      uintptr_t start = 0, stop = 0, offset = 0;
      if (!parseHex(s, e, start) || s == e || *s++ != '-' || !parseHex(s, e, stop)) continue;
      const char* perms = ++s;
      if (e - perms < 5) continue;
      s += 5;
      if (!parseHex(s, e, offset)) continue;
      int fields = 0;  // skip the device and the inode
      while (s < e && fields < 2) {
        while (s < e && *s == ' ') ++s;
        while (s < e && *s != ' ') ++s;
        ++fields;
      }
      while (s < e && *s == ' ') ++s;
      if (s == e || *s != '/') continue;  // anonymous, heap, stack, vdso
      const size_t length = static_cast<size_t>(e - s);
      const bool same = pending && length == pathSize && std::memcmp(s, path, length) == 0;
      if (same) {
        end = stop;
        continue;
      }
      if (offset != 0) continue;
      finish();
      if (length > sizeof path) continue;
      std::memcpy(path, s, length);
      pathSize = length;
      base = start;
      end = stop;
      readableEnd = perms[0] == 'r' ? stop : start;
      pending = true;
    }
  }
  finish();
  close(maps);
  w.put("]");
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  if (pendingFd >= 0) {
    static Writer w;  // not on the (possibly exhausted) stack
    w.fd = pendingFd;
    w.size = 0;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    w.put("{\"type\":\"crash\",\"signal\":");
    w.putSigned(sig);
    w.put(",\"signalName\":\"");
    w.put(signalName(sig));
    w.put("\",\"code\":");
    w.putSigned(info ? info->si_code : 0);
    // A signal sent by a process (kill, sigqueue, tgkill) has a sender, not a
    // faulting address: si_addr would read the sender's pid and uid.
    if (info && info->si_code <= 0) {
      w.put(",\"senderPid\":");
      w.putSigned(info->si_pid);
      w.put(",\"senderUid\":");
      w.putSigned(info->si_uid);
    } else {
      w.put(",\"faultAddress\":");
      w.putAddress(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    }
    w.put(",\"pid\":");
    w.putSigned(getpid());
    w.put(",\"time\":");
    w.putSigned(now.tv_sec);
    w.put(",\"backtrace\":[");
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
      if (i > 0) w.put(",");
      w.putAddress(reinterpret_cast<uintptr_t>(frames[i]));
    }
    w.put("]");
    putObjects(w);
    w.put("}\n");
    w.flush();
    fsync(pendingFd);
  }
  errno = savedErrno;
  // The handler was reset on entry: the signal now ends the process as usual.
  raise(sig);
}

}  // namespace

std::string pendingName(std::string_view kind) {
  std::random_device random;
  char token[17];
  std::snprintf(token, sizeof token, "%08x%08x", random(), random());
  return "." + std::string(kind) + "-" + std::to_string(getpid()) + "-" + token + ".pending";
}

std::string loadedObjects() {
  std::string text;
  Writer w;
  w.out = &text;
  putObjects(w);
  w.flush();
  return text;
}

bool install(const std::string& folder) {
  if (pendingFd >= 0) return true;
  const std::string path = folder + "/" + pendingName("crash");
  if (path.size() >= sizeof pendingPath) return false;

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

  // The pending file comes last: once it exists, the handler is in place
  // (until then the handler writes nothing and the signal ends the process).
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    for (const int sig : handledSignals) signal(sig, SIG_DFL);
    return false;
  }
  // Held while the process lives: the collector of a later start knows this
  // file's process has ended when it can take the lock.
  flock(fd, LOCK_EX | LOCK_NB);
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  pendingFd = fd;
  return true;
}

void finish() {
  if (pendingFd < 0) return;
  for (const int sig : handledSignals) signal(sig, SIG_DFL);
  unlink(pendingPath);
  close(pendingFd);
  pendingFd = -1;
}

Installed::Installed(const std::string& folder) {
  (void)createPrivateFolders(folder);
  install(folder);
}

std::vector<std::string> collectPending(const std::string& folder, std::string_view kind) {
  const std::string prefix = "." + std::string(kind) + "-";
  std::vector<std::string> payloads;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || !name.ends_with(".pending")) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A running process (this one too) holds the lock on its own file.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    std::string text;
    char chunk[65536];
    ssize_t n = 0;
    while (text.size() < (4u << 20) && ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)))
      if (n > 0) text.append(chunk, static_cast<size_t>(n));
    close(fd);
    if (!text.empty()) payloads.push_back(std::move(text));
    std::filesystem::remove(entry.path(), ec);
  }
  return payloads;
}

}  // namespace tilewick::CrashHandler

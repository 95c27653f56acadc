// Fault handler and crash-test timer. Everything the handler needs (dump path, build id,
// alternate stack, unwinder) is prepared at installation so that the handler itself only
// makes async-signal-safe calls.
#include "shell/vekcrash.h"

#include "shell/cmdline.h"

#include <elf.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackSize = 128 * 1024;

CTEVBasic gReporter;
// Settings seen by the handler (same record as the reporter's).
CrashSettings* gFilterSettings = nullptr;
// Copy of the dump path for the handler; allocated once and never freed, so that a fault
// during process exit still finds it.
const char* gHandlerDumpPath = nullptr;
char gBuildId[80] = "unknown";
alignas(16) char gAltStack[kAltStackSize];
// Kernel thread id of the thread that is writing the dump, 0 when none.
std::atomic<long> gCrashingThread{0};

pthread_t gTimerThread;
char gTimerSetting[64];

// --- async-signal-safe text output -------------------------------------------------------

struct Line {
  char buf[256];
  size_t len = 0;
  void put(const char* s) {
    while (*s && len < sizeof buf) buf[len++] = *s++;
  }
  void putDec(long long v) {
    char tmp[24];
    int n = 0;
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
    do {
      tmp[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0 && len < sizeof buf) buf[len++] = '-';
    while (n && len < sizeof buf) buf[len++] = tmp[--n];
  }
  void putHex(unsigned long long u) {
    static const char digits[] = "0123456789abcdef";
    put("0x");
    for (int shift = 60; shift >= 0; shift -= 4)
      if (len < sizeof buf) buf[len++] = digits[(u >> shift) & 0xF];
  }
  void flush(int fd) {
    size_t off = 0;
    while (off < len) {
      ssize_t w = write(fd, buf + off, len - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
    len = 0;
  }
};

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

bool hasFaultAddress(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

unsigned long long programCounter(const void* context) {
  if (!context) return 0;
#if defined(__x86_64__)
  return static_cast<unsigned long long>(
      static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<const ucontext_t*>(context)->uc_mcontext.pc;
#else
  return 0;
#endif
}

int writeDumpTo(const char* path, const siginfo_t* info, const void* context) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  Line l;
  l.put("crash report\n");
  if (info) {
    l.put("signal: ");
    l.putDec(info->si_signo);
    l.put(" (");
    l.put(signalName(info->si_signo));
    l.put(")\ncode: ");
    l.putDec(info->si_code);
    l.put("\n");
    if (hasFaultAddress(info->si_signo)) {
      l.put("address: ");
      l.putHex(reinterpret_cast<unsigned long long>(info->si_addr));
      l.put("\n");
    }
    if (unsigned long long pc = programCounter(context)) {
      l.put("pc: ");
      l.putHex(pc);
      l.put("\n");
    }
  } else {
    l.put("signal: none\n");
  }
  l.flush(fd);
  l.put("pid: ");
  l.putDec(getpid());
  l.put("\nthread: ");
  l.putDec(syscall(SYS_gettid));
  l.put("\nbuild id: ");
  l.put(gBuildId);
  l.put("\nbacktrace:\n");
  l.flush(fd);
  void* frames[kMaxFrames];
  int n = backtrace(frames, kMaxFrames);
  backtrace_symbols_fd(frames, n, fd);
  close(fd);
  return 0;
}

// --- preparation at installation ---------------------------------------------------------

// GNU build id of the main program as hex text.
int findBuildId(struct dl_phdr_info* info, size_t, void* out) {
  char* text = static_cast<char*>(out);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
    const char* end = p + ph.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const auto* nh = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const char* name = p + sizeof(ElfW(Nhdr));
      const char* desc = name + ((nh->n_namesz + 3) & ~3u);
      if (desc + nh->n_descsz > end) break;
      if (nh->n_type == NT_GNU_BUILD_ID && nh->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        static const char digits[] = "0123456789abcdef";
        size_t k = 0;
        for (unsigned j = 0; j < nh->n_descsz && k + 2 < 80; ++j) {
          unsigned char b = static_cast<unsigned char>(desc[j]);
          text[k++] = digits[b >> 4];
          text[k++] = digits[b & 0xF];
        }
        text[k] = '\0';
        return 1;
      }
      p = desc + ((nh->n_descsz + 3) & ~3u);
    }
  }
  return 1;  // only the first object (the main program) is looked at
}

const char* dumpPathOf(const CrashSettings* settings) {
  if (!settings) return kCrashDumpSuffix;
  return settings->text[kCrashDumpPathSlot].c_str();
}

// Integer division by zero that reaches the processor: neither the compiler nor the
// undefined-behaviour checker may replace it.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int divideByZero() {
#if defined(__x86_64__)
  int num = 1, den = 0;
  asm volatile("cltd\n\tidivl %1" : "+a"(num) : "r"(den) : "edx", "cc");
  return num;
#else
  volatile int num = 1, den = 0;
  int q = num / den;
  if (den == 0) raise(SIGFPE);  // processors without a division trap
  return q;
#endif
}

void* CrashTimerThread(void* arg) {
  const char* setting = static_cast<const char*>(arg);
  long seconds = std::strtol(setting, nullptr, 10);
  if (seconds <= 0) return nullptr;
  timespec left{static_cast<time_t>(seconds), 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  divideByZero();
  return nullptr;
}

}  // namespace

CrashSettings* GetCrashSettings(const char* outputBase) {
  static CrashSettings settings;
  std::string& path = settings.text[kCrashDumpPathSlot];
  path = outputBase ? outputBase : "";
  path += kCrashDumpSuffix;
  return &settings;
}

CrashSettings* GetCrashSettings(int argc, char** argv) {
  cmdParse(&argc, argv);
  return GetCrashSettings(cmdOutputBase());
}

ITEVInterface* GetCrashReporter(CrashSettings* settings) {
  gReporter.SetDumpInfo(settings);
  return &gReporter;
}

void CTEVBasic::SetDumpInfo(CrashSettings* settings) {
  settings_ = settings;
  gFilterSettings = settings;
}

const char* CTEVBasic::GetCrashTimerSetting() { return std::getenv(kCrashTimerVariable); }

CrashThreadHandle CTEVBasic::InstallHandler() {
  // Dump path for the handler, fixed now.
  const char* path = dumpPathOf(gFilterSettings);
  size_t len = std::strlen(path);
  char* copy = new char[len + 1];
  std::memcpy(copy, path, len + 1);
  const char* old = gHandlerDumpPath;
  gHandlerDumpPath = copy;
  delete[] old;

  dl_iterate_phdr(findBuildId, gBuildId);
  // The first backtrace() loads the unwinder; it must not happen inside the handler.
  void* frames[4];
  backtrace(frames, 4);

  stack_t ss{};
  ss.ss_sp = gAltStack;
  ss.ss_size = sizeof gAltStack;
  sigaltstack(&ss, nullptr);

  struct sigaction sa{};
  sa.sa_sigaction = CrashExceptionFilter;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFaultSignals) sigaction(sig, &sa, nullptr);

  const char* setting = GetCrashTimerSetting();
  return setting ? StartCrashTimer(setting) : nullptr;
}

void CrashExceptionFilter(int sig, siginfo_t* info, void* context) {
  long self = syscall(SYS_gettid);
  long expected = 0;
  if (gCrashingThread.compare_exchange_strong(expected, self)) {
    writeDumpTo(gHandlerDumpPath ? gHandlerDumpPath : kCrashDumpSuffix, info, context);
  } else if (expected != self) {
    // Another thread is writing the dump and will end the process; give it time.
    for (int i = 0; i < 100; ++i) {
      timespec t{0, 50 * 1000 * 1000};
      nanosleep(&t, nullptr);
    }
  }
  // End with the default action of the signal: it is delivered as soon as the handler
  // returns (the signal is blocked until then).
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

int WriteMiniDump(const siginfo_t* info, const CrashSettings* settings) {
  return writeDumpTo(dumpPathOf(settings), info, nullptr);
}

CrashThreadHandle StartCrashTimer(const char* setting) {
  if (!setting) return nullptr;
  std::strncpy(gTimerSetting, setting, sizeof gTimerSetting - 1);
  gTimerSetting[sizeof gTimerSetting - 1] = '\0';
  if (pthread_create(&gTimerThread, nullptr, CrashTimerThread, gTimerSetting) != 0) return nullptr;
  return &gTimerThread;
}

// Job-manager client of our own: one appended line per notice in the notice file.
#include "shell/jobmgr.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "shell/kvenv.h"

namespace {

class NoticeFileClient final : public IJobManagerClient {
 public:
  explicit NoticeFileClient(std::string path) : path_(std::move(path)) {}

  void Release() override { delete this; }
  void JobStarted() override { append("start"); }
  void JobProgress(uint16_t percent) override {
    char line[32];
    std::snprintf(line, sizeof line, "progress %u", static_cast<unsigned>(percent));
    append(line);
  }
  void JobFailed() override { append("failed"); }
  void JobFinished() override { append("finished"); }

 private:
  ~NoticeFileClient() = default;

  // A notice that cannot be written is lost; the run never depends on the host hearing it.
  void append(const char* line) {
    std::FILE* f = std::fopen(path_.c_str(), "a");
    if (!f) return;
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
  }

  std::string path_;
};

// Obtains the client, converts it and sends one notice.
template <class Notice>
void notify(Notice notice) {
  IInterface* component = Factory::Create(kJobManagerInterfaceName, nullptr);
  if (!component) return;
  if (auto* client = dynamic_cast<IJobManagerClient*>(component)) notice(client);
  component->Release();
}

}  // namespace

IInterface* Factory::Create(const wchar_t* interfaceName, void* reserved) {
  if (!interfaceName || reserved || std::wcscmp(interfaceName, kJobManagerInterfaceName) != 0)
    return nullptr;
  const char* path = kvGetEnv(kJobNoticeFileVariable);
  if (!path || !*path) return nullptr;
  return new NoticeFileClient(path);
}

void JobNotifyStart() {
  notify([](IJobManagerClient* c) { c->JobStarted(); });
}

void JobNotifyProgress(int percent) {
  notify([percent](IJobManagerClient* c) { c->JobProgress(static_cast<uint16_t>(percent)); });
}

void JobNotifyFailed() {
  notify([](IJobManagerClient* c) { c->JobFailed(); });
}

void JobNotifyFinished() {
  notify([](IJobManagerClient* c) { c->JobFinished(); });
}

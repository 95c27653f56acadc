// Product configuration library over pugixml (see zkconfig.h for the file search rule).
#include "shell/zkconfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "shell/vekerror.h"

#ifndef TETSOLVE_DATA_DIR
#define TETSOLVE_DATA_DIR ""
#endif

namespace {

// Process-wide state, read and changed under the mutex. foundPath and foundDir keep the text alive
// behind the pointers that configFilePath and configDataDir return.
struct ConfigState {
  std::mutex mutex;
  bool hasOverride = false;
  std::string overrideFile;
  // Loaded documents by their root element, so configFree can release them from the handle.
  std::map<pugi::xml_node_struct*, std::unique_ptr<pugi::xml_document>> loaded;
  std::set<std::string> reported;  // failures already reported, "file\nreason"
  std::string foundPath;
  std::string foundDir;
};

ConfigState& state() {
  static ConfigState* s = new ConfigState;  // never destroyed: exit handlers may still load
  return *s;
}

// A handle is pugixml's own node pointer under another type, so it is valid only while its
// document stays in ConfigState::loaded.
pugi::xml_node toNode(ConfigElement e) {
  return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(e));
}

ConfigElement toHandle(pugi::xml_node n) {
  return n ? reinterpret_cast<ConfigElement>(n.internal_object()) : nullptr;
}

bool isFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns the directory of the running executable, such as /opt/bin for /opt/bin/tetsolve, or an
// empty string, which makes findFile leave out the two paths relative to it.
std::string exeDir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

struct Search {
  std::string path;    // the file found, empty when none
  std::string target;  // what a failure report names
  std::string reason;  // why nothing was found
};

// The caller must hold the state's mutex. The override wins over the environment variable, which
// wins over the installed places. An override of "" still counts as a choice and fails, while an
// empty variable counts as unset.
Search findFile(const ConfigState& s) {
  Search r;
  std::string chosen;
  if (s.hasOverride) {
    chosen = s.overrideFile;
  } else if (const char* var = std::getenv(kConfigFileVariable); var && *var) {
    chosen = var;
  }
  if (s.hasOverride || !chosen.empty()) {
    // An explicit choice is taken as given: no fall-back to the installed file.
    if (isFile(chosen)) r.path = chosen;
    r.target = chosen;
    r.reason = "does not exist or is not a regular file";
    return r;
  }
  std::vector<std::string> list;
  std::string dir = exeDir();
  if (!dir.empty()) {
    list.push_back(dir + "/../data/" + kConfigFileName);
    list.push_back(dir + "/../share/tetsolve/" + kConfigFileName);
  }
  if (*TETSOLVE_DATA_DIR) list.push_back(std::string(TETSOLVE_DATA_DIR) + "/" + kConfigFileName);
  for (const std::string& c : list) {
    if (isFile(c)) {
      r.path = c;
      return r;
    }
  }
  r.target = kConfigFileName;
  r.reason = "was not found; looked for";
  for (size_t i = 0; i < list.size(); ++i) r.reason += (i ? ", " : " ") + list[i];
  r.reason += std::string(". Set ") + kConfigFileVariable + " to the path of the file";
  return r;
}

// Reports a failure once per process: every environment request may try to load again.
void reportOnce(ConfigState& s, const std::string& file, const std::string& reason) {
  // The reason is part of the key, so a file that fails in a new way is reported again.
  if (!s.reported.insert(file + "\n" + reason).second) return;
  vekReport(vekSourceLine("zkconfig", __LINE__), "Product configuration file \"%s\" %s\n",
            file.c_str(), reason.c_str());
}

}  // namespace

// Each successful call parses the file anew and keeps a separate document, to be released by
// passing the returned root to configFree. A failure goes through reportOnce and gives nullptr.
ConfigElement configLoad() {
  ConfigState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Search found = findFile(s);
  if (found.path.empty()) {
    reportOnce(s, found.target, found.reason);
    return nullptr;
  }
  auto doc = std::make_unique<pugi::xml_document>();
  pugi::xml_parse_result res = doc->load_file(found.path.c_str());
  if (!res) {
    std::string why;
    if (res.status == pugi::status_no_document_element)
      why = "holds no root element";
    else if (res.status == pugi::status_file_not_found || res.status == pugi::status_io_error ||
             res.status == pugi::status_out_of_memory)
      why = std::string("cannot be read (") + res.description() + ")";
    else
      why = std::string("is not well-formed XML: ") + res.description() + " at byte offset " +
            std::to_string(res.offset);
    reportOnce(s, found.path, why);
    return nullptr;
  }
  pugi::xml_node root = doc->document_element();
  if (!root) {
    reportOnce(s, found.path, "holds no root element");
    return nullptr;
  }
  // Moving the unique_ptr does not move the document it owns, so root stays valid for the handle
  // below.
  s.loaded[root.internal_object()] = std::move(doc);
  return toHandle(root);
}

ConfigElement configFindElement(ConfigElement element, const char* name) {
  if (!element || !name) return nullptr;
  return toHandle(toNode(element).child(name));
}

// Steps over siblings that are not elements, such as text, and returns the next element whatever
// its name; configIsElement can then test it.
ConfigElement configGetNext(ConfigElement element) {
  if (!element) return nullptr;
  pugi::xml_node n = toNode(element).next_sibling();
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  return toHandle(n);
}

int configIsElement(ConfigElement element, const char* name) {
  if (!element || !name) return 0;
  return std::strcmp(toNode(element).name(), name) == 0 ? 1 : 0;
}

// nullptr means the attribute is absent; one present with no text gives "". The text belongs to
// the document and dies with configFree.
const char* configGetAttr(ConfigElement element, const char* attribute) {
  if (!element || !attribute) return nullptr;
  pugi::xml_attribute a = toNode(element).attribute(attribute);
  return a ? a.value() : nullptr;
}

// Only a root returned by configLoad is a key of the map, so a child handle releases nothing.
// After the erase, handles and attribute texts from that document dangle.
void configFree(ConfigElement root) {
  if (!root) return;
  ConfigState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.loaded.erase(reinterpret_cast<pugi::xml_node_struct*>(root));
}

// Null drops the override, so the next search goes back to the environment variable and the
// installed places. Documents already loaded stay as they are.
void configSetFile(const char* path) {
  ConfigState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.hasOverride = path != nullptr;
  s.overrideFile = path ? path : "";
}

// Searches again on each call, so the result follows configSetFile and the environment. The
// pointer holds until the next call, which rewrites foundPath.
const char* configFilePath() {
  ConfigState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.foundPath = findFile(s).path;
  return s.foundPath.empty() ? nullptr : s.foundPath.c_str();
}

const char* configDataDir() {
  ConfigState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string path = findFile(s).path;
  if (path.empty()) return nullptr;
  // /opt/data/a.xml gives /opt/data, and a bare a.xml gives a dot.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    s.foundDir.assign(1, '.');
  else
    s.foundDir.assign(path, 0, slash == 0 ? 1 : slash);  // "/" for a file in the root
  return s.foundDir.c_str();
}

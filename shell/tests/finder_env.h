// A private environment for the data-file finder and the units table in tests.
#pragma once

#include <map>
#include <string>

#include "kvfind_internal.h"

class FinderEnv {
 public:
  FinderEnv() {
    vars().clear();
    kvFindSetEnvironment(&get, &varName);
  }
  ~FinderEnv() {
    kvFindSetEnvironment(nullptr, nullptr);
    vars().clear();
  }
  FinderEnv(const FinderEnv&) = delete;
  FinderEnv& operator=(const FinderEnv&) = delete;

  void set(const std::string& name, const std::string& value) { vars()[name] = value; }
  void unset(const std::string& name) { vars().erase(name); }

 private:
  static std::map<std::string, std::string>& vars() {
    static std::map<std::string, std::string> v;
    return v;
  }
  static const char* get(const char* name) {
    auto it = vars().find(name ? name : "");
    return it == vars().end() ? nullptr : it->second.c_str();
  }
  // The product's own names of the generic variables.
  static const char* varName(const char* name) {
    const std::string n = name ? name : "";
    if (n == "PRODUCT_HOME") return "TETSOLVE_HOME";
    if (n == "PRODUCT_DAT") return "TETSOLVE_DAT";
    return name;
  }
};

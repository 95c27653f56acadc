// A bit-for-bit image of everything a set-up left in the context.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "setup/tests/families.h"
#include "setup/tests/setupcall.h"

namespace amgtest {

// Every allocated array of the context, as the bits of its elements by "GROUP.NAME", with its
// bounds; arrays named in `skip` are left out.
using ContextImage = std::map<std::string, std::vector<uint64_t>>;

template <class V>
bool addArray(amg::ArrayBase* a, const std::string& name, ContextImage& img) {
  const auto bits = [](V v) -> uint64_t {
    if constexpr (std::is_same_v<V, float>)
      return std::bit_cast<uint32_t>(v);
    else if constexpr (std::is_same_v<V, double>)
      return std::bit_cast<uint64_t>(v);
    else
      return static_cast<uint32_t>(v);
  };
  if (auto* x = dynamic_cast<amg::Alloc1<V>*>(a)) {
    std::vector<uint64_t>& out = img[name];
    out.push_back(static_cast<uint64_t>(x->lbound()));
    for (int64_t i = x->lbound(); i < x->lbound() + x->size(); ++i) out.push_back(bits((*x)(i)));
    return true;
  }
  if (auto* x = dynamic_cast<amg::Alloc2<V>*>(a)) {
    std::vector<uint64_t>& out = img[name];
    const V* p = x->data();
    for (int64_t i = 0; i < x->size(); ++i) out.push_back(bits(p[i]));
    return true;
  }
  return false;
}

inline ContextImage contextImage(const std::set<std::string>& skip) {
  ContextImage img;
  for (amg::ArrayGroup* g : amg::amgContext().groups())
    for (amg::ArrayBase* a : g->arrays()) {
      const std::string name = std::string(g->name()) + "." + a->name();
      if (!a->allocated() || skip.count(name) != 0) continue;
      addArray<int32_t>(a, name, img) || addArray<float>(a, name, img) ||
          addArray<double>(a, name, img);
    }
  return img;
}

// The first entry where two images differ (for the failure message).
inline std::string firstDifference(const ContextImage& a, const ContextImage& b) {
  for (const auto& [name, v] : a) {
    auto it = b.find(name);
    if (it == b.end()) return name + " only in the first";
    if (v.size() != it->second.size()) return name + " sizes differ";
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] != it->second[i]) return name + " at " + std::to_string(i);
  }
  for (const auto& [name, v] : b)
    if (a.count(name) == 0) return name + " only in the second";
  return "";
}

}  // namespace amgtest

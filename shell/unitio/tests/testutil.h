// Helpers of the edit-list tests: the records of a write statement joined, and a read
// statement over lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unitio/editlist.h"
#include "unitio/fio.h"

namespace uiotest {

// Records of one write statement, joined with "\n"; "ERR<n>" on failure.
class JoinSink : public unitio::RecordSink {
 public:
  int put(std::string_view rec, bool) override {
    if (n_++) text += '\n';
    text.append(rec);
    return 0;
  }
  std::string text;

 private:
  int n_ = 0;
};

template <class... A>
std::string W(std::string_view fmt, const A&... a) {
  unitio::Item items[sizeof...(A) > 0 ? sizeof...(A) : 1] = {unitio::detail::itemOf(a)...};
  JoinSink sink;
  int ios = unitio::formatWrite(unitio::editList(fmt), items, sizeof...(A), sink);
  if (ios) return "ERR" + std::to_string(ios);
  return sink.text;
}

// Records for a read statement, from a vector of lines.
class LinesSource : public unitio::RecordSource {
 public:
  explicit LinesSource(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  int next(std::string_view& rec) override {
    if (i_ >= lines_.size()) return unitio::IOS_END;
    rec = lines_[i_++];
    return 0;
  }
  size_t used() const { return i_; }

 private:
  std::vector<std::string> lines_;
  size_t i_ = 0;
};

template <class... A>
int R(const std::vector<std::string>& lines, std::string_view fmt, A&&... a) {
  unitio::Item items[sizeof...(A) > 0 ? sizeof...(A) : 1] = {
      unitio::detail::refOf(std::forward<A>(a))...};
  LinesSource src(lines);
  return unitio::formatRead(unitio::editList(fmt), items, sizeof...(A), src);
}

}  // namespace uiotest

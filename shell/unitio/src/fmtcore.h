// Shared pieces of the formatter: walking the items of an I/O list.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "unitio/editlist.h"
#include "unitio/iostat.h"

namespace unitio::detail {

inline bool isInt(Item::Kind k) { return k <= Item::I64; }
inline bool isReal(Item::Kind k) { return k == Item::R32 || k == Item::R64; }
inline bool isText(Item::Kind k) { return k >= Item::Text; }

inline size_t elemSize(const Item& it) {
  switch (it.kind) {
    case Item::I8: return 1;
    case Item::I16: return 2;
    case Item::I32: case Item::R32: return 4;
    case Item::I64: case Item::R64: return 8;
    case Item::Text: case Item::FixText: return static_cast<size_t>(it.len);
    case Item::StdString: return sizeof(std::string);
  }
  return 1;
}

// Position in an I/O list, one element at a time.
struct Cursor {
  const Item* items;
  int n;
  int i = 0;
  int64_t e = 0;

  bool more() {
    while (i < n && e >= items[i].count) {
      ++i;
      e = 0;
    }
    return i < n;
  }
  const Item& item() const { return items[i]; }
  char* addr() const {
    const Item& it = items[i];
    return static_cast<char*>(it.p) + e * it.stride * static_cast<int64_t>(elemSize(it));
  }
  void next() { ++e; }

  int64_t getInt() const {
    char* a = addr();
    switch (items[i].kind) {
      case Item::I8: { int8_t v; std::memcpy(&v, a, 1); return v; }
      case Item::I16: { int16_t v; std::memcpy(&v, a, 2); return v; }
      case Item::I32: { int32_t v; std::memcpy(&v, a, 4); return v; }
      default: { int64_t v; std::memcpy(&v, a, 8); return v; }
    }
  }
  double getReal() const {
    char* a = addr();
    if (items[i].kind == Item::R32) {
      float v;
      std::memcpy(&v, a, 4);
      return v;
    }
    double v;
    std::memcpy(&v, a, 8);
    return v;
  }
};

// The repeat groups of an edit list while it runs: "(" opens a group, ")" repeats or leaves
// it, and a record that ends with items left reverts to the reversion group (or the start).
class GroupStack {
 public:
  void open(size_t& pc, int rep) {
    frames_[sp_++] = {static_cast<int>(pc), rep};
    ++pc;
  }
  void close(size_t& pc) {
    if (--frames_[sp_ - 1].left > 0) {
      pc = static_cast<size_t>(frames_[sp_ - 1].open) + 1;
    } else {
      --sp_;
      ++pc;
    }
  }
  void revert(const std::vector<EditOp>& ops, int jump, size_t& pc) {
    sp_ = 0;
    if (jump >= 0) {
      frames_[sp_++] = {jump, ops[static_cast<size_t>(jump)].rep};
      pc = static_cast<size_t>(jump) + 1;
    } else {
      pc = 0;
    }
  }

 private:
  struct Frame {
    int open;
    int left;
  };
  Frame frames_[40];
  int sp_ = 0;
};

// Runs a (non-list-directed) edit list over an I/O list, the part that reading and writing
// share: repeat counts, groups, reversion, positioning, "/", ":" and the scale factor. The
// direction supplies what differs:
//   int data(const EditOp& op, Cursor& cur, int scale)  one data edit on the current element
//   size_t& column()                                     position in the current record
//   void literal(const EditOp& op)                       a quoted text
//   int newRecord()                                      the next record ("/" and reversion)
// Returns IOS_OK when the items are used up, else the first failure.
template <class Direction>
int runEditList(const EditList& fmt, Cursor& cur, Direction& dir) {
  const std::vector<EditOp>& ops = fmt.ops();
  GroupStack groups;
  int scale = 0;
  bool dataSinceRecord = false;
  size_t pc = 0;
  int ios = IOS_OK;
  while (true) {
    const EditOp& op = ops[pc];
    switch (op.code) {
      case EditOp::I:
      case EditOp::F:
      case EditOp::E:
      case EditOp::D:
      case EditOp::G:
      case EditOp::A:
        for (int r = 0; r < op.rep; ++r) {
          if (!cur.more()) return IOS_OK;
          dataSinceRecord = true;
          if ((ios = dir.data(op, cur, scale)) != IOS_OK) return ios;
          cur.next();
        }
        ++pc;
        break;
      case EditOp::X:
      case EditOp::TR:
        dir.column() += static_cast<size_t>(op.w);
        ++pc;
        break;
      case EditOp::TL: {
        size_t& col = dir.column();
        col = col > static_cast<size_t>(op.w) ? col - static_cast<size_t>(op.w) : 0;
        ++pc;
        break;
      }
      case EditOp::T:
        dir.column() = static_cast<size_t>(op.w) - 1;
        ++pc;
        break;
      case EditOp::Lit:
        dir.literal(op);
        ++pc;
        break;
      case EditOp::Slash:
        for (int r = 0; r < op.rep; ++r)
          if ((ios = dir.newRecord()) != IOS_OK) return ios;
        ++pc;
        break;
      case EditOp::Colon:
        if (!cur.more()) return IOS_OK;
        ++pc;
        break;
      case EditOp::P:
        scale = op.w;
        ++pc;
        break;
      case EditOp::LParen:
        groups.open(pc, op.rep);
        break;
      case EditOp::RParen:
        groups.close(pc);
        break;
      case EditOp::End:
        if (!cur.more()) return IOS_OK;
        // Items remain: a new record and reversion. A pass that consumed nothing would loop.
        if (!dataSinceRecord) return IOS_BADFORMAT;
        if ((ios = dir.newRecord()) != IOS_OK) return ios;
        dataSinceRecord = false;
        groups.revert(ops, op.jump, pc);
        break;
    }
  }
}

}  // namespace unitio::detail

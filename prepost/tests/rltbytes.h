// Test-local byte tools for results database files, written from the byte layout alone: a
// big-endian builder for crafted files and a reader that decodes a whole file.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport/files.h"

namespace rltbytes {

inline std::vector<uint8_t> load(const std::string& path) {
  const std::string text = testsupport::readFile(path);
  return {text.begin(), text.end()};
}

// The length goes along with the pointer, so zero bytes inside the data are written too instead of
// ending the text.
inline void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  testsupport::writeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// Appends big-endian items.
struct Builder {
  std::vector<uint8_t> b;
  Builder& i32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(u >> s));
    return *this;
  }
  Builder& i64(int64_t v) {
    i32(static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
    return i32(static_cast<int32_t>(static_cast<uint64_t>(v) & 0xffffffffu));
  }
  Builder& f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return i32(static_cast<int32_t>(u));
  }
  // A string is its length and then one 32-bit item per character, so "AB" takes 12 bytes: 2, 65,
  // 66. The loop reads unsigned chars so that a byte such as 0x80 is stored as 128 and not as a
  // negative number.
  Builder& text(const std::string& s) {
    i32(static_cast<int32_t>(s.size()));
    for (unsigned char c : s) i32(c);
    return *this;
  }
  // Header; a version ending in "01" has no comment.
  Builder& header(const std::string& version = "1.00000003") {
    // The default header is 1208 bytes long: 92 for the title, 44 each for version and date, and
    // 1028 for the 256 blanks of the comment. With a version ending in "01" it stops after 180
    // bytes.
    text("MY BRELVON OUTPUT FILE").text(version).text("10/01/2009");
    if (version.substr(version.size() - 2) != "01") text(std::string(256, ' '));
    return *this;
  }
  // One slot is 36 bytes: four 32-bit items, seq at byte 16, a zero item at byte 24 and the offset
  // at byte 28. File::parse relies on the same stride and positions.
  Builder& entry(int used, int kind, int rid, int block, int64_t seq, int64_t offset) {
    return i32(used).i32(kind).i32(rid).i32(block).i64(seq).i32(0).i64(offset);
  }
  Builder& freeEntries(int n) {
    for (int i = 0; i < n; ++i) entry(0, 0, 0, 0, 1, 0);
    return *this;
  }
  size_t size() const { return b.size(); }
  // Overwrites four bytes already in the buffer and never grows it, so the place must have been
  // appended before. This lets a test fill in an offset once it is known.
  void put32(size_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(u >> (24 - 8 * k));
  }
  void put64(size_t at, int64_t v) {
    put32(at, static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
    put32(at + 4, static_cast<int32_t>(static_cast<uint64_t>(v) & 0xffffffffu));
  }
};

struct Entry {
  int slotOffset;
  int kind, resultId, block;
  int64_t seq;
  int64_t offset;
};

struct MeshBlock {
  std::vector<float> indp;
  int idBlock = 0, extra = 0;
  std::vector<float> values;
};

// Decodes a whole file; `ok` is false at the first thing that does not fit the layout.
struct File {
  std::vector<uint8_t> b;
  bool ok = true;
  std::string title, version, date, comment;
  int64_t firstIndex = 0;
  std::vector<int64_t> indexBlocks;
  std::vector<int> freeCounts;
  std::vector<Entry> entries;  // entries in use, chain and slot order

  explicit File(std::vector<uint8_t> bytes) : b(std::move(bytes)) { parse(); }

  bool has(int64_t at, int64_t n) const { return at >= 0 && n >= 0 && at + n <= (int64_t)b.size(); }
  // A read past the end gives 0 and clears `ok`, which is never set again, so callers can read on
  // and check once afterwards.
  int32_t be32(int64_t at) {
    if (!has(at, 4)) {
      ok = false;
      return 0;
    }
    return static_cast<int32_t>((uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 |
                                (uint32_t)b[at + 2] << 8 | (uint32_t)b[at + 3]);
  }
  int64_t be64(int64_t at) {
    return static_cast<int64_t>((uint64_t)(uint32_t)be32(at) << 32 | (uint32_t)be32(at + 4));
  }
  float bef(int64_t at) {
    const uint32_t u = static_cast<uint32_t>(be32(at));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  // Moves the position past the length item and its n characters, 4 + 4n bytes, so consecutive
  // calls read consecutive strings.
  std::string text(int64_t* at) {
    const int n = be32(*at);
    std::string s;
    for (int i = 0; i < n && ok; ++i) s.push_back(static_cast<char>(be32(*at + 4 + 4 * i)));
    *at += 4 + 4 * (int64_t)n;
    return s;
  }
  void parse() {
    int64_t at = 0;
    title = text(&at);
    version = text(&at);
    date = text(&at);
    // Same rule as Builder::header: "1.00000003" gives 3 and a comment follows, while an ending of
    // "01" gives 1 and the index starts right after the date.
    if (std::stoi(version.substr(version.size() - 2)) > 1) comment = text(&at);
    firstIndex = at;
    std::set<int64_t> seen;
    for (int64_t blk = at; ok;) {
      // A block met twice means the chain loops back; without this check the walk would never end.
      if (!seen.insert(blk).second) {
        ok = false;
        break;
      }
      indexBlocks.push_back(blk);
      const int64_t next = be64(blk);
      const int cap = be32(blk + 8);
      freeCounts.push_back(be32(blk + 12));
      for (int i = 0; i < cap && ok; ++i) {
        // The slots follow a 16-byte block head: next block at 0, capacity at 8, free count at 12.
        const int64_t e = blk + 16 + 36 * i;
        if (be32(e) == 1) {
          entries.push_back({(int)e, be32(e + 4), be32(e + 8), be32(e + 12), be64(e + 16),
                             be64(e + 28)});
        }
      }
      if (next == 0) break;
      blk = next;
    }
  }
  // Returns the first match in chain order, or null. The pointer refers into `entries` and lives
  // no longer than this File.
  const Entry* byBlock(int block) const {
    for (const Entry& e : entries)
      if (e.block == block) return &e;
    return nullptr;
  }
  std::vector<int> idBlock(const Entry& e) {
    std::vector<int> v(static_cast<size_t>(be32(e.offset)));
    for (size_t i = 0; i < v.size(); ++i) v[i] = be32(e.offset + 4 + 4 * (int64_t)i);
    return v;
  }
  // Layout is a count and its floats, then two integers only when `mesh` is true, then a second
  // count and its floats. A wrong `mesh` shifts everything after the first list by 8 bytes.
  MeshBlock meshBlock(const Entry& e, bool mesh = true) {
    MeshBlock m;
    int64_t at = e.offset;
    const int k = be32(at);
    at += 4;
    for (int i = 0; i < k; ++i, at += 4) m.indp.push_back(bef(at));
    if (mesh) {
      m.idBlock = be32(at);
      m.extra = be32(at + 4);
      at += 8;
    }
    const int n = be32(at);
    at += 4;
    for (int i = 0; i < n; ++i, at += 4) m.values.push_back(bef(at));
    return m;
  }
};

}  // namespace rltbytes

// Results database: byte layout, classes and flat calls, checked with an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "rltbytes.h"
#include "rltdb/rltdb.h"
#include "rltdb/rltdbcalls.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;
using rltbytes::Builder;
using rltbytes::File;

namespace {

// GoogleTest builds a new fixture object for each test, so the tests can all use the default name
// r.ow4. Calls that report a status return -2 for success and -1 for failure, while the write
// calls return the block number they used, or -1.
class RltDb : public ::testing::Test {
 protected:
  std::string path(const std::string& name = "r.ow4") const { return tmp_.file(name); }
  // Loads the bytes from disk on each call, so a File is a snapshot. Tests close the database
  // first, then call this, and call it again after a further write.
  File file(const std::string& name = "r.ow4") const { return File(rltbytes::load(path(name))); }
  const testsupport::TempDir tmp_{"rltdb_"};
  // Initialised from tmp_, so it has to stay declared after it: members are initialised in
  // declaration order.
  const fs::path dir_ = tmp_.path();
};

// Steps of 0.5 from these small starts are exact in a float, so tests may compare with plain
// equality. ramp(9, 1.0f) gives 1.0, 1.5, up to 5.0.
std::vector<float> ramp(int n, float start) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + 0.5f * static_cast<float>(i);
  return v;
}

// Strings are stored as a length word and then one 4-byte word per character. Title 4 + 22*4 = 92,
// version 44 and date 44 bring the offset to 180, and the comment 4 + 256*4 brings it to 1208. The
// first index block adds 16 bytes of head and 50 entries of 36 bytes, so the file ends at 1208 +
// 1816 = 3024.
TEST_F(RltDb, EmptyDatabaseIsExactly3024Bytes) {
  CRltDatabase* db = RltDbOpen(path().c_str(), 1);
  ASSERT_NE(db, nullptr);
  RltDbClose(db);
  EXPECT_EQ(fs::file_size(path()), 3024u);
  File f = file();
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.title, "MY BRELVON OUTPUT FILE");
  EXPECT_EQ(f.version, "1.00000003");
  EXPECT_EQ(f.date, "10/01/2009");
  EXPECT_EQ(f.comment, std::string(256, ' '));
  EXPECT_EQ(f.firstIndex, 1208);
  // The head of an index block is the offset of the next block (0 ends the chain) in 8 bytes, then
  // the capacity and the free count in 4 bytes each. Entries start 16 bytes in, here at 1224.
  EXPECT_EQ(f.be64(1208), 0);
  EXPECT_EQ(f.be32(1216), 50);
  EXPECT_EQ(f.be32(1220), 50);
  // Free entries: used 0, kind/result 0, block 0, sequence 1, reserved 0, offset 0.
  Builder fresh;
  fresh.freeEntries(50);
  EXPECT_TRUE(std::equal(fresh.b.begin(), fresh.b.end(), f.b.begin() + 1224));
  EXPECT_TRUE(f.entries.empty());
}

// Compares whole files byte for byte, so any change to the order, width or default value of a
// field shows up here even if the reader and the writer still agree with each other.
TEST_F(RltDb, GoldenFileOfOneIdAndOneNodeBlock) {
  CRltDatabase* db = RltDbOpen(path().c_str(), 1);
  ASSERT_NE(db, nullptr);
  const int labels[] = {1, 2, 3};
  const std::vector<float> v = ramp(9, 1.0f);
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 3, labels), 1);
  EXPECT_EQ(RltDbWriteNddt(db, 6520, 0, 0, nullptr, 9, v.data(), 1, 0), 2);
  RltDbClose(db);

  Builder g;
  g.header().i64(0).i32(50).i32(48);
  // Entry arguments run used, kind, result, block, sequence, data offset. The ID block holds a
  // count and three labels, 16 bytes, so the node block's data starts at 3024 + 16 = 3040.
  g.entry(1, 0, 0, 1, 1, 3024).entry(1, 2, 6520, 2, 2, 3040).freeEntries(48);
  g.i32(3).i32(1).i32(2).i32(3);
  // A mesh data block opens with the independent value count, followed by those values (none
  // here), then the ID block number, the extra word and the value count. That is 16 bytes plus 9
  // floats, 52 in all, which ends the file at 3040 + 52 = 3092.
  g.i32(0).i32(1).i32(0).i32(9);
  for (float x : v) g.f32(x);
  ASSERT_EQ(g.size(), 3092u);
  EXPECT_EQ(rltbytes::load(path()), g.b);
}

TEST_F(RltDb, NodeElementAndNonMeshDataReadBackByIndependentReader) {
  const std::vector<int> nodes = {10, 20, 30, 40};
  const std::vector<int> elems = {7, 9};
  const std::vector<float> disp = ramp(12, -3.0f);  // three per node
  const std::vector<float> stress = ramp(12, 100.0f);  // six per element
  const std::vector<float> nonMesh = {0.25f, -1e30f, 3.5f};
  const float step1[] = {0.5f};
  const float step2[] = {1.0f, 42.0f};
  {
    // Nothing closes this database explicitly. The end of the scope destroys it, and the file must
    // be complete by then because the independent reader loads it right after.
    CRltDatabase db;
    ASSERT_EQ(db.Open(path().c_str(), 1), -2);
    const int nb = db.WriteIdBlock(0, 4, nodes.data());
    const int eb = db.WriteIdBlock(0, 2, elems.data());
    // Block number 0 asks for the next free number. The two ID blocks took 1 and 2, so the data
    // blocks get 3, 4 and 5, and the non-mesh entry added with 0 below gets 6.
    EXPECT_EQ(db.WriteNddt(6250, 0, 1, step1, 12, disp.data(), nb, 0), 3);
    EXPECT_EQ(db.WriteNddt(6250, 0, 2, step2, 12, stress.data(), nb, 7), 4);
    EXPECT_EQ(db.WriteEldt(6160, 0, 0, nullptr, 12, stress.data(), eb, 0), 5);
    // Non-mesh data is written only by other programs; lay it out with the block class.
    CIndexEntry* e = db.AddIndexEntry(0, RLT_BLOCK_NMDT, 3005);
    ASSERT_NE(e, nullptr);
    // Write() takes no position, so the stream is moved to the end of the file first. Without this
    // the values could land over existing data and not where the new entry points.
    ASSERT_EQ(rltXdrSeek(db.Stream(), 0, 2), -2);
    CNmdtDataBlock blk(&db, 1, step1, 3, nonMesh.data());
    ASSERT_EQ(blk.Write(), -2);
  }
  File f = file();
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.entries.size(), 6u);
  EXPECT_EQ(f.idBlock(*f.byBlock(1)), nodes);
  EXPECT_EQ(f.idBlock(*f.byBlock(2)), elems);
  const rltbytes::Entry* n1 = f.byBlock(3);
  EXPECT_EQ(n1->kind, 2);
  EXPECT_EQ(n1->resultId, 6250);
  auto m1 = f.meshBlock(*n1);
  EXPECT_EQ(m1.indp, std::vector<float>({0.5f}));
  EXPECT_EQ(m1.idBlock, 1);
  EXPECT_EQ(m1.values, disp);
  auto m2 = f.meshBlock(*f.byBlock(4));
  EXPECT_EQ(m2.indp, std::vector<float>({1.0f, 42.0f}));
  EXPECT_EQ(m2.extra, 7);
  EXPECT_EQ(m2.values, stress);
  const rltbytes::Entry* el = f.byBlock(5);
  EXPECT_EQ(el->kind, 3);
  auto m3 = f.meshBlock(*el);
  EXPECT_TRUE(m3.indp.empty());
  EXPECT_EQ(m3.idBlock, 2);
  EXPECT_EQ(m3.values, stress);
  const rltbytes::Entry* nm = f.byBlock(6);
  EXPECT_EQ(nm->resultId, 3005);
  // The false tells the reader that this block has no ID block number and no extra word. Non-mesh
  // values belong to no nodes or elements, and the block class above was given neither field.
  auto m4 = f.meshBlock(*nm, false);
  EXPECT_EQ(m4.indp, std::vector<float>({0.5f}));
  EXPECT_EQ(m4.values, nonMesh);
  // Sequence numbers 1..6, data in entry order at the end of the file.
  for (size_t i = 0; i < f.entries.size(); ++i) EXPECT_EQ(f.entries[i].seq, (int64_t)i + 1);
  EXPECT_EQ(f.freeCounts[0], 44);

  // The same values through the calls of the program's readers.
  CRltDatabase* db = RltDbOpen(path().c_str(), 0);
  ASSERT_NE(db, nullptr);
  CDataset* ds = RltDbGetDataset(db, 6250);
  ASSERT_NE(ds, nullptr);
  ASSERT_EQ(RltDatasetBlockCount(ds), 2);
  RltBlockRecord rec{};
  // The index counts blocks within the dataset from 0 and is not a block number: index 1 of result
  // 6250 is block 4, the one written with extra value 7.
  ASSERT_EQ(RltDatasetGetNddtBlock(ds, 1, &rec), -2);
  EXPECT_EQ(rec.extra, 7);
  EXPECT_EQ(std::vector<float>(rec.values, rec.values + rec.valueCount), stress);
  EXPECT_EQ(std::vector<float>(rec.indp, rec.indp + rec.indpCount), m2.indp);
  int n = 0;
  int* labels = nullptr;
  ASSERT_EQ(RltDbReadIdBlock(db, rec.idBlock, &n, &labels), -2);
  EXPECT_EQ(std::vector<int>(labels, labels + n), nodes);
  // The label array is handed to the caller and goes back through RltFree, while a block record
  // goes back through RltBlockRelease, which also clears its block pointer. Both are done before
  // the dataset and the database are closed.
  RltFree(labels);
  RltBlockRelease(&rec);
  EXPECT_EQ(rec.block, nullptr);
  RltDbClose(ds);

  ds = RltDbGetDataset(db, 3005);
  ASSERT_NE(ds, nullptr);
  RltNmdtBlockRecord nrec{};
  ASSERT_EQ(RltDatasetGetNmdtBlock(ds, 0, &nrec), -2);
  EXPECT_EQ(std::vector<float>(nrec.values, nrec.values + nrec.valueCount), nonMesh);
  RltBlockRelease(&nrec);
  RltDbClose(ds);

  ds = RltDbGetDataset(db, 6160);
  ASSERT_NE(ds, nullptr);
  ASSERT_EQ(RltDatasetGetEldtBlock(ds, 0, &rec), -2);
  EXPECT_EQ(rec.idBlock, 2);
  // The same record is used again after its release. The count of 0 must come from this block, as
  // the previous use left two independent values in it.
  EXPECT_EQ(rec.indpCount, 0);
  RltBlockRelease(&rec);
  RltDbClose(ds);
  RltDbClose(db);
}

TEST_F(RltDb, ExtendingAFileKeepsEarlierDataSets) {
  const int labels[] = {5, 6};
  const float a[] = {1, 2, 3, 4, 5, 6};
  const float b[] = {-1, -2};
  {
    CRltDatabase* db = RltDbOpen(path().c_str(), 1);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(RltDbWriteIdBlock(db, 0, 2, labels), 1);
    ASSERT_EQ(RltDbWriteNddt(db, 6250, 0, 0, nullptr, 6, a, 1, 0), 2);
    RltDbClose(db);
  }
  // Modes 2 and 3 must both keep an existing database and append to it. Each pass closes the file,
  // so the second pass also loads what the first one added.
  for (int mode : {2, 3}) {
    CRltDatabase* db = RltDbOpen(path().c_str(), mode);
    ASSERT_NE(db, nullptr) << mode;
    // The result id follows the mode, giving 6162 in block 3 and then 6163 in block 4. Separate
    // results let the checks below tell the two passes apart.
    const int block = RltDbWriteEldt(db, 6160 + mode, 0, 0, nullptr, 2, b, 1, 0);
    EXPECT_EQ(block, mode == 2 ? 3 : 4);  // numbering goes on after the loaded blocks
    RltDbClose(db);
  }
  File f = file();
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.entries.size(), 4u);
  EXPECT_EQ(f.idBlock(*f.byBlock(1)), std::vector<int>({5, 6}));
  EXPECT_EQ(f.meshBlock(*f.byBlock(2)).values, std::vector<float>(a, a + 6));
  EXPECT_EQ(f.meshBlock(*f.byBlock(3)).values, std::vector<float>(b, b + 2));
  EXPECT_EQ(f.byBlock(4)->resultId, 6163);
  EXPECT_EQ(f.byBlock(4)->seq, 4);  // sequence goes on from the largest loaded one
  EXPECT_EQ(f.freeCounts[0], 46);

  CRltDatabase* db = RltDbOpen(path().c_str(), 0);
  ASSERT_NE(db, nullptr);
  CDataset* ds = RltDbGetDataset(db, 6250);
  ASSERT_NE(ds, nullptr);
  RltBlockRecord rec{};
  ASSERT_EQ(RltDatasetGetNddtBlock(ds, 0, &rec), -2);
  EXPECT_EQ(std::vector<float>(rec.values, rec.values + 6), std::vector<float>(a, a + 6));
  RltBlockRelease(&rec);
  RltDbClose(ds);
  RltDbClose(db);
}

TEST_F(RltDb, FiftyFirstEntryAppendsASecondIndexBlock) {
  CRltDatabase* db = RltDbOpen(path().c_str(), 1);
  ASSERT_NE(db, nullptr);
  for (int i = 1; i <= 50; ++i) ASSERT_EQ(RltDbWriteIdBlock(db, 0, 1, &i), i);
  // With 8 bytes per ID block the data ends at 3024 + 400 = 3424. The new index block goes there,
  // its first slot is at 3440, and the data of entry 51 follows the whole block at 3424 + 1816 =
  // 5240.
  const int64_t end50 = 3024 + 50 * 8;  // each ID block: count and one label
  const int last = 51;
  ASSERT_EQ(RltDbWriteIdBlock(db, 0, 1, &last), 51);
  RltDbClose(db);
  File f = file();
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.indexBlocks.size(), 2u);
  EXPECT_EQ(f.indexBlocks[1], end50);
  // The link of the first index block must be rewritten from 0 to the new block's offset.
  // Otherwise a reader following the chain would stop after 50 entries.
  EXPECT_EQ(f.be64(1208), end50);
  EXPECT_EQ(f.freeCounts, std::vector<int>({0, 49}));
  ASSERT_EQ(f.entries.size(), 51u);
  EXPECT_EQ(f.entries[50].slotOffset, end50 + 16);
  EXPECT_EQ(f.entries[50].offset, end50 + 1816);  // data after the new index block
  EXPECT_EQ(f.idBlock(f.entries[50]), std::vector<int>({51}));

  // A reopened file finds all 51 and continues in the second block.
  db = RltDbOpen(path().c_str(), 2);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->BlockMap().size(), 51u);
  EXPECT_EQ(db->LastBlockOffset(), end50);
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 1, &last), 52);
  RltDbClose(db);
  File g = file();
  EXPECT_EQ(g.freeCounts, std::vector<int>({0, 48}));
  // Slot 0 of the second block is taken, so the next entry sits one 36-byte entry further on, at
  // 3440 + 36 = 3476.
  EXPECT_EQ(g.entries[51].slotOffset, end50 + 16 + 36);
}

TEST_F(RltDb, ReplacingABlockReusesItsSlot) {
  CRltDatabase* db = RltDbOpen(path().c_str(), 1);
  ASSERT_NE(db, nullptr);
  const float v1[] = {1}, v2[] = {2};
  EXPECT_EQ(RltDbWriteNddt(db, 6250, 5, 0, nullptr, 1, v1, 0, 0), 5);
  // Naming block 5 again updates its index entry in place: the slot stays at 1224, while the
  // offset moves to newly appended data and the sequence number goes from 1 to 2. Each data block
  // is four words and one float, 20 bytes.
  EXPECT_EQ(RltDbWriteNddt(db, 6250, 5, 0, nullptr, 1, v2, 0, 0), 5);
  EXPECT_EQ(db->NextBlockNumber(), 6);
  CDataset* ds = RltDbGetDataset(db, 6250);
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(RltDatasetBlockCount(ds), 1);
  RltDbClose(ds);
  RltDbClose(db);
  File f = file();
  ASSERT_EQ(f.entries.size(), 1u);
  EXPECT_EQ(f.entries[0].slotOffset, 1224);
  EXPECT_EQ(f.entries[0].offset, 3024 + 20);  // the second data block
  EXPECT_EQ(f.entries[0].seq, 2);
  // The free count goes down with each write, including one that replaces a block. Two writes give
  // 50 - 2 = 48 although one slot is in use, so the number of entries can't be worked out from
  // this count.
  EXPECT_EQ(f.freeCounts[0], 48);
  EXPECT_EQ(fs::file_size(path()), 3024u + 40u);  // the first data stays, unreferenced
}

TEST_F(RltDb, BlockNumbering) {
  CRltDatabase* db = RltDbOpen(path().c_str(), 1);
  ASSERT_NE(db, nullptr);
  const int l = 1;
  const float v = 0;
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 1, &l), 1);
  EXPECT_EQ(RltDbWriteNddt(db, 6250, 0, 0, nullptr, 1, &v, 1, 0), 2);
  EXPECT_EQ(RltDbWriteEldt(db, 6160, 0, 0, nullptr, 1, &v, 1, 0), 3);
  // An explicit number above the counter moves it on, so the next automatic number is 11. An
  // explicit 4 lies below the counter and fills a gap without moving it, so the one after that is
  // 12.
  EXPECT_EQ(RltDbWriteIdBlock(db, 10, 1, &l), 10);
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 1, &l), 11);
  EXPECT_EQ(RltDbWriteIdBlock(db, 4, 1, &l), 4);
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 1, &l), 12);
  // Result 0 is not a dataset although the ID blocks are listed under it.
  EXPECT_EQ(RltDbGetDataset(db, 0), nullptr);
  EXPECT_EQ(RltDbGetDataset(db, 9999), nullptr);
  // A result whose only block was taken over by another result still has an empty dataset.
  EXPECT_EQ(RltDbWriteEldt(db, 6161, 3, 0, nullptr, 1, &v, 1, 0), 3);
  CDataset* ds = RltDbGetDataset(db, 6160);
  ASSERT_NE(ds, nullptr);
  // Block 3 was the only block of result 6160 until 6161 took its number. The dataset object still
  // exists, so callers must check the block count and not only the pointer.
  EXPECT_EQ(RltDatasetBlockCount(ds), 0);
  RltBlockRecord rec{};
  EXPECT_EQ(RltDatasetGetEldtBlock(ds, 0, &rec), -1);
  RltDbClose(ds);
  RltDbClose(db);
}

TEST_F(RltDb, FlatCallArgumentEdges) {
  EXPECT_EQ(RltDbOpen(nullptr, 1), nullptr);
  EXPECT_EQ(RltDbOpen(path().c_str(), 5), nullptr);
  // This check must stand before the first successful open: it shows that an unknown mode is
  // refused before a file is created. The modes 0 and 2 below rely on the file still being absent.
  EXPECT_FALSE(fs::exists(path()));
  EXPECT_EQ(RltDbOpen(path().c_str(), 0), nullptr);  // missing file
  EXPECT_EQ(RltDbOpen(path().c_str(), 2), nullptr);
  EXPECT_EQ(RltDbOpen((dir_ / "no" / "such" / "dir.ow4").c_str(), 1), nullptr);
  RltDbClose(nullptr);
  RltBlockRelease(nullptr);
  RltFree(nullptr);
  RltBlockRecord empty{};
  RltBlockRelease(&empty);
  EXPECT_EQ(empty.block, nullptr);
  const float v = 1;
  EXPECT_EQ(RltDbWriteNddt(nullptr, 6250, 0, 0, nullptr, 1, &v, 0, 0), -1);
  EXPECT_EQ(RltDbWriteIdBlock(nullptr, 0, 1, nullptr), -1);
  EXPECT_EQ(RltDbGetDataset(nullptr, 6250), nullptr);

  CRltDatabase* db = RltDbOpen(path().c_str(), 1);
  ASSERT_NE(db, nullptr);
  const int l = 3;
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 0, &l), -1);
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 1, nullptr), -1);
  EXPECT_EQ(RltDbWriteNddt(db, 0, 0, 0, nullptr, 1, &v, 0, 0), -1);   // result id 0
  EXPECT_EQ(RltDbWriteNddt(db, 6250, 0, 0, nullptr, -1, &v, 0, 0), -1);
  // Zero values are accepted only with a non-null pointer, as this line and the next show. The
  // next write returns 1, so the refused calls before it used up no block numbers.
  EXPECT_EQ(RltDbWriteNddt(db, 6250, 0, 0, nullptr, 0, nullptr, 0, 0), -1);
  EXPECT_EQ(RltDbWriteNddt(db, 6250, 0, 0, nullptr, 0, &v, 0, 0), 1);  // no values
  // A positive independent count without its values is written as a count of 0.
  EXPECT_EQ(RltDbWriteNddt(db, 6250, 0, 3, nullptr, 1, &v, 0, 0), 2);
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 1, &l), 3);
  // A non-null starting value, which is not dereferenced, makes the check mean something: the
  // failed read itself must set the pointer to null.
  int* labels = reinterpret_cast<int*>(&empty);
  EXPECT_EQ(RltDbReadIdBlock(db, 99, nullptr, &labels), -1);
  EXPECT_EQ(labels, nullptr);
  ASSERT_EQ(RltDbReadIdBlock(db, 3, nullptr, &labels), -2);  // null count out
  EXPECT_EQ(labels[0], 3);
  RltFree(labels);
  CDataset* ds = RltDbGetDataset(db, 6250);
  ASSERT_NE(ds, nullptr);
  ASSERT_EQ(RltDatasetBlockCount(ds), 2);
  RltBlockRecord rec{};
  EXPECT_EQ(RltDatasetGetNddtBlock(ds, 2, &rec), -1);
  EXPECT_EQ(RltDatasetGetNddtBlock(ds, -1, &rec), -1);
  EXPECT_EQ(rec.block, nullptr);  // untouched
  ASSERT_EQ(RltDatasetGetNddtBlock(ds, 0, &rec), -2);
  // A block without values still reads back with success. Callers have to look at valueCount
  // before they touch the values.
  EXPECT_EQ(rec.valueCount, 0);
  RltBlockRelease(&rec);
  ASSERT_EQ(RltDatasetGetNddtBlock(ds, 1, &rec), -2);
  EXPECT_EQ(rec.indpCount, 0);
  EXPECT_EQ(rec.valueCount, 1);
  RltBlockRelease(&rec);
  RltDbClose(ds);
  RltDbClose(db);

  // A database opened for reading refuses writes and leaves the file alone.
  const auto before = rltbytes::load(path());
  db = RltDbOpen(path().c_str(), 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 1, &l), -1);
  EXPECT_EQ(db->Open(path().c_str(), 0), -1);  // an object opens once
  RltDbClose(db);
  EXPECT_EQ(rltbytes::load(path()), before);
}

TEST_F(RltDb, TuplesAreSortedWithoutACatalogueEntry) {
  CRltDatabase* db = RltDbOpen(path().c_str(), 1);
  ASSERT_NE(db, nullptr);
  const float v = 0;
  const float two[] = {2.0f}, one[] = {1.0f};
  const float ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Result 77777 has no catalogue record.
  ASSERT_GT(RltDbWriteNddt(db, 77777, 0, 1, two, 1, &v, 0, 0), 0);
  ASSERT_GT(RltDbWriteNddt(db, 77777, 0, 1, one, 1, &v, 0, 0), 0);
  ASSERT_GT(RltDbWriteNddt(db, 77777, 0, 1, two, 1, &v, 0, 0), 0);
  ASSERT_GT(RltDbWriteNddt(db, 77777, 0, 10, ten, 1, &v, 0, 0), 0);
  CDataset* ds = RltDbGetDataset(db, 77777);
  ASSERT_NE(ds, nullptr);
  // Four blocks share three distinct tuples, since {2} was written twice. Shorter tuples sort
  // before longer ones: ordering by value alone would put {1, 2, 3, ...} second, between {1} and
  // {2}, but it comes last.
  ASSERT_EQ(ds->Tuples().size(), 3u);
  EXPECT_EQ(ds->Tuples()[0].values[0], 1.0f);
  EXPECT_EQ(ds->Tuples()[1].values[0], 2.0f);
  EXPECT_EQ(ds->Tuples()[2].count, 8);  // ten written, eight kept
  // The map from tuples to blocks keeps one entry per block, so {2} is found twice and the total
  // is 4, not 3.
  EXPECT_EQ(ds->TupleBlocks().size(), 4u);
  EXPECT_EQ(ds->TupleBlocks().count(CIndpData(1, two)), 2u);
  RltBlockRecord rec{};
  ASSERT_EQ(RltDatasetGetNddtBlock(ds, 3, &rec), -2);
  EXPECT_EQ(rec.indpCount, 10);  // the block itself keeps all ten
  EXPECT_EQ(rec.indp[9], 10.0f);
  RltBlockRelease(&rec);
  RltDbClose(ds);
  RltDbClose(db);
}

TEST_F(RltDb, ModeThreeKeepsADatabaseAndReplacesAnythingElse) {
  const int l = 8;
  CRltDatabase* db = RltDbOpen(path().c_str(), 1);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(RltDbWriteIdBlock(db, 0, 1, &l), 1);
  RltDbClose(db);
  db = RltDbOpen(path().c_str(), 3);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->BlockMap().size(), 1u);
  RltDbClose(db);
  // The empty database and one ID block of 8 bytes: reopening in mode 3 and closing again without
  // a write must not change the size.
  EXPECT_EQ(fs::file_size(path()), 3024u + 8u);

  rltbytes::save(path("other.txt"), {'h', 'e', 'l', 'l', 'o'});
  // Five bytes of plain text are no database, so mode 3 starts a new one in their place. An
  // existing file given to this mode is therefore lost if its header doesn't match.
  db = RltDbOpen(path("other.txt").c_str(), 3);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->BlockMap().empty());
  RltDbClose(db);
  EXPECT_EQ(fs::file_size(path("other.txt")), 3024u);
}

TEST_F(RltDb, VersionWithoutCommentField) {
  Builder b;
  // This version has no comment field, so its header ends after the date at 180 and the first
  // index block starts there. Index offsets must come from the loaded header and not from a fixed
  // 1208.
  b.header("1.00000001");
  ASSERT_EQ(b.size(), 180u);
  const int64_t data = 180 + 1816;
  b.i64(0).i32(50).i32(49).entry(1, 0, 0, 3, 9, data).freeEntries(49);
  b.i32(2).i32(11).i32(12);
  rltbytes::save(path(), b.b);
  CRltDatabase* db = RltDbOpen(path().c_str(), 2);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->VersionMinor(), 1);
  EXPECT_EQ(db->LastBlockOffset(), 180);
  // Both counters continue from the largest loaded values and not from the number of entries. The
  // single entry has block 3 and sequence 9, which gives 4 and 10.
  EXPECT_EQ(db->NextSequence(), 10);
  EXPECT_EQ(db->NextBlockNumber(), 4);
  int n = 0;
  int* labels = nullptr;
  ASSERT_EQ(RltDbReadIdBlock(db, 3, &n, &labels), -2);
  EXPECT_EQ(std::vector<int>(labels, labels + n), std::vector<int>({11, 12}));
  RltFree(labels);
  EXPECT_EQ(RltDbWriteIdBlock(db, 0, 1, &n), 4);
  RltDbClose(db);
  File f = file();
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.entries.size(), 2u);
  EXPECT_EQ(f.entries[1].slotOffset, 180 + 16 + 36);
  EXPECT_EQ(f.entries[1].seq, 10);
}

TEST_F(RltDb, ShortLastBlockOnlyHandsOutItsOwnSlots) {
  // A foreign file whose last index block holds 2 entries, both free, and a free count of 5.
  Builder b;
  // The free count of 5 is larger than the two slots, so a slot can't be found from the count
  // alone. Two entries fit at 1224 and 1224 + 36 = 1260. Trusting the count for the third would
  // write an entry past the block's end at 1296.
  b.header().i64(0).i32(2).i32(5).freeEntries(2);
  const size_t headerEnd = 1208;
  rltbytes::save(path(), b.b);
  CRltDatabase* db = RltDbOpen(path().c_str(), 2);
  ASSERT_NE(db, nullptr);
  int l = 1;
  for (int i = 0; i < 3; ++i) ASSERT_GT(RltDbWriteIdBlock(db, 0, 1, &l), 0);
  RltDbClose(db);
  File f = file();
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.entries.size(), 3u);
  EXPECT_EQ(f.entries[0].slotOffset, 1224);
  EXPECT_EQ(f.entries[1].slotOffset, 1260);
  EXPECT_EQ(f.indexBlocks.size(), 2u);  // the third went into a new block
  EXPECT_EQ(f.title, "MY BRELVON OUTPUT FILE");
  EXPECT_EQ(f.be64(headerEnd), f.indexBlocks[1]);
}

// A database written under a temporary name goes in place of the earlier file only when it is
// complete; where it cannot (the name is a folder) the temporary file goes, the earlier entry
// stays and the reason comes back; a discarded one leaves nothing.
TEST_F(RltDb, CommitReplacesTheEarlierFileOrLeavesIt) {
  // Returns the database still open. RltDbCommit and RltDbDiscard take it over, whether they
  // succeed or not, so the test doesn't close it afterwards.
  const auto written = [&](const std::string& name) {
    CRltDatabase* db = RltDbOpen(path(name).c_str(), 1);
    EXPECT_NE(db, nullptr);
    const int labels[2] = {4, 9};
    const float v[6] = {1, 2, 3, 4, 5, 6};
    const int id = RltDbWriteIdBlock(db, 0, 2, labels);
    EXPECT_GT(RltDbWriteNddt(db, 6520, 0, 0, nullptr, 6, v, id, 0), 0);
    return db;
  };
  const auto names = [&] {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir_)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  };
  std::ofstream(path()) << "earlier";
  // Starts at -1 so that the 0 expected after a successful commit must have been written by the
  // call.
  int error = -1;
  EXPECT_EQ(RltDbCommit(written("r.ow4.tmp"), path().c_str(), &error), RLT_OK);
  EXPECT_EQ(error, 0);
  // Listing the whole folder checks two things at once: the new file has the final name, and the
  // temporary one is gone.
  EXPECT_EQ(names(), std::vector<std::string>{"r.ow4"});
  File f = file();
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.entries.size(), 2u);
  EXPECT_EQ(f.entries[1].resultId, 6520);

  // The target is a folder that isn't empty, so a file can't be moved over it. The error code for
  // this differs between platforms, which is why three are accepted below.
  fs::create_directories(dir_ / "folder.ow4" / "inside");
  EXPECT_EQ(RltDbCommit(written("f.tmp"), path("folder.ow4").c_str(), &error), RLT_FAIL);
  EXPECT_TRUE(error == EISDIR || error == ENOTEMPTY || error == EEXIST) << std::strerror(error);
  EXPECT_EQ(names(), (std::vector<std::string>{"folder.ow4", "r.ow4"}));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.ow4" / "inside"));

  RltDbDiscard(written("d.tmp"));
  RltDbDiscard(nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"folder.ow4", "r.ow4"}));
  EXPECT_EQ(RltDbCommit(nullptr, path().c_str(), &error), RLT_FAIL);
  EXPECT_EQ(error, EINVAL);
}

TEST(RltXdr, Int64WordsAndUnknownKinds) {
  FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  RltXdrStream s;
  rltXdrCreate(&s, fp);
  // 4294967296 is 2^32, so its high word is 1 and its low word 0. Swapped words would read back as
  // 1, and a value cut to 32 bits as 0.
  const int64_t big[] = {4294967296LL, -2};
  ASSERT_EQ(rltXdrWriteArray(&s, 2, RLT_XDR_INT64, big), -2);
  const char chars[] = {'A', static_cast<char>(0xE9)};
  ASSERT_EQ(rltXdrWriteArray(&s, 2, RLT_XDR_CHAR, chars), -2);
  EXPECT_EQ(rltXdrWriteArray(&s, 1, 7, big), -1);
  EXPECT_EQ(rltXdrWriteArray(&s, 0, RLT_XDR_INT, big), -1);
  EXPECT_EQ(rltXdrWriteArray(&s, 1, RLT_XDR_INT, nullptr), -1);
  // Two 8-byte integers and two characters of one word each make 24 bytes. The three refused
  // writes in between must not have moved the position.
  EXPECT_EQ(rltXdrTell(&s), 24);
  EXPECT_EQ(rltXdrSeek(&s, 0, 3), -1);
  ASSERT_EQ(rltXdrSeek(&s, 0, 0), -2);
  int64_t back[2] = {};
  ASSERT_EQ(rltXdrReadArray(&s, 2, RLT_XDR_INT64, back), -2);
  EXPECT_EQ(back[0], 4294967296LL);
  EXPECT_EQ(back[1], -2);
  char cback[2] = {};
  ASSERT_EQ(rltXdrReadArray(&s, 2, RLT_XDR_CHAR, cback), -2);
  EXPECT_EQ(cback[1], chars[1]);
  int more[3];
  EXPECT_EQ(rltXdrReadArray(&s, 3, RLT_XDR_INT, more), -1);  // past the end
  // The stream works directly on fp, so this seek also places the raw fread below at the start. It
  // is needed because the failed read left the position at the end of the file.
  rltXdrSeek(&s, 0, 0);
  unsigned char raw[24];
  ASSERT_EQ(std::fread(raw, 1, 24, fp), 24u);
  // Big-endian words: 2^32 as 00000001 00000000, and -2 as seven ff bytes and fe. A character is
  // widened with its sign, so 0xE9 in a signed char becomes ffffffe9, while 'A' gets zero bytes in
  // front.
  const unsigned char want[24] = {0, 0, 0, 1, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff,
                                  0xff, 0xff, 0xff, 0xfe, 0, 0, 0, 'A', 0xff, 0xff, 0xff, 0xe9};
  EXPECT_EQ(std::memcmp(raw, want, 24), 0);
  rltXdrDestroy(&s);
  std::fclose(fp);
}

// Damaged files: every one is refused with a status, never read past its end or looped on.
TEST_F(RltDb, DamagedFilesAreRefused) {
  // The undamaged file holds one node block of two values with its data at 3024, so it is 3024 +
  // 24 = 3048 bytes long. Each case changes a new copy, so a refusal comes from that one change.
  auto good = [] {
    Builder b;
    b.header().i64(0).i32(50).i32(49).entry(1, 2, 6250, 1, 1, 3024).freeEntries(49);
    b.i32(0).i32(1).i32(0).i32(2).f32(1.0f).f32(2.0f);
    return b;
  };
  // The offsets used by the cases follow from the layout: title length at 0, version length at 92,
  // date length at 136, then the index block's link at 1208, its capacity at 1216 and its free
  // count at 1220.
  struct Case {
    const char* name;
    std::function<void(Builder&)> damage;
  };
  const std::vector<Case> openFails = {
      {"title length 21", [](Builder& b) { b.put32(0, 21); }},
      {"title text", [](Builder& b) { b.put32(4, 'X'); }},
      {"version length", [](Builder& b) { b.put32(92, 9); }},
      {"date length", [](Builder& b) { b.put32(136, 11); }},
      {"capacity 51", [](Builder& b) { b.put32(1216, 51); }},
      {"capacity -1", [](Builder& b) { b.put32(1216, -1); }},
      {"free count 51", [](Builder& b) { b.put32(1220, 51); }},
      {"chain loops to itself", [](Builder& b) { b.put64(1208, 1208); }},
      {"chain past the end", [](Builder& b) { b.put64(1208, 1LL << 40); }},
      {"chain into the header", [](Builder& b) { b.put64(1208, 4); }},
      {"chain negative", [](Builder& b) { b.put64(1208, -16); }},
      {"truncated entry", [](Builder& b) { b.b.resize(1224 + 36 * 10 + 7); }},
      {"truncated header", [](Builder& b) { b.b.resize(100); }},
      {"empty", [](Builder& b) { b.b.clear(); }},
  };
  for (const Case& c : openFails) {
    Builder b = good();
    c.damage(b);
    rltbytes::save(path(), b.b);
    CRltDatabase* db = RltDbOpen(path().c_str(), 0);
    EXPECT_EQ(db, nullptr) << c.name;
    // The pointer is null when the check above holds, and closing null is allowed. The call
    // matters when a case opens unexpectedly, as the next case then overwrites the same path.
    RltDbClose(db);
  }

  // A loop through two blocks.
  {
    Builder b = good();
    // The offset is taken before the second block is appended, so it is where that block starts,
    // 3048. The links then run 1208, 3048, 1208, which a check for a block pointing to itself
    // would miss.
    const int64_t second = static_cast<int64_t>(b.size());
    b.i64(1208).i32(50).i32(50).freeEntries(50);
    b.put64(1208, second);
    rltbytes::save(path(), b.b);
    EXPECT_EQ(RltDbOpen(path().c_str(), 0), nullptr);
  }

  // Index sound, data damaged: the open succeeds and the block read fails.
  const std::vector<Case> readFails = {
      {"value count huge", [](Builder& b) { b.put32(3024 + 12, 0x7fffffff); }},
      {"value count negative", [](Builder& b) { b.put32(3024 + 12, -5); }},
      {"independent count huge", [](Builder& b) { b.put32(3024, 1 << 28); }},
      {"values cut short", [](Builder& b) { b.b.resize(b.size() - 2); }},
      {"data offset past the end", [](Builder& b) { b.put64(1224 + 28, 1LL << 33); }},
      {"data offset negative", [](Builder& b) { b.put64(1224 + 28, -4); }},
  };
  // The open reads only the index, so damage in the data shows up when the block is fetched. In
  // the first entry the data offset is at 1224 + 28, and in the data the value count is at 3024 +
  // 12.
  for (const Case& c : readFails) {
    Builder b = good();
    c.damage(b);
    rltbytes::save(path(), b.b);
    CRltDatabase* db = RltDbOpen(path().c_str(), 0);
    ASSERT_NE(db, nullptr) << c.name;
    CDataset* ds = RltDbGetDataset(db, 6250);
    ASSERT_NE(ds, nullptr) << c.name;
    RltBlockRecord rec{};
    EXPECT_EQ(RltDatasetGetNddtBlock(ds, 0, &rec), -1) << c.name;
    // A failed read must leave no block in the record, as the test doesn't release it.
    EXPECT_EQ(rec.block, nullptr);
    RltDbClose(ds);
    RltDbClose(db);
  }

  // An ID block whose count runs past the end of the file.
  {
    Builder b;
    b.header().i64(0).i32(50).i32(49).entry(1, 0, 0, 1, 1, 3024).freeEntries(49);
    // The count promises 4,000,000 bytes of labels but only 4 follow.
    b.i32(1000000).i32(1);
    rltbytes::save(path(), b.b);
    CRltDatabase* db = RltDbOpen(path().c_str(), 0);
    ASSERT_NE(db, nullptr);
    int* labels = nullptr;
    int n = -7;
    EXPECT_EQ(RltDbReadIdBlock(db, 1, &n, &labels), -1);
    EXPECT_EQ(labels, nullptr);
    // On failure the label pointer is set to null but the count is left as it was, so callers must
    // go by the status and not by the count.
    EXPECT_EQ(n, -7);
    RltDbClose(db);
  }
}

}  // namespace

// Results database: one XDR file of a header, a chain of index blocks and data blocks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rltdb/rltdbxdr.h"

// Block kinds recorded in index entries.
enum RltBlockKind : int {
  RLT_BLOCK_ID = 0,
  RLT_BLOCK_NDDT = 2,
  RLT_BLOCK_ELDT = 3,
  // Non-mesh data: the program only reads it; writers of such files (tests) use this code.
  RLT_BLOCK_NMDT = 4,
};

// Open modes of CRltDatabase::Open.
enum : int {
  RLT_MODE_READ = 0,
  RLT_MODE_CREATE = 1,
  RLT_MODE_UPDATE = 2,
  RLT_MODE_UPDATE_OR_CREATE = 3,
  RLT_MODE_CLOSED = 4,
};

inline constexpr int kRltIndexCapacity = 50;
inline constexpr int kRltEntryBytes = 36;
inline constexpr int kRltIndexHeadBytes = 16;
inline constexpr int kRltIndexBlockBytes = kRltIndexHeadBytes + kRltIndexCapacity * kRltEntryBytes;
inline constexpr int kRltCommentLength = 256;
inline constexpr const char* kRltTitle = "MY BRELVON OUTPUT FILE";
inline constexpr const char* kRltVersion = "1.00000003";
inline constexpr const char* kRltDate = "10/01/2009";

// Common root of the two objects behind the flat-call handles.
class CRltObject {
 public:
  virtual ~CRltObject() = default;
};

class CIndexEntry {
 public:
  virtual ~CIndexEntry() = default;
  int Write(RltXdrStream* s);
  int Read(RltXdrStream* s);
  int Rewrite(RltXdrStream* s);

  uint8_t used = 0;
  uint8_t kind = 0;
  int resultId = 0;
  int blockNumber = 0;
  int64_t sequence = 1;
  int reserved = 0;
  int64_t blockOffset = 0;
  int64_t ownOffset = 0;
};

class CIndexBlock {
 public:
  explicit CIndexBlock(int n);
  virtual ~CIndexBlock();
  CIndexBlock(const CIndexBlock&) = delete;
  CIndexBlock& operator=(const CIndexBlock&) = delete;
  int Write(RltXdrStream* s);

  int64_t nextOffset = 0;
  int capacity = 0;
  int freeCount = 0;
  CIndexEntry* entries = nullptr;  // `slots` entries, of which the first `capacity` are on disk
  int slots = 0;
};

// One tuple of independent values (at most 8 kept).
class CIndpData {
 public:
  CIndpData() = default;
  CIndpData(int n, const float* v) { Set(n, v); }
  virtual ~CIndpData() = default;
  void Set(int n, const float* v);

  int count = 0;
  float values[8] = {};
};

// Order of tuples: fewer values first, then value by value with `<`.
struct CIndpDataLess {
  bool operator()(const CIndpData& a, const CIndpData& b) const;
};

class CRltDatabase;

class CBaseDataBlock {
 public:
  // A block that wraps the caller's arrays for writing (not owned).
  CBaseDataBlock(CRltDatabase* db, int k, const float* indp);
  // An empty block that owns what it reads.
  explicit CBaseDataBlock(CRltDatabase* db);
  virtual ~CBaseDataBlock();
  CBaseDataBlock(const CBaseDataBlock&) = delete;
  CBaseDataBlock& operator=(const CBaseDataBlock&) = delete;
  virtual int Write();
  virtual int Read();
  virtual void Clear();

  int indpCount = 0;
  float* indp = nullptr;
  uint8_t ownsData = 0;
  CRltDatabase* db = nullptr;

 protected:
  int WriteBase();
  int ReadBase();
  void ClearBase();
};

class CMeshDataBlock : public CBaseDataBlock {
 public:
  CMeshDataBlock(CRltDatabase* db, int k, const float* indp, int idBlock, int extra, int m,
                 const float* values);
  explicit CMeshDataBlock(CRltDatabase* db);
  ~CMeshDataBlock() override;
  int Write() override;
  int Read() override;
  void Clear() override;

  int idBlock = 0;
  int extra = 0;
  int valueCount = 0;
  float* values = nullptr;

 private:
  void ClearMesh();
};

class CNddtDataBlock : public CMeshDataBlock {
 public:
  using CMeshDataBlock::CMeshDataBlock;
};

class CEldtDataBlock : public CMeshDataBlock {
 public:
  using CMeshDataBlock::CMeshDataBlock;
};

class CNmdtDataBlock : public CBaseDataBlock {
 public:
  CNmdtDataBlock(CRltDatabase* db, int k, const float* indp, int m, const float* values);
  explicit CNmdtDataBlock(CRltDatabase* db);
  ~CNmdtDataBlock() override;
  int Write() override;
  int Read() override;
  void Clear() override;

  int valueCount = 0;
  float* values = nullptr;

 private:
  void ClearNmdt();
};

using RltEntryList = std::vector<CIndexEntry*>;

// The blocks of one result id, for reading.
class CDataset : public CRltObject {
 public:
  CDataset(CRltDatabase* db, int resultId, RltEntryList* entries);
  ~CDataset() override = default;
  int BlockCount() const;
  CNddtDataBlock* GetNddtBlock(int position);
  CEldtDataBlock* GetEldtBlock(int position);
  CNmdtDataBlock* GetNmdtBlock(int position);

  int ResultId() const { return resultId_; }
  // Distinct independent-value tuples, in catalogue order (first seen or sorted).
  const std::vector<CIndpData>& Tuples() const { return tuples_; }
  // Tuple to positions of the blocks that carry it.
  const std::multimap<CIndpData, int, CIndpDataLess>& TupleBlocks() const { return tupleBlocks_; }

 private:
  template <class Block>
  Block* GetBlock(int position);

  RltXdrStream* stream_;
  int resultId_;
  RltEntryList* entries_;
  std::vector<CIndpData> tuples_;
  std::multimap<CIndpData, int, CIndpDataLess> tupleBlocks_;
  CRltDatabase* db_;
};

class CRltDatabase : public CRltObject {
 public:
  CRltDatabase() = default;
  ~CRltDatabase() override;
  CRltDatabase(const CRltDatabase&) = delete;
  CRltDatabase& operator=(const CRltDatabase&) = delete;

  int Open(const char* path, int mode);
  // Ends the use of the file: a writable database gets the head of its last index block
  // rewritten and its buffers written out, with `sync` its data on disk too; the file is closed
  // and the object is closed (mode 4). -2, or -1 when this or an earlier write failed.
  int Close(bool sync);
  // The system's error number of the first failed write, seek, flush or close (0 none).
  int Error() const { return hasStream_ && stream_.error ? stream_.error : error_; }
  int Create(const char* path);
  int OpenExisting(const char* path, const char* fileMode);
  int ReadHeader();
  int LoadIndex();
  int VersionMinor() const;
  CIndexEntry* NewIndexEntry();
  CIndexEntry* AddIndexEntry(int blockNumber, int kind, int resultId);
  int MapIndexEntry(CIndexEntry* entry, bool add);
  int FlushIndexBlock();
  int WriteIdBlock(int blockNumber, int count, const int* labels);
  int WriteNddt(int resultId, int blockNumber, int indpCount, const float* indp, int valueCount,
                const float* values, int idBlock, int extra);
  int WriteEldt(int resultId, int blockNumber, int indpCount, const float* indp, int valueCount,
                const float* values, int idBlock, int extra);
  int ReadIdBlock(int blockNumber, int* count, int** labels);
  RltEntryList* FindResult(int resultId);
  CDataset* GetDataset(int resultId);

  RltXdrStream* Stream() { return hasStream_ ? &stream_ : nullptr; }
  int Mode() const { return mode_; }
  const std::string& Title() const { return title_; }
  const std::string& Version() const { return version_; }
  const std::string& Date() const { return date_; }
  const std::string& Comment() const { return comment_; }
  const std::string& Path() const { return path_; }
  int64_t CommentOffset() const { return commentOffset_; }
  int64_t LastBlockOffset() const { return lastBlockOffset_; }
  const CIndexBlock* LastBlock() const { return lastBlock_; }
  int64_t NextBlockNumber() const { return nextBlockNumber_; }
  int64_t NextSequence() const { return nextSequence_; }
  const std::map<int, CIndexEntry*>& BlockMap() const { return blockMap_; }

 private:
  int WriteMesh(int kind, int resultId, int blockNumber, int indpCount, const float* indp,
                int valueCount, const float* values, int idBlock, int extra);
  bool Writable() const;
  bool OpenFile(const char* path, const char* fileMode);
  void CloseFile();
  void Reset();
  int WriteText(const std::string& text);
  int ReadText(int expectedLength, std::string* text);

  RltXdrStream stream_;
  bool hasStream_ = false;
  int64_t lastBlockOffset_ = 0;
  CIndexBlock* lastBlock_ = nullptr;
  // Earlier images of the last block: entries handed out from them stay valid until closing.
  std::vector<CIndexBlock*> earlierBlocks_;
  int64_t nextBlockNumber_ = 1;
  std::string version_, date_, title_, path_;
  int64_t commentOffset_ = 0;
  std::string comment_;
  int64_t nextSequence_ = 1;
  int mode_ = RLT_MODE_CLOSED;
  int error_ = 0;  // the failure that Close met or found
  std::vector<CIndexEntry*> loaded_;
  std::map<int, CIndexEntry*> blockMap_;
  std::map<int, RltEntryList*> resultMap_;
};

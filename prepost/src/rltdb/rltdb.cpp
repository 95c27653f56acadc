// Results database object: create, open, index chain and block writes.
#include "rltdb/rltdb.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

namespace {

// Keeps a results database in one file: header texts, then a chain of index blocks linked by file
// offsets, with data blocks and further index blocks appended at the end. Opening runs ReadHeader
// and then LoadIndex, which starts where the header ends and fills resultMap_ and blockMap_. A
// write first calls AddIndexEntry, which claims a slot and records the end of the file as the
// block's offset; the caller then writes the data there. Reads look the block number up in
// blockMap_ and seek to that offset.
constexpr int kCreateRetries = 6000;
// With 6000 waits of 10 ms, Create gives up after about one minute.
constexpr auto kCreateWait = std::chrono::milliseconds(10);

// Errors after which another attempt to create the file can succeed.
bool transientOpenError(int e) {
  return e == EINTR || e == EAGAIN || e == EBUSY || e == ETXTBSY || e == EMFILE || e == ENFILE ||
         e == ENOMEM;
}

}  // namespace

CRltDatabase::~CRltDatabase() { Close(false); }

// The order matters: the index block needs the live stream, and the error code and FILE are taken
// out before rltXdrDestroy. hasStream_ is cleared so that Reset does not close the file a second
// time. Failures of the final flush and close count only for a writable file.
int CRltDatabase::Close(bool sync) {
  if (!hasStream_) {
    Reset();
    return RLT_OK;
  }
  const bool writable = Writable();
  bool ok = true;
  if (lastBlock_ && writable) {
    // LoadIndex takes a next offset of 0 as the end of the chain.
    lastBlock_->nextOffset = 0;
    ok = FlushIndexBlock() == RLT_OK;
  }
  int error = stream_.error;
  FILE* f = stream_.file;
  rltXdrDestroy(&stream_);
  hasStream_ = false;
  const auto failed = [&error, &ok](int e) {
    // The first error is kept; a failure that leaves errno at 0 is recorded as EIO.
    if (!error) error = e ? e : EIO;
    ok = false;
  };
  errno = 0;
  if (writable && (std::fflush(f) != 0 || std::ferror(f))) failed(errno);
  if (writable && sync && ::fsync(::fileno(f)) != 0) failed(errno);
  if (std::fclose(f) != 0 && writable) failed(errno);
  Reset();
  error_ = error;
  return ok && error == 0 ? RLT_OK : RLT_FAIL;
}

bool CRltDatabase::Writable() const {
  return hasStream_ && mode_ != RLT_MODE_READ && mode_ != RLT_MODE_CLOSED;
}

bool CRltDatabase::OpenFile(const char* path, const char* fileMode) {
  FILE* f = std::fopen(path, fileMode);
  if (!f) return false;
  rltXdrCreate(&stream_, f);
  hasStream_ = true;
  return true;
}

void CRltDatabase::CloseFile() {
  if (!hasStream_) return;
  FILE* f = stream_.file;
  rltXdrDestroy(&stream_);
  std::fclose(f);
  hasStream_ = false;
}

// Each object is freed through its one owner: index blocks through lastBlock_ and earlierBlocks_,
// entries read from a file through loaded_, the lists through resultMap_. The entry pointers in
// the lists and in blockMap_ only refer to these. Nothing is written back here, so Close flushes
// the index first.
void CRltDatabase::Reset() {
  CloseFile();
  delete lastBlock_;
  lastBlock_ = nullptr;
  for (CIndexBlock* b : earlierBlocks_) delete b;
  earlierBlocks_.clear();
  for (CIndexEntry* e : loaded_) delete e;
  loaded_.clear();
  for (auto& [id, list] : resultMap_) delete list;
  resultMap_.clear();
  blockMap_.clear();
  version_.clear();
  date_.clear();
  title_.clear();
  path_.clear();
  comment_.clear();
  lastBlockOffset_ = 0;
  commentOffset_ = 0;
  nextBlockNumber_ = 1;
  nextSequence_ = 1;
  mode_ = RLT_MODE_CLOSED;
}

int CRltDatabase::Open(const char* path, int mode) {
  if (mode_ != RLT_MODE_CLOSED || !path) return RLT_FAIL;
  error_ = 0;
  int r = RLT_FAIL;
  switch (mode) {
    case RLT_MODE_READ:
      r = OpenExisting(path, "rb");
      break;
    case RLT_MODE_CREATE:
      r = Create(path);
      break;
    case RLT_MODE_UPDATE:
      r = OpenExisting(path, "r+b");
      break;
    case RLT_MODE_UPDATE_OR_CREATE:
      r = OpenExisting(path, "r+b");
      if (r == RLT_FAIL) r = Create(path);
      break;
    default:
      return RLT_FAIL;
  }
  // Replaces the mode set by OpenExisting or Create, so RLT_MODE_UPDATE_OR_CREATE is remembered as
  // such; Writable accepts it.
  if (r != RLT_FAIL) mode_ = mode;
  return r;
}

int CRltDatabase::WriteText(const std::string& text) {
  int n = static_cast<int>(text.size());
  if (rltXdrWriteArray(&stream_, 1, RLT_XDR_INT, &n) != RLT_OK) return RLT_FAIL;
  return rltXdrWriteArray(&stream_, n, RLT_XDR_CHAR, text.data());
}

// The stored length must match the expected one exactly. The check comes before the string is
// sized, so a damaged length word cannot ask for a huge buffer.
int CRltDatabase::ReadText(int expectedLength, std::string* text) {
  int n = 0;
  if (rltXdrReadArray(&stream_, 1, RLT_XDR_INT, &n) != RLT_OK || n != expectedLength) {
    return RLT_FAIL;
  }
  text->assign(static_cast<size_t>(n), ' ');
  return rltXdrReadArray(&stream_, n, RLT_XDR_CHAR, text->data());
}

int CRltDatabase::Create(const char* path) {
  if (!path || mode_ != RLT_MODE_CLOSED || hasStream_) return RLT_FAIL;
  // A comment_ of any length other than kRltCommentLength is replaced by blanks, as the field has
  // a fixed size in the file.
  const std::string comment =
      comment_.size() == kRltCommentLength ? comment_ : std::string(kRltCommentLength, ' ');
  path_ = path;
  bool opened = false;
  for (int attempt = 0; attempt <= kCreateRetries; ++attempt) {
    errno = 0;
    if (OpenFile(path, "w+b")) {
      opened = true;
      break;
    }
    // A missing directory or a refused permission does not go away by waiting.
    if (!transientOpenError(errno)) break;
    if (attempt < kCreateRetries) std::this_thread::sleep_for(kCreateWait);
  }
  if (!opened) {
    Reset();
    return RLT_FAIL;
  }
  bool ok = WriteText(kRltTitle) == RLT_OK;
  title_ = kRltTitle;
  ok = ok && WriteText(kRltVersion) == RLT_OK;
  version_ = kRltVersion;
  ok = ok && WriteText(kRltDate) == RLT_OK;
  date_ = kRltDate;
  commentOffset_ = rltXdrTell(&stream_);
  ok = ok && WriteText(comment) == RLT_OK;
  comment_ = comment;
  // The first index block directly follows the header, which is where LoadIndex begins its walk.
  lastBlockOffset_ = rltXdrTell(&stream_);
  lastBlock_ = new CIndexBlock(kRltIndexCapacity);
  ok = ok && lastBlock_->Write(&stream_) == RLT_OK;
  if (!ok) {
    Reset();
    return RLT_FAIL;
  }
  mode_ = RLT_MODE_CREATE;
  return RLT_OK;
}

int CRltDatabase::OpenExisting(const char* path, const char* fileMode) {
  if (!path || !fileMode || mode_ != RLT_MODE_CLOSED || hasStream_) return RLT_FAIL;
  if (!OpenFile(path, fileMode)) return RLT_FAIL;
  path_ = path;
  if (ReadHeader() != RLT_OK || LoadIndex() != RLT_OK) {
    // Nothing of a refused file may stay behind (a later Create reuses this object).
    Reset();
    return RLT_FAIL;
  }
  mode_ = std::strcmp(fileMode, "rb") == 0 || std::strcmp(fileMode, "r") == 0 ? RLT_MODE_READ
                                                                               : RLT_MODE_UPDATE;
  return RLT_OK;
}

int CRltDatabase::VersionMinor() const {
  if (version_.size() < 2) return version_.empty() ? 0 : std::atoi(version_.c_str());
  // Only the last two characters count: a version ending in 02 gives 2, and ReadHeader then
  // expects a comment.
  return std::atoi(version_.substr(version_.size() - 2).c_str());
}

int CRltDatabase::ReadHeader() {
  if (!hasStream_) return RLT_FAIL;
  std::string title;
  if (ReadText(static_cast<int>(std::strlen(kRltTitle)), &title) != RLT_OK || title != kRltTitle) {
    return RLT_FAIL;
  }
  title_ = title;
  if (ReadText(10, &version_) != RLT_OK || ReadText(10, &date_) != RLT_OK) return RLT_FAIL;
  commentOffset_ = rltXdrTell(&stream_);
  // Up to minor version 1 the header holds no comment, and the index begins right behind the date.
  if (VersionMinor() > 1) {
    int n = 0;
    if (rltXdrReadArray(&stream_, 1, RLT_XDR_INT, &n) != RLT_OK) return RLT_FAIL;
    if (n > 0) {
      // Always 256 characters, whatever the length word says.
      comment_.assign(kRltCommentLength, ' ');
      if (rltXdrReadArray(&stream_, kRltCommentLength, RLT_XDR_CHAR, comment_.data()) != RLT_OK) {
        return RLT_FAIL;
      }
    }
  }
  return RLT_OK;
}

// Follows the chain from the current position, which ReadHeader leaves at the first block, until a
// next offset of 0. Used entries are mapped and raise the counters for new block numbers and
// sequences. On failure the entries mapped so far remain, and OpenExisting clears them with Reset.
int CRltDatabase::LoadIndex() {
  if (!hasStream_) return RLT_FAIL;
  if (!lastBlock_) lastBlock_ = new CIndexBlock(kRltIndexCapacity);
  const int64_t first = rltXdrTell(&stream_);
  const int64_t length = rltXdrFileLength(&stream_);
  if (first < 0 || length < 0) return RLT_FAIL;
  std::set<int64_t> visited;
  int64_t offset = first;
  for (;;) {
    // Every block lies behind the header and inside the file, and none is visited twice.
    if (offset < first || offset > length - kRltIndexHeadBytes || !visited.insert(offset).second) {
      return RLT_FAIL;
    }
    if (rltXdrSeek(&stream_, offset, 0) != RLT_OK) return RLT_FAIL;
    lastBlockOffset_ = offset;
    int64_t next = 0;
    int capacity = 0;
    int freeCount = 0;
    if (rltXdrReadArray(&stream_, 1, RLT_XDR_INT64, &next) != RLT_OK ||
        rltXdrReadArray(&stream_, 1, RLT_XDR_INT, &capacity) != RLT_OK ||
        rltXdrReadArray(&stream_, 1, RLT_XDR_INT, &freeCount) != RLT_OK) {
      return RLT_FAIL;
    }
    if (capacity < 0 || capacity > kRltIndexCapacity || freeCount < 0 ||
        freeCount > kRltIndexCapacity) {
      return RLT_FAIL;
    }
    // All the entries a block claims must fit between its head and the end of the file.
    if ((length - offset - kRltIndexHeadBytes) / kRltEntryBytes < capacity) return RLT_FAIL;
    const bool last = next == 0;
    // Only the last block is kept in lastBlock_, since new entries go there. Its slots are copies
    // that show which places are free; the maps point to the separate entries in loaded_.
    if (last) {
      lastBlock_->nextOffset = next;
      lastBlock_->capacity = capacity;
      lastBlock_->freeCount = freeCount;
    }
    for (int i = 0; i < capacity; ++i) {
      auto* e = new CIndexEntry;
      if (e->Read(&stream_) != RLT_OK) {
        delete e;
        return RLT_FAIL;
      }
      if (last && i < lastBlock_->slots) lastBlock_->entries[i] = *e;
      if (e->used != 1) {
        delete e;
        continue;
      }
      // The next sequence stays one above the highest found and stops at INT64_MAX instead of
      // overflowing.
      if (e->sequence >= nextSequence_) {
        nextSequence_ = e->sequence == INT64_MAX ? INT64_MAX : e->sequence + 1;
      }
      loaded_.push_back(e);
      if (MapIndexEntry(e, true) != RLT_OK) return RLT_FAIL;
      if (static_cast<int64_t>(e->blockNumber) + 1 > nextBlockNumber_) {
        nextBlockNumber_ = static_cast<int64_t>(e->blockNumber) + 1;
      }
    }
    if (last) break;
    offset = next;
  }
  return RLT_OK;
}

// Adds an entry to both maps or takes it out of them; it never frees the entry. After a removal an
// emptied list stays in resultMap_, so pointers from FindResult remain valid until Reset. The
// blockMap_ item is erased only if it still refers to this entry and not to a later one with the
// same number.
int CRltDatabase::MapIndexEntry(CIndexEntry* entry, bool add) {
  if (!entry) return RLT_FAIL;
  if (add) {
    RltEntryList*& list = resultMap_[entry->resultId];
    if (!list) list = new RltEntryList;
    list->push_back(entry);
    blockMap_[entry->blockNumber] = entry;
    return RLT_OK;
  }
  auto it = resultMap_.find(entry->resultId);
  if (it == resultMap_.end()) return RLT_OK;
  RltEntryList& list = *it->second;
  for (auto p = list.begin(); p != list.end(); ++p) {
    if (*p == entry) {
      list.erase(p);
      break;
    }
  }
  auto b = blockMap_.find(entry->blockNumber);
  if (b != blockMap_.end() && b->second == entry) blockMap_.erase(b);
  return RLT_OK;
}

// Rewrites the two changeable words of the block head: the next offset at byte 0 and the free
// count at byte 12, behind the 8-byte offset and the 4-byte capacity. The stream position is
// restored afterwards.
int CRltDatabase::FlushIndexBlock() {
  if (!lastBlock_ || !hasStream_) return RLT_FAIL;
  const int64_t here = rltXdrTell(&stream_);
  bool ok = here >= 0 && rltXdrSeek(&stream_, lastBlockOffset_, 0) == RLT_OK &&
            rltXdrWriteArray(&stream_, 1, RLT_XDR_INT64, &lastBlock_->nextOffset) == RLT_OK &&
            rltXdrSeek(&stream_, lastBlockOffset_ + 12, 0) == RLT_OK &&
            rltXdrWriteArray(&stream_, 1, RLT_XDR_INT, &lastBlock_->freeCount) == RLT_OK;
  if (here >= 0 && rltXdrSeek(&stream_, here, 0) != RLT_OK) ok = false;
  return ok ? RLT_OK : RLT_FAIL;
}

CIndexEntry* CRltDatabase::NewIndexEntry() {
  if (!lastBlock_ || !hasStream_) return nullptr;
  if (lastBlock_->freeCount > 0) {
    // Only slots that exist in the block on disk are handed out.
    const int n = std::min(lastBlock_->capacity, lastBlock_->slots);
    for (int i = 0; i < n; ++i) {
      if (lastBlock_->entries[i].used == 0) return &lastBlock_->entries[i];
    }
    // The free count disagrees with the slots: the block counts as full.
  }
  if (rltXdrSeek(&stream_, 0, 2) != RLT_OK) return nullptr;
  int64_t end = rltXdrTell(&stream_);
  if (end < 0) return nullptr;
  // The new block is written before the old one links to it, so the link on disk does not point to
  // a block still to be written.
  auto* block = new CIndexBlock(kRltIndexCapacity);
  if (block->Write(&stream_) != RLT_OK) {
    delete block;
    return nullptr;
  }
  lastBlock_->nextOffset = end;
  if (rltXdrSeek(&stream_, lastBlockOffset_, 0) != RLT_OK ||
      rltXdrWriteArray(&stream_, 1, RLT_XDR_INT64, &end) != RLT_OK ||
      rltXdrSeek(&stream_, lastBlockOffset_ + 12, 0) != RLT_OK ||
      rltXdrWriteArray(&stream_, 1, RLT_XDR_INT, &lastBlock_->freeCount) != RLT_OK) {
    delete block;
    return nullptr;
  }
  // The old block stays in memory because the maps can point to entries inside it.
  earlierBlocks_.push_back(lastBlock_);
  lastBlock_ = block;
  lastBlockOffset_ = end;
  return &block->entries[0];
}

// A positive blockNumber replaces any block with that number: the old entry is marked unused on
// disk and unmapped, while its data stays in the file. Zero or less asks for an automatic number.
// The caller must write the data at the end of the file before adding another entry, or both would
// get the same offset.
CIndexEntry* CRltDatabase::AddIndexEntry(int blockNumber, int kind, int resultId) {
  if (!Writable() || !lastBlock_) return nullptr;
  if (blockNumber > 0) {
    auto it = blockMap_.find(blockNumber);
    if (it != blockMap_.end()) {
      CIndexEntry* old = it->second;
      old->used = 0;
      if (old->Rewrite(&stream_) != RLT_OK || MapIndexEntry(old, false) != RLT_OK) return nullptr;
    }
  } else if (nextBlockNumber_ > INT_MAX) {
    return nullptr;  // automatic numbers are used up
  }
  CIndexEntry* slot = NewIndexEntry();
  if (!slot) return nullptr;
  // Counted after NewIndexEntry, which may have made a new block the last one.
  lastBlock_->freeCount -= 1;
  slot->used = 1;
  slot->kind = static_cast<uint8_t>(kind);
  slot->resultId = resultId;
  if (blockNumber > 0) {
    slot->blockNumber = blockNumber;
    // Automatic numbers stay above explicit ones: with 3 next, an explicit 7 makes 8 next, while
    // an explicit 2 changes nothing. After INT_MAX the 64-bit counter holds 2147483648, and
    // automatic numbers are refused.
    nextBlockNumber_ = std::max<int64_t>(nextBlockNumber_, static_cast<int64_t>(blockNumber) + 1);
  } else {
    slot->blockNumber = static_cast<int>(nextBlockNumber_++);
  }
  slot->sequence = nextSequence_;
  if (nextSequence_ < INT64_MAX) ++nextSequence_;
  slot->reserved = 0;
  // The end is taken only now, because NewIndexEntry may have appended an index block.
  if (rltXdrSeek(&stream_, 0, 2) != RLT_OK) return nullptr;
  slot->blockOffset = rltXdrTell(&stream_);
  if (slot->blockOffset < 0 || slot->Rewrite(&stream_) != RLT_OK) return nullptr;
  if (MapIndexEntry(slot, true) != RLT_OK || FlushIndexBlock() != RLT_OK) return nullptr;
  return slot;
}

int CRltDatabase::WriteIdBlock(int blockNumber, int count, const int* labels) {
  if (count <= 0 || !labels) return RLT_FAIL;
  CIndexEntry* e = AddIndexEntry(blockNumber, RLT_BLOCK_ID, 0);
  if (!e) return RLT_FAIL;
  // AddIndexEntry may have moved the position while updating the index, so the stream returns to
  // the end, where the recorded offset points.
  if (rltXdrSeek(&stream_, 0, 2) != RLT_OK ||
      rltXdrWriteArray(&stream_, 1, RLT_XDR_INT, &count) != RLT_OK ||
      rltXdrWriteArray(&stream_, count, RLT_XDR_INT, labels) != RLT_OK) {
    return RLT_FAIL;
  }
  return e->blockNumber;
}

// Result ids must be positive, as 0 is what WriteIdBlock enters and GetDataset refuses. The
// arguments are checked before AddIndexEntry, so a refused call leaves the file and any block
// being replaced untouched. Kinds other than RLT_BLOCK_NDDT are written as ELDT data.
int CRltDatabase::WriteMesh(int kind, int resultId, int blockNumber, int indpCount,
                            const float* indp, int valueCount, const float* values, int idBlock,
                            int extra) {
  if (resultId <= 0 || valueCount < 0 || !values) return RLT_FAIL;
  CIndexEntry* e = AddIndexEntry(blockNumber, kind, resultId);
  if (!e) return RLT_FAIL;
  if (rltXdrSeek(&stream_, 0, 2) != RLT_OK) return RLT_FAIL;
  int r;
  if (kind == RLT_BLOCK_NDDT) {
    CNddtDataBlock block(this, indpCount, indp, idBlock, extra, valueCount, values);
    r = block.Write();
  } else {
    CEldtDataBlock block(this, indpCount, indp, idBlock, extra, valueCount, values);
    r = block.Write();
  }
  return r == RLT_OK ? e->blockNumber : RLT_FAIL;
}

int CRltDatabase::WriteNddt(int resultId, int blockNumber, int indpCount, const float* indp,
                            int valueCount, const float* values, int idBlock, int extra) {
  return WriteMesh(RLT_BLOCK_NDDT, resultId, blockNumber, indpCount, indp, valueCount, values,
                   idBlock, extra);
}

int CRltDatabase::WriteEldt(int resultId, int blockNumber, int indpCount, const float* indp,
                            int valueCount, const float* values, int idBlock, int extra) {
  return WriteMesh(RLT_BLOCK_ELDT, resultId, blockNumber, indpCount, indp, valueCount, values,
                   idBlock, extra);
}

// On success labels receives a malloc'd array that the caller must free; on failure it is null and
// count is left alone. The kind of the block is not checked, so the number must be that of an ID
// block. The length is tested against the file before memory is allocated.
int CRltDatabase::ReadIdBlock(int blockNumber, int* count, int** labels) {
  if (!labels) return RLT_FAIL;
  *labels = nullptr;
  if (!hasStream_) return RLT_FAIL;
  auto it = blockMap_.find(blockNumber);
  if (it == blockMap_.end()) return RLT_FAIL;
  int n = 0;
  if (rltXdrSeek(&stream_, it->second->blockOffset, 0) != RLT_OK ||
      rltXdrReadArray(&stream_, 1, RLT_XDR_INT, &n) != RLT_OK || n <= 0 ||
      !rltXdrFits(&stream_, n, 4)) {
    return RLT_FAIL;
  }
  int* a = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (!a) return RLT_FAIL;
  if (rltXdrReadArray(&stream_, n, RLT_XDR_INT, a) != RLT_OK) {
    std::free(a);
    return RLT_FAIL;
  }
  *labels = a;
  if (count) *count = n;
  return RLT_OK;
}

// The list still belongs to resultMap_ and must not be deleted; it can be empty once its blocks
// have been replaced.
RltEntryList* CRltDatabase::FindResult(int resultId) {
  auto it = resultMap_.find(resultId);
  return it == resultMap_.end() ? nullptr : it->second;
}

CDataset* CRltDatabase::GetDataset(int resultId) {
  if (resultId <= 0 || !hasStream_) return nullptr;
  RltEntryList* list = FindResult(resultId);
  if (!list) return nullptr;
  // The caller owns the new object and has to delete it.
  return new CDataset(this, resultId, list);
}

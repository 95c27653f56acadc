// Dataset: the blocks of one result id, with their independent-value tuples.
#include <cstring>
#include <set>

#include "rltdb/resultsdat.h"
#include "rltdb/rltdb.h"

// Builds a catalogue of the distinct independent-value tuples of one result id and a map from each
// tuple to block positions, then loads whole blocks by position on request. The entry list and the
// stream are borrowed from the database, which must stay open while the dataset is in use. Each
// block read seeks first, since the stream position is shared.
CDataset::CDataset(CRltDatabase* db, int resultId, RltEntryList* entries)
    : stream_(db ? db->Stream() : nullptr), resultId_(resultId), entries_(entries), db_(db) {
  if (!entries_ || entries_->empty() || !stream_) return;
  // Results whose plotting text names a time ("T") keep their blocks in written order.
  char pltd[255];
  int r = resultsDatNddtPltd(pltd, sizeof pltd, resultId_);
  if (r != 0) r = resultsDatEldtPltd(pltd, sizeof pltd, resultId_);
  const bool keepOrder = r == 0 && std::strchr(pltd, 'T') != nullptr;

  std::set<CIndpData, CIndpDataLess> sorted;
  for (size_t i = 0; i < entries_->size(); ++i) {
    if (rltXdrSeek(stream_, (*entries_)[i]->blockOffset, 0) != RLT_OK) break;
    // The base class reads just the leading count and independent values, which all block kinds
    // share, so the mesh values are not loaded here.
    CBaseDataBlock block(db_);
    if (block.Read() != RLT_OK) break;
    CIndpData tuple(block.indpCount, block.indp);
    // Blocks with values 2, 1, 2 give the tuples 2, 1 in written order or 1, 2 sorted; either way
    // tuple 2 maps to positions 0 and 2.
    if (tupleBlocks_.find(tuple) == tupleBlocks_.end()) {
      if (keepOrder) {
        tuples_.push_back(tuple);
      } else {
        sorted.insert(tuple);
      }
    }
    tupleBlocks_.emplace(tuple, static_cast<int>(i));
  }
  for (const CIndpData& t : sorted) tuples_.push_back(t);
}

int CDataset::BlockCount() const { return entries_ ? static_cast<int>(entries_->size()) : 0; }

template <class Block>
Block* CDataset::GetBlock(int position) {
  if (position < 0 || position >= BlockCount() || !stream_) return nullptr;
  if (rltXdrSeek(stream_, (*entries_)[static_cast<size_t>(position)]->blockOffset, 0) != RLT_OK) {
    return nullptr;
  }
  // The new block belongs to the caller.
  auto* block = new Block(db_);
  if (block->Read() != RLT_OK) {
    delete block;
    return nullptr;
  }
  return block;
}

CNddtDataBlock* CDataset::GetNddtBlock(int position) { return GetBlock<CNddtDataBlock>(position); }
CEldtDataBlock* CDataset::GetEldtBlock(int position) { return GetBlock<CEldtDataBlock>(position); }
CNmdtDataBlock* CDataset::GetNmdtBlock(int position) { return GetBlock<CNmdtDataBlock>(position); }

// Optical stress traces of the post-processing.
#include "post/wptrace.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "model/wpmesh.h"
#include "model/zopvec.h"
#include "post/zopmeshtrace.h"
#include "prepost/wpglobals.h"
#include "prepost/wppost.h"
#include "prerun/wpmaterial.h"
#include "rltdb/rltdbcalls.h"
#include "shell/msgvw.h"

namespace {

// Buffers held through this deleter come from calloc, either in zeroed or inside ZOpMeshTrace, so
// they must go back through free and not delete[].
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T[], FreeDeleter>;

template <class T>
Owned<T> zeroed(size_t count) {
  // A count of 0 still allocates one element, so a null result means that the allocation failed
  // and not that the list was empty.
  return Owned<T>(static_cast<T*>(std::calloc(count ? count : 1, sizeof(T))));
}

void idBlockNotWritten() {
  const char* name = wpGlobals.engineOutputFile;
  const int id = kMsgIdBlockNotWritten;
  const int nstr = 1;
  const int nval = 0;
  msgPut(&id, &nstr, &name, &nval, nullptr);
}

// The ELDT block at position 0 of an interface result with its element labels; `entries` is the
// number of complete six-value groups that have a label.
struct InterfaceBlock {
  RltBlockRecord record{};
  int* ids = nullptr;
  int idCount = 0;
  int entries = 0;

  ~InterfaceBlock() {
    RltFree(ids);
    RltBlockRelease(&record);
  }
  // Returns false when the result, its first block or its id list cannot be read. Whatever was
  // loaded up to then stays in the members, and the destructor releases it, so callers can simply
  // return.
  bool read(CRltDatabase* db, int resultId) {
    CDataset* set = RltDbGetDataset(db, resultId);
    if (!set) return false;
    const bool ok = RltDatasetGetEldtBlock(set, 0, &record) == -2;
    RltDbClose(set);
    if (!ok || RltDbReadIdBlock(db, record.idBlock, &idCount, &ids) != -2) return false;
    const int64_t values = record.valueCount;
    // The smaller of whole groups and labels wins: 20 values with 5 labels give 20 / 6 = 3 entries
    // and leave two values unused, while 20 values with 3 labels give 3. The product is taken in
    // 64 bits so that a large label count cannot overflow it.
    entries = values < 6 * static_cast<int64_t>(idCount) ? static_cast<int>(values / 6) : idCount;
    return true;
  }
  const float* values(int j) const { return record.values + 6 * static_cast<size_t>(j); }
};

// Tensors in the component order of the trace (xx, yy, zz, xy, xz, yz).
Owned<float> traceOrder(const float* tensors, int32_t n) {
  Owned<float> t = zeroed<float>(6 * static_cast<size_t>(n));
  if (!t) return t;
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    const float* s = tensors + 6 * i;
    float* d = t.get() + 6 * i;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = s[3];
    // The source holds yz before xz, so the last two components change places; the other four keep
    // their positions.
    d[4] = s[5];
    d[5] = s[4];
  }
  return t;
}

// One viewing direction with the ids of the two results written for it.
struct View {
  float direction[3];
  int difference;
  int phase;
};

// One viewing direction: the trace, then the in-plane principal difference and the phase of
// every node it reached. False on a failure.
bool writeView(CRltDatabase* out, const View& v, int32_t n, const int32_t* labels,
               const float* tensors) {
  int count = 0;
  int* rawLabels = nullptr;
  float* rawRecords = nullptr;
  if (ZOpMeshTrace(v.direction, n, labels, tensors, &count, &rawLabels, &rawRecords) != 1)
    return false;
  // Ownership is taken right after the call succeeds, so the later returns free both blocks. On
  // failure the call leaves the outputs untouched and there is nothing to free.
  Owned<int> nodes(rawLabels);
  Owned<float> records(rawRecords);
  // Entries of node label 0 name no node.
  int m = 0;
  // Compacts labels and records in place. Since m never exceeds k, no entry is overwritten before
  // it has been read: labels 5, 0, 9 become 5, 9 with m = 2.
  for (int k = 0; k < count; ++k) {
    if (nodes[k] == 0) continue;
    nodes[m] = nodes[k];
    for (int c = 0; c < 6; ++c) records[6 * m + c] = records[6 * k + c];
    ++m;
  }
  // A view that reaches no node has nothing to write.
  if (m == 0) return true;

  // Both results of the view refer to this one node list, so values must keep the order of nodes.
  const int idBlock = RltDbWriteIdBlock(out, 0, m, nodes.get());
  if (idBlock <= 0) {
    idBlockNotWritten();
    return false;
  }
  std::vector<float> values(static_cast<size_t>(m));
  for (int k = 0; k < m; ++k)
    values[k] = static_cast<float>(ZOpPrincipalDifference(v.direction, &records[6 * k]));
  records.reset();
  if (RltDbWriteNddt(out, v.difference, 0, 0, nullptr, m, values.data(), idBlock, 0) < 1) {
    wpReportDataSetNotWritten(v.difference);
    return false;
  }
  // The phase is computed from the difference and replaces it in the same array, so the difference
  // has to be written before this loop.
  for (float& value : values)
    value = static_cast<float>(ZOpPhase(value, kWpOpticalWavelength));
  if (RltDbWriteNddt(out, v.phase, 0, 0, nullptr, m, values.data(), idBlock, 0) < 1) {
    wpReportDataSetNotWritten(v.phase);
    return false;
  }
  return true;
}

}  // namespace

WpLabelIndex::WpLabelIndex(const int32_t* labels, int32_t count) {
  position_.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  // emplace leaves an existing key alone, which keeps the first position: labels 7, 3, 7 give 7 at
  // 0 and 3 at 1.
  for (int32_t i = 0; i < count; ++i) position_.emplace(labels[i], i);
}

int32_t WpLabelIndex::find(int32_t label) const {
  const auto it = position_.find(label);
  return it == position_.end() ? -1 : it->second;
}

int32_t find_label_index(const WpLabelIndex& index, int32_t label) { return index.find(label); }

void accumulate_scaled_stress(float* target, const float* change, double a, double b) {
  for (int k = 0; k < 6; ++k)
    target[k] = static_cast<float>(target[k] + a * change[k]);
  // The trace is taken from change, not from target, so it does not depend on the loop above. With
  // target 0, change (1, 2, 3, 0, 0, 0), a = 2 and b = 0.5, the normals become 2, 4, 6 and then,
  // with 0.5 * 6 added, 5, 7, 9.
  const double trace = static_cast<double>(change[0]) + change[1] + change[2];
  for (int k = 0; k < 3; ++k) target[k] = static_cast<float>(target[k] + b * trace);
}

int write_residual_stress_traces(int32_t n, const int32_t* labels, wpMesh* model) {
  CRltDatabase* out = wpOutputDatabase();
  if (!out || n < 0) return 0;
  // The element list: the positions that the stress tables filled, in listing order.
  std::vector<int32_t> elements;
  elements.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    if (labels[i] != 0) elements.push_back(labels[i]);
  const int32_t count = static_cast<int32_t>(elements.size());
  if (count == 0) return 0;

  // Zero is the value for elements that a result does not list: without an optical entry the base
  // starts at zero, and without a stress entry the change adds nothing.
  Owned<float> base = zeroed<float>(6 * static_cast<size_t>(count));
  Owned<float> change = zeroed<float>(6 * static_cast<size_t>(count));
  if (!base || !change) return 0;

  // Closes the interface results on the return paths below. The blocks read from it live in inner
  // scopes and are released before that.
  struct Closer {
    CRltDatabase* db;
    ~Closer() { RltDbClose(db); }
  } interface{RltDbOpen(wpGlobals.interfaceResultsFile, 0)};
  if (!interface.db) return 0;

  const WpLabelIndex index(elements.data(), count);
  {
    InterfaceBlock optical;
    if (!optical.read(interface.db, kRltOpticalTensor)) return 0;
    for (int j = 0; j < optical.entries; ++j) {
      const int32_t at = find_label_index(index, optical.ids[j]);
      if (at < 0) continue;
      // Both arrays are indexed by position in elements, not by label, so they line up with the id
      // block written later.
      for (int k = 0; k < 6; ++k) base[6 * static_cast<size_t>(at) + k] = optical.values(j)[k];
    }
  }
  {
    InterfaceBlock stress;
    if (!stress.read(interface.db, kRltInterfaceStress)) return 0;
    for (int j = 0; j < stress.entries; ++j) {
      const int32_t label = stress.ids[j];
      const int32_t at = find_label_index(index, label);
      if (at < 0) continue;
      // Tetrahedra are stored at label - 1, so the label is checked against 1 and maxTetENumber
      // before it is used as an index. Without a tetrahedron the change stays zero.
      const iTetEP* tet = model && model->tets && label >= 1 && label <= model->maxTetENumber
                              ? model->tets[label - 1]
                              : nullptr;
      if (!tet) continue;
      for (int k = 0; k < 6; ++k) {
        change[6 * static_cast<size_t>(at) + k] = static_cast<float>(
            wpTetInitialStrain(tet, k) - static_cast<double>(stress.values(j)[k]));
      }
    }
  }

  double c1 = 0.0, c2 = 0.0;
  if (read_stress_optical_coefficients(&c1, &c2) != 0) return 0;
  // Combines in place: from here on base holds the result that is written and traced, and change
  // is no longer needed.
  for (size_t i = 0; i < static_cast<size_t>(count); ++i)
    accumulate_scaled_stress(&base[6 * i], &change[6 * i], c1, c2);
  change.reset();

  const int idBlock = RltDbWriteIdBlock(out, 0, count, elements.data());
  if (idBlock <= 0) {
    idBlockNotWritten();
    return 0;
  }
  if (RltDbWriteEldt(out, kRltCombinedOptical, 0, 0, nullptr, 6 * count, base.get(), idBlock,
                     0) < 1) {
    wpReportDataSetNotWritten(kRltCombinedOptical);
    return 0;
  }

  // The trace gets a reordered copy because base was written in the order xx, yy, zz, xy, yz, xz.
  const Owned<float> tensors = traceOrder(base.get(), count);
  if (!tensors) return 0;
  const View views[2] = {{{0.0f, 0.0f, 1.0f}, kRltRetardationUp, kRltPhaseUp},
                         {{0.0f, 0.0f, -1.0f}, kRltRetardationDown, kRltPhaseDown}};
  // The first view that fails ends the run of views; one that reaches no node counts as success.
  for (const View& v : views) {
    if (!writeView(out, v, count, elements.data(), tensors.get())) return 0;
  }
  return 1;
}

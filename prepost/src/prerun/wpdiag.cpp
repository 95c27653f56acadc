// Diagnostic files of the mesh: geometric data, PATRAN neutral files, boundary displacements.
#include "prerun/wpdiag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpstop.h"
#include "model/wptopo.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"

namespace {

// A text file written through a large buffer; closed when the object goes.
class DiagFile {
 public:
  // A failed open prints the message and ends the run, so every object that exists holds an open
  // file and neither get() nor the destructor has to test for null.
  DiagFile(const std::string& path, const char* failure) {
    f_ = std::fopen(path.c_str(), "w");
    if (!f_) {
      std::fputs(failure, stdout);
      wpStopAllocation();
    }
    // The buffer must be set before the first write, since setvbuf may only be called on a stream
    // that has not been used yet. The null pointer leaves the allocation of the 1 MiB to the
    // library.
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
  }
  ~DiagFile() { std::fclose(f_); }
  // A copy would close the same stream a second time.
  DiagFile(const DiagFile&) = delete;
  DiagFile& operator=(const DiagFile&) = delete;
  std::FILE* get() const { return f_; }

 private:
  std::FILE* f_;
};

constexpr const char* kNdaFailure = " fail to open *.nda file.\n";
constexpr const char* kElaFailure = " fail to open *.ela file.\n";
constexpr const char* kPdxFailure = " fail to open *.pdx file.\n";
constexpr const char* kPatFailure = " fail to open *.pat file. \n";
constexpr const char* kDisFailure = " fail to open *.dis file. \n";

// The elements are numbered from 1 without gaps, so their count also serves as their highest
// number; the nodes may keep labels with gaps and need a highest number of their own. The volume
// is written as 0, not computed.
void pdxHeader(std::FILE* f, int32_t nodes, int32_t highestNode, int32_t elements) {
  std::fprintf(f,
               "FINITE ELEMENT GEOMETRIC DATA. \n\nVersion Number  1.0.1\nFile Format  ASCII\n"
               "Preferred Units  METRIC\nScaling Factor  1.0\n"
               "Origin      0.000000     0.000000     0.000000\n"
               "Total Mesh Volume %15.5f [cu.cm]\n %6d nodes,    highest no.=%6d\n"
               " %6d elements, highest no.=%6d\n",
               0.0, nodes, highestNode, elements, elements);
}

void ndaLine(std::FILE* f, int32_t number, const iNodeP* n) {
  std::fprintf(f, "%7d%15.6E%15.6E%15.6E\n", number, n->x, n->y, n->z);
}

// The 0-based index becomes a negative 1-based number: the first face is written as -1, the second
// as -2. The corners are written as the caller numbers them, which must match the numbers in the
// node file.
void elaLine(std::FILE* f, int32_t index, int32_t a, int32_t b, int32_t c) {
  std::fprintf(f, "%7d%7d%7d%7d\n", -(index + 1), a, b, c);
}

// The free faces of the tetrahedra of one body kind, outward, and their nodes in first use.
struct FreeFaces {
  // Three consecutive entries per face: face i has its corners at 3 * i, 3 * i + 1 and 3 * i + 2.
  std::vector<iNodeP*> corners;
  std::vector<iNodeP*> nodes;
  int32_t faces = 0;
  int32_t nodeCount = 0;

  // Counts first, so that the corner table has room for every face before collect_free_faces fills
  // it. The extra triple keeps the table non-empty when there are no faces. The node table is
  // sized for every label of the model, which bounds the number of distinct nodes.
  FreeFaces(wpMesh* model, int bodyKind) {
    const int32_t count = count_free_faces(bodyKind, model);
    corners.assign(3 * static_cast<size_t>(count > 0 ? count : 0) + 3, nullptr);
    nodes.assign(static_cast<size_t>(model->maxNodeNumber) + 1, nullptr);
    collect_free_faces(bodyKind, model, &faces, &nodeCount, corners.data(), nodes.data());
  }
};

void patranTitle(std::FILE* f, const char* title) {
  std::fputs("25       0       0       1       0       0       0       0       0\n", f);
  std::fputs(title, f);
}

// The date and time are constants, so the same mesh gives the same file on every run.
void patranSummary(std::FILE* f, int32_t nodes, int32_t elements) {
  std::fprintf(f, "26%8d%8d%8d%8d%8d%8d%8d%8d\n", 0, 0, 1, nodes, elements, 0, 1, 0);
  std::fputs("00-000-00   00:00:00    2.4\n", f);
}

void patranNode(std::FILE* f, const iNodeP* n) {
  std::fprintf(f, " 1%8d       0       2       0       0       0       0       0\n", n->label);
  std::fprintf(f, "%16.8e%16.8e%16.8e\n", n->x, n->y, n->z);
  std::fputs("1G       6       0       0  000000\n", f);
}

void patranEnd(std::FILE* f) {
  std::fputs("99       0       0       1       0       0       0       0       0\n", f);
}

}  // namespace

std::string wpDiagBase() { return wpDiagBase(wpGlobals.studyFile); }

// The dot counts only after the last separator: "run.1/part.x" gives "run.1/part", while
// "run.1/part" stays as it is. A null pointer gives an empty stem.
std::string wpDiagBase(const char* studyFile) {
  std::string base = studyFile ? studyFile : "";
  const size_t slash = base.find_last_of("/\\");
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
  return base;
}

void write_boundary_pdx(wpMesh* model, int bodyKind) {
  const FreeFaces ff(model, bodyKind);
  const std::string base = wpDiagBase();

  int32_t highest = 0;
  {
    DiagFile nda(base + ".nda", kNdaFailure);
    for (int32_t i = 0; i < ff.nodeCount; ++i) {
      const iNodeP* n = ff.nodes[static_cast<size_t>(i)];
      ndaLine(nda.get(), n->label, n);
      if (n->label > highest) highest = n->label;
    }
  }
  {
    DiagFile ela(base + ".ela", kElaFailure);
    for (int32_t i = 0; i < ff.faces; ++i) {
      const size_t c = 3 * static_cast<size_t>(i);
      elaLine(ela.get(), i, ff.corners[c]->label, ff.corners[c + 1]->label,
              ff.corners[c + 2]->label);
    }
  }
  DiagFile pdx(base + ".pdx", kPdxFailure);
  pdxHeader(pdx.get(), ff.nodeCount, highest, ff.faces);
}

// A null mesh still gives a complete file: title, a summary with zero counts and the end packet.
void write_boundary_patran(const bdMesh* mesh) {
  DiagFile pat(wpDiagBase() + "_2.pat", kPatFailure);
  std::FILE* f = pat.get();
  const int32_t nodes = mesh ? mesh->nodeCount : 0;
  const int32_t tris = mesh ? mesh->triCount : 0;
  patranTitle(f, "Finite Element (Dravon) Mesh - From Torvex \n");
  patranSummary(f, nodes, tris);
  for (int32_t i = 0; i < nodes; ++i) patranNode(f, mesh->nodes[i]);
  for (int32_t i = 0; i < tris; ++i) {
    const bdTriEP* t = mesh->tris[i];
    // Shape 3 is a triangle, and the 2 announces the two data lines that follow, so the lines of
    // this packet must change together.
    std::fprintf(f, " 2%8d%8d%8d%8d%8d%8d%8d%8d\n", i + 1, 3, 2, 0, 0, 0, 0, 0);
    std::fprintf(f, "%8d%8d%8d%8d\n", 3, 0, 1, 0);
    std::fprintf(f, "%8d%8d%8d\n", t->corner[0]->label, t->corner[1]->label, t->corner[2]->label);
  }
  patranEnd(f);
}

void write_model_patran(const wpMesh* model) {
  DiagFile pat(wpDiagBase() + "_3.pat", kPatFailure);
  std::FILE* f = pat.get();
  // The summary counts the packets that follow.
  int32_t nodes = 0, tets = 0;
  for (int32_t i = 0; i < model->maxNodeNumber; ++i)
    if (model->nodes[i]) ++nodes;
  for (int32_t i = 0; i < model->maxTetENumber; ++i)
    if (model->tets[i]) ++tets;
  patranTitle(f, "Finite Element (3D) Mesh - From Torvex \n");
  patranSummary(f, nodes, tets);
  for (int32_t i = 0; i < model->maxNodeNumber; ++i)
    if (const iNodeP* n = model->nodes[i]) patranNode(f, n);
  // Tetrahedra are renumbered over the empty slots: with slots 0 and 2 in use they become 1 and 2.
  // Nodes keep their labels, which the corner lines refer to.
  int32_t running = 0;
  for (int32_t i = 0; i < model->maxTetENumber; ++i) {
    const iTetEP* t = model->tets[i];
    if (!t) continue;
    std::fprintf(f, " 2%8d%8d%8d%8d%8d%8d%8d%8d\n", ++running, 5, 2, 0, 0, 0, 0, 0);
    std::fprintf(f, "%8d%8d%8d%8d\n", 4, 0, 1, 0);
    std::fprintf(f, "%8d%8d%8d%8d\n", t->corner[0]->label, t->corner[1]->label,
                 t->corner[2]->label, t->corner[3]->label);
  }
  patranEnd(f);
}

void write_boundary_displacements(wpMesh* model, int32_t count, const int32_t* labels,
                                  const float* displacements) {
  // The free faces come from the pairing of faces in the mesh check, so both calls must precede
  // the collection.
  build_node_connectivity(model);
  check_tet_mesh(model);
  const FreeFaces ff(model, WP_BODY_ANY);

  // Displacements by node label; labels outside the model are passed over.
  std::vector<float> byLabel(3 * (static_cast<size_t>(model->maxNodeNumber) + 1), 0.0f);
  // A label given twice keeps its last triple, and a free-face node that is not listed is written
  // with zeros.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t label = labels[i];
    if (label < 1 || label > model->maxNodeNumber) continue;
    for (int a = 0; a < 3; ++a)
      byLabel[3 * static_cast<size_t>(label) + a] = displacements[3 * static_cast<size_t>(i) + a];
  }

  DiagFile dis("zq.dis", kDisFailure);
  std::FILE* f = dis.get();
  std::fputs("TORVEX RESULT (NODAL) FEB. 4, 2002 \n", f);
  std::fprintf(f, "%8d%9d%15.6e%9d%9d\n", ff.nodeCount, ff.nodeCount, 0.0, 0, 3);
  std::fputs("         DISPLACE.X   DISPLACE.Y   DISPLACE.Z \n", f);
  std::fputs("         DEFX,M       DEFY,M       DEFZ,M    \n", f);
  for (int32_t i = 0; i < ff.nodeCount; ++i) {
    const size_t at = 3 * static_cast<size_t>(ff.nodes[static_cast<size_t>(i)]->label);
    // The line number is the node's position in first-use order; its label serves only to look up
    // the values.
    std::fprintf(f, "%8d %12.4e %12.4e %12.4e\n", i + 1, byLabel[at], byLabel[at + 1],
                 byLabel[at + 2]);
  }
}

// Boundary nodes labelled 7, 3, 9 become 1, 2, 3, so a triangle with corners 9, 7, 3 is written as
// 3, 1, 2. A null mesh gives an empty node file, an empty element file and a header with zero
// counts.
void write_zq_pdx_files(const wpMesh* model, const bdMesh* mesh) {
  const int32_t nodes = mesh ? mesh->nodeCount : 0;
  const int32_t tris = mesh ? mesh->triCount : 0;
  // Position (1-based) of each boundary node, by label.
  std::vector<int32_t> number(static_cast<size_t>(model->maxNodeNumber) + 1, 0);
  for (int32_t i = 0; i < nodes; ++i) {
    const int32_t label = mesh->nodes[i]->label;
    if (label >= 1 && label <= model->maxNodeNumber) number[static_cast<size_t>(label)] = i + 1;
  }
  // Gives 0 for a node whose label is out of range or not among the boundary nodes, as numbers
  // start at 1.
  const auto at = [&](const iNodeP* n) {
    return n->label >= 1 && n->label <= model->maxNodeNumber ? number[static_cast<size_t>(n->label)]
                                                             : 0;
  };
  {
    DiagFile nda("zq.nda", kNdaFailure);
    for (int32_t i = 0; i < nodes; ++i) ndaLine(nda.get(), i + 1, mesh->nodes[i]);
  }
  {
    DiagFile ela("zq.ela", kElaFailure);
    for (int32_t j = 0; j < tris; ++j) {
      const bdTriEP* t = mesh->tris[j];
      elaLine(ela.get(), j, at(t->corner[0]), at(t->corner[1]), at(t->corner[2]));
    }
  }
  DiagFile pdx("zq.pdx", kPdxFailure);
  // Numbering without gaps makes the node count the highest number too.
  pdxHeader(pdx.get(), nodes, nodes, tris);
}

// Diagnostic files of the mesh that the analysis sees ("-msc" and "-debug" runs): geometric
// data of the free faces, PATRAN neutral files of the boundary mesh and of the tetrahedra, and
// the displacements of the boundary nodes. Nothing reads them back. A file that cannot be
// opened ends the run with status 1 after a line on standard output.
#pragma once

#include <cstdint>
#include <string>

struct wpMesh;
struct bdMesh;

// The study file of wpGlobals (or the one given) without the extension of its last path
// component: the stem of the diagnostic files.
std::string wpDiagBase();
std::string wpDiagBase(const char* studyFile);
// The diagnostic files of "-debug", in the working folder.
inline constexpr const char* kWpDebugFiles[] = {"zq.nda", "zq.ela", "zq.pdx", "zq.nrd",
                                                "zq.dis"};
// The suffixes of the diagnostic files of "-msc" after the stem.
inline constexpr const char* kWpDiagSuffixes[] = {"_2.pat", "_3.pat", ".nda", ".ela", ".pdx"};

// base + ".nda", ".ela", ".pdx": the free faces of the tetrahedra of the body kind (0: all).
void write_boundary_pdx(wpMesh* model, int bodyKind);
// base + "_2.pat": the boundary mesh as a PATRAN neutral file.
void write_boundary_patran(const bdMesh* mesh);
// base + "_3.pat": the existing nodes and tetrahedra of the model as a PATRAN neutral file.
void write_model_patran(const wpMesh* model);
// "zq.dis" in the working directory: the displacements (m triples, metres) of the given node
// labels, for the nodes of the free faces of all tetrahedra.
void write_boundary_displacements(wpMesh* model, int32_t count, const int32_t* labels,
                                  const float* displacements);
// "zq.nda", "zq.ela", "zq.pdx" in the working directory: the boundary mesh's nodes numbered
// 1, 2, ... in its node order and its triangles.
void write_zq_pdx_files(const wpMesh* model, const bdMesh* mesh);

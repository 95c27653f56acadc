// Reader of the engine output listing ("_k.out"): the model sizes of the input echo, the element
// group sizes, eigenvalues, load steps and load factors, the joint displacement tables and the
// Gauss-point stress tables. The readers find their data by key texts and continue from where
// the previous one stopped, so the order of the calls decides what each one finds.
//
// A damaged listing (a key text missing where a value is needed, a value out of range, a table
// row that does not read completely, a table shorter than its row count) ends the run through
// report_korbe_output_error with message 200400 naming the listing, the line and the value.
#pragma once

#include <cstdint>
#include <cstdio>

struct wpMesh;

// The listing is incomplete or damaged (strings: listing, what is wrong). Error.
inline constexpr int kMsgWpListingDamaged = 200400;

// Entries of the load-factor table (steps 1 .. 199); the eigenvalue table has kWpEigenTable
// entries (wpglobals.h).
inline constexpr int kWpStepTable = 200;

// One listing open for reading. A line is what one read with a 256-byte buffer gives: at most
// 255 characters with the line end; a longer line is read in pieces, each counting as a line.
struct WpListingFile {
  std::FILE* file = nullptr;
  const char* name = "";  // for messages
  int64_t line = 0;       // number of the text line that `text` belongs to
  bool lineEnded = true;  // the last piece read ended its text line
  char text[256] = {};
};

// Opens the listing for reading through a large buffer; false (errno set) when it cannot.
bool wpListingOpen(WpListingFile& listing, const char* path);
void wpListingClose(WpListingFile& listing);
// The next line into listing.text; false at the end of the file.
bool wpListingNextLine(WpListingFile& listing);
// Reads lines until one contains `key`; false when the file ends first.
bool wpListingFind(WpListingFile& listing, const char* key);

// Message 200400 with the listing name and `detail`; with `fatal` set, then the fatal end of the
// post-processing (exit status 1).
void report_korbe_output_error(const WpListingFile& listing, const char* detail, int fatal);

// The node count, element count, group count and largest node number of the input echo.
void read_korbe_output_sizes(WpListingFile& listing, int32_t* nodeCount, int32_t* elementCount,
                             int32_t* groupCount, int32_t* maxNode);
// The element count of each group (counts[g - 1] for group g) from the group headings.
void read_element_group_sizes(WpListingFile& listing, int32_t groupCount, int32_t* counts);
// The number of eigenvalues of the next eigenvalue parameter echo (0 .. kWpEigenTable).
int32_t read_eigenvalue_count(WpListingFile& listing);
// The next "EIGENVALUE LAMBDA" line: its value into table[i] (buckling), or the second of its
// three values (vibration: the frequency in Hz).
void read_buckling_eigenvalue(WpListingFile& listing, int32_t i, float* table);
void read_vibration_eigenvalue(WpListingFile& listing, int32_t i, float* table);
// 1 at the geometrically nonlinear banner; at the end of the file the listing is rewound and
// the result is 0.
int is_geometrically_nonlinear(WpListingFile& listing);
// The next load step: its number (0 when no step follows) and, for step s, the load factor
// times 100 into factors[s] (kWpStepTable entries).
void read_load_step(WpListingFile& listing, int32_t* step, float* factors);

void clear_node_vectors(int32_t n, int32_t* labels, float* translations, float* rotations);
void clear_element_results(int32_t n, int32_t* labels);

// Reads lines until one contains "JOINT     X-DISP" (the end of the file first ends the run,
// message 200400), then the three heading lines below it; false when the file ends among them.
bool wpListingFindJoints(WpListingFile& listing);
// The next row of the joint table the listing stands in: its node label (1 up) and six values
// (three translations and three rotations, as listed). False at the end of the file or at a
// line that is no table row; a row that does not read completely, or a label below 1, ends the
// run (message 200400).
bool wpListingJointRow(WpListingFile& listing, int32_t* label, double* values);
// The end of the run for a joint table that ended after `rows` of its `wanted` rows (message
// 200400).
[[noreturn]] void wpListingShortTable(const WpListingFile& listing, int32_t rows, int32_t wanted);

// One joint table into labels and three translations and three rotations per row. With
// 4-node tetrahedra (element order 1) exactly *rowCount rows are read; otherwise the table ends
// at the first row whose label reaches `largestLabel` and *rowCount becomes the rows read.
// Translations are divided by 1000 (millimetres to metres) except in buckling and modal runs.
void read_nodal_displacements(WpListingFile& listing, int32_t largestLabel, int32_t* rowCount,
                              int32_t* labels, float* translations, float* rotations);

// The stress tables of one result: element labels in listing order into `labels` (room for
// `capacity`), the largest-magnitude Gauss-point stresses of solid elements (Pa) into the first
// six values of their tetrahedra's ini_strnP. 1 when the tables of all groups were read, 0 when
// the result has none or the listing ends inside them (message 200400, not fatal).
int read_element_stresses(WpListingFile& listing, wpMesh* model, int32_t groupCount,
                          const int32_t* groupCounts, int32_t capacity, int32_t* labels);

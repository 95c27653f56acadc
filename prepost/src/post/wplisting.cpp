// Reader of the engine output listing: key-text searches and the numbers that follow them.
#include "post/wplisting.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/wpmesh.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "shell/msgvw.h"

namespace {

// 1 << 20 is 1048576 bytes, handed to setvbuf so that the many short fgets reads seldom go to the
// file itself.
constexpr size_t kListingBuffer = 1 << 20;
// Characters of a listing line quoted in a message.
constexpr size_t kQuoted = 72;

// The key texts are matched with strstr: they may stand anywhere in a line, but case and every run
// of blanks must agree exactly with the listing.
const char* const kKeyNodes = "NUMBER OF NODES FOR STRUCTURE";
const char* const kKeyElements = "NUMBER OF ELEMENTS FOR STRUCTURE";
const char* const kKeyGroups = "NUMBER OF ELEMENT GROUPS";
const char* const kKeyMaxNode = "MAX NODE NUMBER FOR STRUCTURE";
const char* const kKeyGroup = "FOR ELEMENT GROUP";
// The two blanks before the 1 matter: a heading "FOR ELEMENT GROUP 10", with one blank, does not
// match.
const char* const kKeyGroupOne = "FOR ELEMENT GROUP  1";
const char* const kKeyGroupElements = "NUMBER OF ELEMENTS FOR THIS GROUP";
const char* const kKeyEigenCount = "NUMBER OF EIGENVALUES REQUIRED";
const char* const kKeyLambda = "EIGENVALUE LAMBDA ";
const char* const kKeyGeometric = "G E O M E T R I C A L L Y   N O N L I N E A R";
const char* const kKeyLoadStep = "LOAD STEP  . . . .";
const char* const kKeyLoadFactor = "CURRENT LOAD FACTOR. . .";
const char* const kKeyJoints = "JOINT     X-DISP";
const char* const kKeyLoadCase = "LOAD CASE:";
const char* const kKeyShell = "DOUBLY CURVED SHELL";
const char* const kKeyFrame = "SPACE FRAME";
const char* const kKeySolid = "CURVED 3-D SOLID";
const char* const kKeySolidHeader = "ELE. GPT.  SIGMA-X";
const char* const kKeyShellForces = "EL.  GPT.    NORMAL-X";
const char* const kKeyShellMoments = " EL.  GPT.    MOMENT-X ";
const char* const kKeyFrameHeader = "MOMENT-MWPG  TWIST-TSV";

// Gauss points listed per solid element, and lines after a shell or frame element line.
constexpr int kSolidPoints = 4;
constexpr int kShellPointLines = 3;
constexpr int kFrameLines = 2;
// Lines of a table heading after the one that carries its key text.
constexpr int kHeadingLines = 3;
// Listed stresses are MPa.
constexpr double kStressScale = 1e6;
// Listed translations are millimetres.
constexpr float kLengthScale = 1000.0f;
// The load-factor table holds the factor times 100.
constexpr float kFactorScale = 100.0f;

std::string vformat(const char* fmt, va_list ap) {
  char buf[512];
  // vsnprintf cuts a longer text at 511 characters instead of writing past buf.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  return buf;
}

// The current line without its line end, shortened for a message.
std::string quotedLine(const WpListingFile& l) {
  std::string s(l.text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (s.size() > kQuoted) s = s.substr(0, kQuoted) + "...";
  return "\"" + s + "\"";
}

// The fatal end for a value or line of the current line ("line N: ...").
[[noreturn]] void damaged(const WpListingFile& l, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const std::string what = vformat(fmt, ap);
  va_end(ap);
  const std::string detail = "line " + std::to_string(l.line) + ": " + what;
  report_korbe_output_error(l, detail.c_str(), 1);
  wpStopRun();  // not reached
}

// The fatal end when the file ends before a key text.
[[noreturn]] void missing(const WpListingFile& l, const char* key) {
  const std::string detail = std::string("it ends before a line with \"") + key + "\"";
  report_korbe_output_error(l, detail.c_str(), 1);
  wpStopRun();  // not reached
}

// Message 200400 without the end of the run: the file ends inside the stress tables.
void endsInStresses(const WpListingFile& l) {
  report_korbe_output_error(l, "it ends inside the Gauss-point stress tables", 0);
}

const char* skipBlanks(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  return s;
}

// The line end counts as a field end, so the last number of a line is accepted, while "12x" or
// "12.5" read as a whole number is not.
bool endOfField(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A whole number starting at s (after blanks); *end after it.
bool parseInt(const char* s, int32_t* value, const char** end) {
  s = skipBlanks(s);
  // The digit test comes before strtoll because strtoll returns 0 for text without digits, which
  // could not be told from a listed 0.
  const char* digits = s + (*s == '-' || *s == '+');
  if (*digits < '0' || *digits > '9') return false;
  errno = 0;
  char* e = nullptr;
  const long long v = std::strtoll(s, &e, 10);
  // ERANGE catches what overflows long long; the comparisons catch the rest, such as 3000000000,
  // which fits long long but not int32_t. On failure *value and *end stay as they were.
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  *end = e;
  return true;
}

// A real number starting at s (after blanks), also with the exponent of a letterless Fortran
// E field ("0.1234-100"); *end after it.
bool parseReal(const char* s, double* value, const char** end) {
  s = skipBlanks(s);
  const char* first = s + (*s == '-' || *s == '+');
  // Requiring a digit or a point here keeps out words such as "nan" and "inf", which strtod would
  // accept.
  if (!((*first >= '0' && *first <= '9') || *first == '.')) return false;
  char* e = nullptr;
  double v = std::strtod(s, &e);
  // A lone "." passes the test above, but strtod converts nothing and leaves e at s.
  if (e == s) return false;
  // For "0.1234-100" strtod stops at the minus sign; strtol then reads -100 and v becomes 0.1234
  // times 10 to the power -100. Fields run together, as in "1.5-2.5", take -2 as the exponent and
  // stop at ".5", which parseRow refuses through endOfField.
  if ((*e == '-' || *e == '+') && e[1] >= '0' && e[1] <= '9') {
    char* x = nullptr;
    const long exponent = std::strtol(e, &x, 10);
    v *= std::pow(10.0, static_cast<double>(exponent));
    e = x;
  }
  // Refuses a value that overflowed to infinity, in strtod or in the scaling above; one that
  // underflows to zero passes.
  if (!std::isfinite(v)) return false;
  *value = v;
  *end = e;
  return true;
}

// NotRow and Incomplete are kept apart because wpListingJointRow takes the first as the normal end
// of a table and the second as damage that ends the run.
enum class Row { NotRow, Incomplete, Complete };

// A table row: a whole number and `count` reals separated by blanks (more may follow). A line
// that does not start with a number is no row; one that does but stops short is incomplete.
Row parseRow(const char* s, int count, int32_t* label, double* values) {
  s = skipBlanks(s);
  const char* digits = s + (*s == '-' || *s == '+');
  if (*digits < '0' || *digits > '9') return Row::NotRow;
  const char* at = nullptr;
  // From here on the line counts as a row, so a label that is too large, or one like "12.5", gives
  // Incomplete and not NotRow.
  if (!parseInt(s, label, &at) || !endOfField(*at)) return Row::Incomplete;
  for (int k = 0; k < count; ++k) {
    // `at` moves past each number in turn. Values before a failing one are already written, so the
    // array is meaningful only with Complete.
    if (!parseReal(at, &values[k], &at) || !endOfField(*at)) return Row::Incomplete;
  }
  return Row::Complete;
}

// The whole number after the first `mark` of the current line.
int32_t numberAfter(const WpListingFile& l, char mark, const char* what) {
  // The first mark in the line decides. In "FOR ELEMENT GROUP  3" the first 'P' is the last letter
  // of GROUP, so the number read is 3.
  const char* p = std::strchr(l.text, mark);
  int32_t v = 0;
  const char* end = nullptr;
  if (!p || !parseInt(p + 1, &v, &end))
    damaged(l, "%s has no %s after \"%c\"", quotedLine(l).c_str(), what, mark);
  return v;
}

// Leaves *end just behind the value, which lets read_vibration_eigenvalue go on with the further
// numbers of the same line.
double realAfterEquals(const WpListingFile& l, const char* what, const char** end) {
  const char* p = std::strchr(l.text, '=');
  double v = 0.0;
  if (!p || !parseReal(p + 1, &v, end))
    damaged(l, "%s has no %s after \"=\"", quotedLine(l).c_str(), what);
  return v;
}

// The search runs forward from the line after the current one, so a key text that was already
// passed counts as missing.
void findOrStop(WpListingFile& l, const char* key) {
  if (!wpListingFind(l, key)) missing(l, key);
}

// Reads lines until one contains `key`, then the heading lines below it; false at the end.
bool skipToHeader(WpListingFile& l, const char* key) {
  if (!wpListingFind(l, key)) return false;
  // After these lines the next wpListingNextLine gives the first element line of the table.
  for (int i = 0; i < kHeadingLines; ++i)
    if (!wpListingNextLine(l)) return false;
  return true;
}

// Both bounds are inclusive. The value is returned unchanged so that the check can wrap the
// expression that reads it.
int32_t inRange(const WpListingFile& l, int32_t value, int32_t low, int32_t high,
                const char* what) {
  if (value < low || value > high)
    damaged(l, "the %s %d is outside %d to %d", what, value, low, high);
  return value;
}

// The first whole number of an element line of a stress table.
int32_t elementLabel(const WpListingFile& l) {
  int32_t label = 0;
  const char* end = nullptr;
  if (!parseInt(l.text, &label, &end) || !endOfField(*end))
    damaged(l, "%s is not an element line of a stress table", quotedLine(l).c_str());
  return label;
}

// Position p of the element label list, checked against its room.
int32_t* slot(const WpListingFile& l, int32_t* labels, int32_t capacity, int64_t p) {
  // p is 64 bits wide, so a sum of group sizes beyond the int32_t range is still compared
  // correctly with capacity.
  if (p < 0 || p >= capacity)
    damaged(l, "the stress tables list more elements than the %d of the structure", capacity);
  return &labels[p];
}

// The element type that decides which table layout read_element_stresses expects in a group.
enum class Kind { None, Solid, Shell, Frame };

}  // namespace

bool wpListingOpen(WpListingFile& l, const char* path) {
  // Resets the line number and line state as well. A file still open in l must be closed
  // beforehand, because its pointer is overwritten here.
  l = WpListingFile{};
  // Only the pointer is kept, so the path text must live as long as messages may name this
  // listing.
  l.name = path ? path : "";
  l.file = path && *path ? std::fopen(path, "r") : nullptr;
  if (!l.file) {
    // fopen was not called for a null or empty path, so errno is set by hand to keep the promise
    // that it explains a false result.
    if (!path || !*path) errno = ENOENT;
    return false;
  }
  // setvbuf has to come before the first read. With a null buffer the C library provides the
  // memory itself.
  std::setvbuf(l.file, nullptr, _IOFBF, kListingBuffer);
  return true;
}

void wpListingClose(WpListingFile& l) {
  if (l.file) std::fclose(l.file);
  // The null pointer makes a second close do nothing and makes wpListingNextLine return false.
  l.file = nullptr;
}

bool wpListingNextLine(WpListingFile& l) {
  if (!l.file || !std::fgets(l.text, sizeof l.text, l.file)) {
    // Clearing the text keeps a later strstr from matching the last line again after the end of
    // the file.
    l.text[0] = '\0';
    return false;
  }
  if (l.lineEnded) ++l.line;
  const size_t n = std::strlen(l.text);
  l.lineEnded = n > 0 && l.text[n - 1] == '\n';
  return true;
}

bool wpListingFind(WpListingFile& l, const char* key) {
  while (wpListingNextLine(l)) {
    // The matching line stays in l.text, where the callers read the number that follows the key.
    if (std::strstr(l.text, key)) return true;
  }
  return false;
}

void report_korbe_output_error(const WpListingFile& l, const char* detail, int fatal) {
  // A null detail is passed on as an empty string, so both entries are valid for the two strings
  // announced by nstr.
  const char* strings[] = {l.name, detail ? detail : ""};
  const int id = kMsgWpListingDamaged;
  const int nstr = 2;
  const int nval = 0;
  msgPut(&id, &nstr, strings, &nval, nullptr);
  if (fatal) wpStopRun();
}

void read_korbe_output_sizes(WpListingFile& l, int32_t* nodeCount, int32_t* elementCount,
                             int32_t* groupCount, int32_t* maxNode) {
  // The four searches share one forward pass, so the key texts must stand in the listing in this
  // order.
  findOrStop(l, kKeyNodes);
  *nodeCount = inRange(l, numberAfter(l, '=', "node count"), 0, INT32_MAX, "node count");
  findOrStop(l, kKeyElements);
  *elementCount =
      inRange(l, numberAfter(l, '=', "element count"), 0, INT32_MAX, "element count");
  findOrStop(l, kKeyGroups);
  *groupCount = inRange(l, numberAfter(l, '=', "group count"), 0, INT32_MAX, "group count");
  findOrStop(l, kKeyMaxNode);
  *maxNode = inRange(l, numberAfter(l, '=', "node number"), 0, INT32_MAX, "largest node number");
}

void read_element_group_sizes(WpListingFile& l, int32_t groupCount, int32_t* counts) {
  // A structure without element groups lists no group heading.
  int32_t g = 0;
  // The loop ends when a heading carries the number groupCount, not after that many headings. A
  // group whose heading is not met before then keeps the previous content of its counts entry.
  while (g < groupCount) {
    findOrStop(l, kKeyGroup);
    g = inRange(l, numberAfter(l, 'P', "group number"), 1, groupCount, "group number");
    findOrStop(l, kKeyGroupElements);
    counts[g - 1] = inRange(l, numberAfter(l, '=', "element count"), 0, INT32_MAX,
                            "element count of the group");
  }
}

int32_t read_eigenvalue_count(WpListingFile& l) {
  findOrStop(l, kKeyEigenCount);
  // The upper bound keeps a loop over this count inside a table of kWpEigenTable entries; the
  // readers below do not check their index i.
  return inRange(l, numberAfter(l, '=', "eigenvalue count"), 0, kWpEigenTable,
                 "number of eigenvalues");
}

void read_buckling_eigenvalue(WpListingFile& l, int32_t i, float* table) {
  findOrStop(l, kKeyLambda);
  const char* end = nullptr;
  table[i] = static_cast<float>(realAfterEquals(l, "eigenvalue", &end));
}

void read_vibration_eigenvalue(WpListingFile& l, int32_t i, float* table) {
  findOrStop(l, kKeyLambda);
  const char* at = nullptr;
  double v[3];
  v[0] = realAfterEquals(l, "frequency", &at);
  // All three values must be readable although only the second is stored: from "= 0.5 0.08 12.5"
  // the table gets 0.08.
  for (int k = 1; k < 3; ++k) {
    if (!parseReal(at, &v[k], &at))
      damaged(l, "%s does not hold three values after \"=\"", quotedLine(l).c_str());
  }
  table[i] = static_cast<float>(v[1]);
}

int is_geometrically_nonlinear(WpListingFile& l) {
  // On success the listing stays at the banner, and the next search continues from there.
  if (wpListingFind(l, kKeyGeometric)) return 1;
  // The search has used up the whole file, so reading restarts at its first line, not at the place
  // where the caller stood. The two resets below make the line numbers in messages start at 1
  // again.
  std::rewind(l.file);
  l.line = 0;
  l.lineEnded = true;
  return 0;
}

void read_load_step(WpListingFile& l, int32_t* step, float* factors) {
  *step = 0;
  if (!wpListingFind(l, kKeyLoadStep)) return;
  const int32_t s = numberAfter(l, '=', "step number");
  // A listed step number 0 is treated like no step at all: *step stays 0 and factors is not
  // touched.
  if (s == 0) return;
  // s indexes factors, so it may be at most 199. Entry 0 is never written here.
  inRange(l, s, 1, kWpStepTable - 1, "load step number");
  findOrStop(l, kKeyLoadFactor);
  const char* end = nullptr;
  // A listed factor of 0.35 is stored as 35. *step is set only after the factor was read.
  factors[s] = static_cast<float>(realAfterEquals(l, "load factor", &end)) * kFactorScale;
  *step = s;
}

void clear_node_vectors(int32_t n, int32_t* labels, float* translations, float* rotations) {
  // A negative n would turn into a huge size_t in the byte counts below.
  if (n <= 0) return;
  std::memset(labels, 0, sizeof(int32_t) * static_cast<size_t>(n));
  // Three floats per node: n = 10 clears 120 bytes here and as many rotations.
  std::memset(translations, 0, sizeof(float) * 3 * static_cast<size_t>(n));
  std::memset(rotations, 0, sizeof(float) * 3 * static_cast<size_t>(n));
}

void clear_element_results(int32_t n, int32_t* labels) {
  if (n > 0) std::memset(labels, 0, sizeof(int32_t) * static_cast<size_t>(n));
}

bool wpListingFindJoints(WpListingFile& l) {
  findOrStop(l, kKeyJoints);
  for (int i = 0; i < kHeadingLines; ++i)
    if (!wpListingNextLine(l)) return false;
  return true;
}

bool wpListingJointRow(WpListingFile& l, int32_t* label, double* values) {
  // The line that ends a table is consumed too, so a later search starts behind it.
  if (!wpListingNextLine(l)) return false;
  const Row row = parseRow(l.text, 6, label, values);
  if (row == Row::NotRow) return false;
  if (row == Row::Incomplete)
    damaged(l, "%s is not a joint row (a node label and six values)", quotedLine(l).c_str());
  if (*label < 1) damaged(l, "the node label %d of a joint row is not positive", *label);
  return true;
}

void wpListingShortTable(const WpListingFile& l, int32_t rows, int32_t wanted) {
  damaged(l, "the joint table ends after %d of its %d rows", rows, wanted);
}

void read_nodal_displacements(WpListingFile& l, int32_t largestLabel, int32_t* rowCount,
                              int32_t* labels, float* translations, float* rotations) {
  // If the file ends within the heading, no row is read and any positive row count ends in
  // wpListingShortTable.
  const bool more = wpListingFindJoints(l);
  // Keeps the requested count for the message, since *rowCount may be lowered in the loop.
  const int32_t wanted = *rowCount;
  int32_t rows = 0;
  int32_t label = 0;
  double v[6];
  while (more && rows < *rowCount && wpListingJointRow(l, &label, v)) {
    const size_t r = static_cast<size_t>(rows);
    labels[r] = label;
    for (int k = 0; k < 3; ++k) {
      translations[3 * r + k] = static_cast<float>(v[k]);
      rotations[3 * r + k] = static_cast<float>(v[3 + k]);
    }
    ++rows;
    // Lowering *rowCount makes the early stop pass the check after the loop. With *rowCount 1000
    // and largestLabel 700, a label of 700 in row 650 sets it to 650.
    if (wpGlobals.elementOrder != 1 && label >= largestLabel) {
      *rowCount = rows;
      break;
    }
  }
  if (rows < *rowCount) wpListingShortTable(l, rows, wanted);
  const int32_t kind = wpGlobals.analysisKind;
  // Rotations are left as listed for every kind; translations are scaled only outside kinds 3 and
  // 4, where 2.5 becomes 0.0025.
  if (kind != 3 && kind != 4) {
    for (size_t i = 0; i < 3 * static_cast<size_t>(*rowCount); ++i)
      translations[i] /= kLengthScale;
  }
}

int read_element_stresses(WpListingFile& l, wpMesh* model, int32_t groupCount,
                          const int32_t* groupCounts, int32_t capacity, int32_t* labels) {
  // The result's stress output starts at group 1 before the next load case, if at all.
  for (;;) {
    if (!wpListingNextLine(l)) return 0;
    // Tested before the load case, so a line holding both texts starts the tables. A load case
    // line that ends the search is consumed.
    if (std::strstr(l.text, kKeyGroupOne)) break;
    if (std::strstr(l.text, kKeyLoadCase)) return 0;
  }
  // Without this check groupCounts[g - 1] would be read for a group that does not exist.
  if (groupCount < 1) damaged(l, "the structure has no element group to list");
  const auto ends = [&l] {
    endsInStresses(l);
    return 0;
  };
  int32_t g = 1;
  // The next free position in labels, running on across all groups.
  int64_t p = 0;
  // Kept from group to group: if the line after a group heading names no known type, the previous
  // one still applies. While it is None, a group is passed over and adds no labels.
  Kind kind = Kind::None;
  for (;;) {
    // Exactly one line after the group heading is examined for the element type. At the end of the
    // file the searches below fail and lead to ends().
    if (wpListingNextLine(l)) {
      if (std::strstr(l.text, kKeyShell)) {
        kind = Kind::Shell;
      } else if (std::strstr(l.text, kKeyFrame)) {
        kind = Kind::Frame;
      } else if (std::strstr(l.text, kKeySolid)) {
        kind = Kind::Solid;
      }
    }
    const int32_t c = groupCounts[g - 1];
    if (kind == Kind::Solid) {
      if (!skipToHeader(l, kKeySolidHeader)) return ends();
      for (int32_t done = 0; done < c; ++done) {
        if (!wpListingNextLine(l)) return ends();
        const int32_t label = elementLabel(l);
        *slot(l, labels, capacity, p) = label;
        double best[6] = {};
        for (int pt = 0; pt < kSolidPoints; ++pt) {
          if (!wpListingNextLine(l)) return ends();
          int32_t number = 0;
          double v[6];
          if (parseRow(l.text, 6, &number, v) != Row::Complete)
            damaged(l, "%s is not a Gauss-point line (a point number and six stresses)",
                    quotedLine(l).c_str());
          // Point 1 first; a later point wins only with a strictly larger magnitude.
          for (int k = 0; k < 6; ++k) {
            // Each component is chosen on its own, so the six results may come from different
            // points. Listed values -3, 2, 3 and 1 give -3e6: the sign is kept and the equal
            // magnitude of point 3 does not replace it.
            const double s = v[k] * kStressScale;
            if (pt == 0 || std::fabs(s) > std::fabs(best[k])) best[k] = s;
          }
        }
        // Columns 5 and 6 hold the yz and xz stresses, the order of ini_strnP.
        iTetEP* tet = model && model->tets && label >= 1 && label <= model->maxTetENumber
                          ? model->tets[label - 1]
                          : nullptr;
        // A label without a tetrahedron in the model drops its stresses, but stays in labels and
        // still takes its position.
        if (tet)
          std::memcpy(wpMust(wpTetInitialStrains(tet), "the initial strains of the tetrahedra"),
                      best, sizeof best);
        ++p;
      }
    } else if (kind == Kind::Shell) {
      // A shell group has two tables over the same elements, forces first and then moments. Both
      // passes write labels at p + e, so p may advance only after the second; the values
      // themselves are not stored.
      for (const char* header : {kKeyShellForces, kKeyShellMoments}) {
        if (!skipToHeader(l, header)) return ends();
        for (int32_t e = 0; e < c; ++e) {
          if (!wpListingNextLine(l)) return ends();
          const int32_t label = elementLabel(l);
          *slot(l, labels, capacity, p + e) = label;
          for (int i = 0; i < kShellPointLines; ++i)
            if (!wpListingNextLine(l)) return ends();
        }
      }
      p += c;
    } else if (kind == Kind::Frame) {
      if (!skipToHeader(l, kKeyFrameHeader)) return ends();
      for (int32_t e = 0; e < c; ++e) {
        if (!wpListingNextLine(l)) return ends();
        const int32_t label = elementLabel(l);
        *slot(l, labels, capacity, p) = label;
        for (int i = 0; i < kFrameLines; ++i)
          if (!wpListingNextLine(l)) return ends();
        ++p;
      }
    }
    // The group number from the heading decides the end, so the group numbered groupCount must be
    // the last one listed.
    if (g >= groupCount) return 1;
    if (!wpListingFind(l, kKeyGroup)) return ends();
    // g comes from the heading and is not simply counted up, so that groupCounts[g - 1] belongs to
    // the table that follows.
    g = inRange(l, numberAfter(l, 'P', "group number"), 1, groupCount, "group number");
  }
}

// Helpers of the study-file reader tests: temporary study files, gzip copies, captured
// diagnostics and a text dump of a model for comparisons.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>

#include "testsupport/envguard.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "udm/udmentity.h"
#include "udm/udmmodel.h"
#include "udm/udmprop.h"
#include "udm/udmread.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"
#include "udmreadint.h"

namespace udmtest {

// TEST_DATA_DIR is a string macro that the build has to define.
inline std::string dataPath(const std::string& name) {
  return std::string(TEST_DATA_DIR) + "/" + name;
}

using testsupport::readFile;

// A private temporary folder, removed at the end of the test, that also writes gzip files.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("udmread-") {}
  // The path is returned even when gzopen fails, so a failure shows up later, when the test opens
  // the file. gzclose writes out what is still buffered and must run before the file is read.
  std::string writeGzip(const std::string& name, const std::string& content) const {
    const std::string p = file(name);
    gzFile gz = gzopen(p.c_str(), "wb");
    if (gz) {
      if (!content.empty()) gzwrite(gz, content.data(), static_cast<unsigned>(content.size()));
      gzclose(gz);
    }
    return p;
  }
};

// Turns the parser diagnostics on for its lifetime and collects what they print.
class Diagnostics {
 public:
  // The guard member is constructed before this body and destroyed after the destructor's body, so
  // both resets run while the environment variable is set.
  Diagnostics() {
    udmParseErrorResetForTest();
    testing::internal::CaptureStderr();
  }
  ~Diagnostics() {
    // googletest allows one stderr capture at a time, so a capture that text() has not ended must
    // be ended here, or the next one would abort. taken_ prevents ending it twice.
    if (!taken_) testing::internal::GetCapturedStderr();
    udmParseErrorResetForTest();
  }
  // The first call ends the capture and keeps the result. Anything printed after it is not
  // collected, so call this once the code under test has finished.
  std::string text() {
    if (!taken_) {
      text_ = testing::internal::GetCapturedStderr();
      taken_ = true;
    }
    return text_;
  }
  // Number of times `needle` occurs in what was printed.
  int count(const std::string& needle) {
    const std::string& t = text();
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1)) ++n;
    return n;
  }

 private:
  const testsupport::EnvGuard printErrors_{"ZIKWAREN_UDM_PRINT_ERROR", "1"};
  bool taken_ = false;
  std::string text_;
};

// Closes a model opened by a test, whatever the test's outcome.
struct OpenedModel {
  _UdmModel* model = nullptr;
  // Stays -1 with the default constructor, where a test opens the model itself and fills in
  // `model`.
  UdmStatus status = -1;
  OpenedModel() = default;
  explicit OpenedModel(const std::string& path, int mode = UDM_READ_ANY) {
    status = udmOpenModel(path.c_str(), mode, &model);
  }
  // Two copies would close the same model twice.
  OpenedModel(const OpenedModel&) = delete;
  OpenedModel& operator=(const OpenedModel&) = delete;
  ~OpenedModel() {
    if (model) udmCloseModel(&model);
    // The current model is cleared even if another model is still open. A test that goes on with
    // that other model has to make it current again.
    udmSetCurrentModel(nullptr);
  }
};

// Streaming a null char pointer is undefined, and the marker also keeps a null text distinct from
// an empty one.
inline const char* str(const char* s) { return s ? s : "(null)"; }

// A text rendering of the current model: header, properties of known groups and every entity
// with its header and the record fields the reader fills.
inline std::string dumpModel() {
  std::ostringstream o;
  // Seventeen significant digits tell any two different doubles apart, so equal dumps mean equal
  // values and not merely close ones.
  o.precision(17);
  if (const UdmHeader* h = udmCurrentHeader())
    o << "header " << str(h->title) << "|" << str(h->versionString) << "|" << str(h->keywords)
      << "|" << str(h->date) << "|" << str(h->time) << "|" << h->formatVersion << "\n";
  for (int type = 0; type < UDM_TYPE_COUNT; ++type) {
    for (void* r = udmFirstEntity(type, 0); r;
         r = udmNextEntity(type, udmEntityLabel(r), udmEntitySubId(r))) {
      // The whole typeByte is printed, not just the low six bits that hold the type, so a
      // difference in the upper bits shows too.
      const _UdmEntHeader* b = udmEntityOfRecord(r);
      o << type << " " << b->label << " " << b->subId << " flags " << int(b->typeByte)
        << " d" << int(b->display) << " c" << b->colour << " l" << b->layer << ":";
      switch (type) {
        case UDM_NODE: {
          auto* n = static_cast<_UdmNode*>(r);
          o << n->meshSize << " " << n->x << " " << n->y << " " << n->z;
          break;
        }
        case UDM_TRI3: case UDM_TET4: case UDM_WEDG: case UDM_1DET: {
          // The last branch, 6, stands for WEDG. Another type added to this case needs its own
          // count, or the loop below would read six labels from it.
          const int nodes = type == UDM_1DET ? 2 : type == UDM_TRI3 ? 3 : type == UDM_TET4 ? 4 : 6;
          o << udmRecordInt0(r) << " " << udmRecordInt4(r);
          for (int k = 0; k < nodes; ++k) o << " " << udmRecordArray8(r)[k];
          break;
        }
        case UDM_INTE: {
          auto* e = static_cast<_UdmInte*>(r);
          for (int k = 0; k < e->nodeCount; ++k) o << " " << e->nodes[k];
          break;
        }
        case UDM_TSET: {
          auto* t = static_cast<_UdmTset*>(r);
          o << str(t->description);
          // Codes are printed in list order, so the same codes in another order give a different
          // dump.
          for (_UdmTcod* c = udmTsetFirstCode(r); c; c = udmTcodNext(c)) {
            o << " [" << c->code << " " << str(c->description);
            for (int k = 0; k < c->count; ++k) o << " " << c->values[k];
            o << "]";
          }
          break;
        }
        case UDM_NDBC: case UDM_SUBC: {
          o << udmRecordInt0(r) << " " << udmRecordInt4(r) << " " << udmRecordInt8(r) << " "
            << udmRecordInt12(r);
          // The pointer is null for a condition without a transformation; otherwise it leads to
          // the 16 numbers of the matrix.
          if (auto* m = static_cast<const double*>(udmRecordPtr16(r)))
            for (int k = 0; k < 16; ++k) o << " " << m[k];
          break;
        }
        case UDM_BLOB: {
          auto* bl = static_cast<_UdmBlob*>(r);
          o << str(bl->description) << " " << bl->structCount;
          // The prefixes s, i and d keep the three arrays apart, so a value that moved from one to
          // another changes the dump.
          for (int k = 0; k < bl->stringLen; ++k) o << " s" << str(bl->strings[k]);
          for (int k = 0; k < bl->intLen; ++k) o << " i" << bl->ints[k];
          for (int k = 0; k < bl->doubleLen; ++k) o << " d" << bl->doubles[k];
          break;
        }
        case UDM_STLR: {
          auto* s = static_cast<_UdmStlr*>(r);
          o << s->facetCount;
          // A facet takes nine doubles, three corners of three coordinates.
          for (int k = 0; k < 9 * s->facetCount; ++k) o << " " << s->facets[k];
          break;
        }
        // Types without a case, such as COLR or TEXT, add just their header line. Comparing their
        // fields needs a case here.
        default:
          break;
      }
      o << "\n";
    }
  }
  return o.str();
}

}  // namespace udmtest

// Edit lists ("(1X,I5,3D20.12)", "7I10,2I5", "(16I5,(/,30X,10I5))", "1PE12.4", "*"), parsed
// once and kept per thread, and the formatter that writes and reads records with them.
//
// Write rules:
//  - Iw[.m]: right-aligned; a value too wide for the field gives w asterisks; Iw.0 of zero is
//    blank; I0 takes the width the value needs.
//  - Fw.d: the "0" before the decimal point of a value below 1 is written when the field has
//    room for it and left out otherwise (".500" in F4.3); without room even then, asterisks.
//  - Ew.d[Ee], Dw.d: form 0.ddddE+xx (with kP: k digits before the point). Without Ee the
//    exponent takes two digits after its letter, and three digits with no letter ("0.1234+100")
//    for |exponent| 100 to 999; with Ee it takes e digits; a larger exponent gives asterisks.
//    The leading "0" follows the F rule: kept when the field has room.
//  - Gw.d[Ee]: fixed form in w - (e+2) columns followed by e+2 blanks (4 without Ee) for
//    values that round to 0.1 <= |x| < 10**d, otherwise the E form; on integers it works as Iw
//    and on texts as Aw.
//  - kP stays in force for the rest of the statement (also through reversion) and scales F
//    output by 10**k, as Fortran does.
//  - Aw: a shorter text is right-aligned, a longer one cut to its first w characters; A alone
//    writes the text's own length.
//  - nX, Tn, TLn, TRn move the position; only characters written make the record longer.
//  - "/" ends the record, ":" ends the statement when no items are left, literal texts are
//    written as they stand. When the items outlast the list, a new record starts and the list
//    reverts to the last top-level group (with its repeat count), or to its start.
//  - Rounding is correct to the last digit; exact ties go to even (as C printf).
//    NaN and infinities are written as "NaN", "Inf", "-Inf" ("Infinity" when it fits).
//    A negative value keeps its sign even when it rounds to zero ("-0.00").
//  - "*" is list-directed output: one leading blank, then the items separated by one blank,
//    integers in their own width, reals in the shortest form that reads back exactly, texts as
//    they stand.
//
// Read rules:
//  - Fields beyond the end of a record read as blanks (short records are padded).
//  - Blanks inside a numeric field are ignored and an all-blank field reads as zero, so
//    "   1234" read with I10 is 1234 whatever follows it on a short line.
//  - F, E, D, G: a field without "." takes its decimal point from d ("1" with D20.14 is 1e-14).
//    The exponent may start with E, D, Q (either case) or with a sign alone ("1.5-3"). kP
//    divides a value by 10**k when the field has no exponent. "NaN" and "Inf" are accepted.
//  - Aw into a text of length n: w >= n takes the rightmost n characters, w < n stores the
//    field left-aligned and blank-padded. Into a std::string, Aw stores w characters and A
//    alone the rest of the record.
//  - "/" and reversion move to the next record; the rest of the last record is skipped.
//  - An invalid character gives IOS_BADFIELD, an integer too large for its item IOS_OVERFLOW.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "unitio/iostat.h"

namespace unitio {

// One item of an I/O list: a scalar, an array (count elements, stride apart) or a text.
struct Item {
  enum Kind : uint8_t { I8, I16, I32, I64, R32, R64, Text, FixText, StdString };
  Kind kind;
  void* p;          // first element (const for writes)
  int64_t count;    // number of elements
  int64_t stride;   // distance between elements, in elements
  int64_t len;      // Text and FixText: characters per element
};

// One operation of a parsed edit list.
struct EditOp {
  enum Code : uint8_t { I, F, E, D, G, A, X, T, TL, TR, Slash, Colon, P, Lit, LParen, RParen, End };
  Code code;
  bool hasW = false;   // A: width given; G/E: exponent digits given (hasE)
  bool hasE = false;
  int32_t rep = 1;     // repeat count (data descriptors, groups, slashes)
  int32_t w = 0;       // width; X/T/TL/TR: count; P: scale; Lit: offset in the text pool
  int32_t d = 0;       // decimals; Lit: length
  int32_t e = 0;       // exponent digits
  int32_t m = 0;       // I: minimum digits (-1 when absent)
  int32_t jump = 0;    // LParen: index of its RParen; RParen: of its LParen; End: reversion target
};

class EditList {
 public:
  explicit EditList(std::string_view text);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& text() const { return text_; }
  bool listDirected() const { return listDirected_; }
  const std::vector<EditOp>& ops() const { return ops_; }
  const std::string& literals() const { return lits_; }
  bool hasData() const { return hasData_; }

 private:
  std::string text_;
  std::string error_;
  std::vector<EditOp> ops_;
  std::string lits_;
  bool listDirected_ = false;
  bool hasData_ = false;
};

// The parsed form of an edit list, parsed on first use and kept for the life of the thread.
// Runtime-built texts are fine: the cache is keyed by content.
const EditList& editList(std::string_view text);

// Where formatted records go and where they come from.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // One record; advance = false for the last record of a write without line end.
  virtual int put(std::string_view rec, bool advance) = 0;
};

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // The next record: 0, IOS_END or an error code.
  virtual int next(std::string_view& rec) = 0;
};

// Run a write or a read statement. `records` (optional) receives the number of records
// written or read.
int formatWrite(const EditList& fmt, const Item* items, int nitems, RecordSink& sink,
                bool advance = true, int* records = nullptr);
int formatRead(const EditList& fmt, const Item* items, int nitems, RecordSource& src,
               int* records = nullptr);

}  // namespace unitio

// Message text formatter: the value specifications of a catalogue record and the % directive
// language of its text parts.
//
// The catalogue (msgFormat) makes four tables with one entry per message value, initially
// label " ", value index 0, value 0.0 and mode 0, fills them with msgParseValueSpecs, and then
// expands each text part with msgFormatPart, sharing one value counter and one string counter
// (both starting at 0) across all parts and repetitions of the message.
#pragma once

#include <string>

// Reads the value-specification part (one "label, mode, value number[, stride]" per line) into
// the tables; `values` is indexed by value index, the other tables by entry. `msgValues` holds
// the message's `valueCount` values; `repeats` is the number of repetitions of the repeated part.
// With the unit system selected, values of specifications with a non-zero mode are converted and
// their label becomes the unit name. An invalid value number is reported on stderr and ends the
// reading. Does nothing when valueCount is 0.
void msgParseValueSpecs(const char* specPart, int valueCount, int repeats, std::string* labels,
                        int* valueIndex, double* values, int* modes, const float* msgValues);

// Expands one text part and appends the result to `out`. Value directives take entry
// `valueCounter` of the tables (never one at or beyond valueCount); string directives take
// strings[stringCounter] (never one at or beyond stringCount). Lines of the expansion that begin
// with three blanks lose their first four characters; text after the last line end is dropped.
void msgFormatPart(const char* part, const std::string* labels, const int* valueIndex,
                   const int* modes, int& valueCounter, int& stringCounter, int valueCount,
                   double* values, int stringCount, const char* const* strings, std::string& out);

// Selects the unit system into which message values are converted ("METRIC", "Metric", "CGS",
// "ENGLISH" or "FPS"). Before any selection the system is "SI" and nothing is converted by the
// value specifications.
void msgSetUnitSystem(const char* name);

// "Time: " followed by the current local time in ctime form and a line end, in a static buffer.
const char* msgTimeStamp();

// Number of '%' characters that are not immediately followed by another '%'.
int msgCountDirectives(const char* text);

// Message catalogue: the records of "kvmesage.dat" indexed by message id.
#pragma once

#include <string>

// One catalogue record: counts from its header line, its text and the part boundaries.
class msgClass {
 public:
  msgClass() = default;
  msgClass(const msgClass&) = default;
  msgClass& operator=(const msgClass&) = default;
  virtual ~msgClass() = default;

  int id = 0;
  int headerLines = -1;
  int repeatLines = -1;
  int trailerLines = -1;
  int fixedValues = -1;
  int valuesPerRepeat = -1;
  int limit = 1;
  int klass = 0;
  int showCount = 0;
  std::string text;
  std::string partBuffer;  // text of the last part extraction that produced one
  size_t headerEnd = 0, repeatEnd = 0, trailerEnd = 0;
  int directiveCount = -1;  // cache, -1 until computed
  bool reportedBroken = false;

  // Each returns the part in the part buffer, or null when absent.
  const char* headerPart();
  const char* repeatPart();
  const char* trailerPart();
  const char* specPart();

  // Sets the part boundaries from the line ends of the text (ends[k]: length after k lines).
  void setBoundaries(const size_t* ends, int lineCount);

 private:
  const char* extract(size_t begin, size_t end);
};

inline constexpr const char* kMsgCatalogueName = "kvmesage.dat";

int msgCatalogueOpen(const char* name);
int msgCatalogueLoad(const char* path);
msgClass* msgCatalogueLookup(int id);
int msgClassOf(int id);
// Formatted text of a message in a buffer valid until the next call; null when the id is not
// in the catalogue or its record is broken.
const char* msgFormat(int id, int valueCount, const float* values, int stringCount,
                      const char* const* strings, bool stripFinalNewline);
// (id, count) pairs of warnings and errors shown more than 20 times; lists from malloc.
void msgRepeatCounts(int* warningPairs, float** warnings, int* errorPairs, float** errors);

// Forgets the catalogue so that the next use locates and loads it again (tests).
void msgCatalogueReset();
// Points the catalogue at a file without locating it (tests, and runs that name it).
void msgCatalogueSetPath(const char* path);

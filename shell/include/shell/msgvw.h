// Message output: numbered messages to the record, log and error files and the screen.
#pragma once

#include <cstddef>

// The pointer binding of the program's own code.
void msgPut(const int* id, const int* stringCount, const char* const* strings,
            const int* valueCount, const float* values);
// The engine's binding: arguments by reference, at most one string of the given length.
// A string " \0" means no string and sets the caller's length to 0.
void MSGPUT(const int& id, const int& stringCount, int& length, const char* string,
            const int& valueCount, const float* values, size_t hiddenLength = 0);
// By value; a null or empty string means none.
void msgPutSimple(int id, const char* string, int valueCount, const float* values);

// Closes the log and record files, writes the repeat summaries, closes the error file.
void msgClose();
int MSGCLOSE();
void msgSetScreen(int on);
// With 0, messages go to the screen only and no message file is opened: for the refusals of
// output names that the message files themselves would clash with. 1 (the start) opens them
// on first use.
void msgSetFiles(int on);
void msgRawMode();
void msgErrRecord(const int* id, const int* stringCount, const char* const* strings,
                  const int* valueCount, const float* values, int klass);
bool msgErrFileOpen();
// In check mode: message 90040 (every close-down of the output is preceded by it).
void msgCheckModeNotice();

// Forgets the module state so that the next message opens the files again (tests).
void msgOutputReset();

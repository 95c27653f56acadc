// The message sends of the program's sources, found by reading them: every call of a message
// binding (msgPut, msgPutSimple, MSGPUT) and of every function that hands its own id parameter
// on to one, with the message id and the number of values the call passes.
#pragma once

#include <map>
#include <string>
#include <vector>

struct MsgSend {
  std::string where;  // "file:line" of the call
  int id = 0;
  int count = 0;          // values passed
  bool multiple = false;  // the call passes a multiple of `count` values (repeated groups)
};

struct MsgSendScan {
  std::vector<MsgSend> sends;
  // Calls with values whose id or value count the scan cannot read ("file:line: call"). A send
  // is written with a literal or named constant id and count (a conditional of such, or a fixed
  // multiple for repeated groups) so that the scan can check it.
  std::vector<std::string> unread;
  // Named integer constants of the message ids (kMsg... = N), with where they are defined.
  std::map<int, std::string> idConstants;
};

// Reads the sources (.cpp, .h, .y, tests excluded) under `root`/`dir` for each of `dirs`.
MsgSendScan scanMessageSends(const std::string& root, const std::vector<std::string>& dirs);

// Hooks through which tests fix what the support library otherwise takes from the process:
// the local time and the flush setting.
#pragma once

#include <ctime>

// Makes DATTIM report the given local time (tests); null restores the clock.
void setDateTimeForTest(const std::tm* now);
// Forgets the ZKFLSH setting, so that the next flush_stdout reads it again (tests).
void flushSettingReset();
// Sets the pause between two opens of MSGAPP (milliseconds; tests shorten it).
void setMsgAppendPause(int msec);
// Switches the copying into the message file off and forgets its name.
void messageFileReset();

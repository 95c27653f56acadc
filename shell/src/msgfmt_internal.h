// Internals of the message text formatter shared with its tests.
#pragma once

// Back to the initial unit system: "SI", not selected.
void msgResetUnitSystem();
// The current message unit system.
const char* msgUnitSystemName();

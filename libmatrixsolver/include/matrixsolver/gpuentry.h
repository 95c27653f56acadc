// The GPU entries the engine calls before and after its solution phase: the device choice and
// the machine-wide GPU lock. Every argument by reference.
#pragma once

// Chooses a device for a system needing needKB KiB: RESULT (also returned) is 0 or more for a
// CUDA device, 100 for an OpenCL device, -1 for none, -13 when no CUDA device has compute
// capability 1.3, -1024 - i when no capable CUDA device has enough memory (i: the last one
// examined). With a device, NAME and VERSION (256 characters) receive its name and driver
// version blank-padded, without a terminator; otherwise they are not written. The second
// argument is not read.
int SelectGpuDeviceEntry(int& needKB, int& reserved, char* NAME, char* VERSION, int& RESULT);
// Takes the machine-wide GPU lock for GPU mode MODE: RESULT is MODE when this process now holds
// it, -1 when another holder has it, it cannot be taken or MODE is negative.
void AcquireGpuMutexEntry(int& MODE, int& RESULT);
// Releases the lock when this process holds it (nothing otherwise).
void ReleaseGpuMutexEntry();

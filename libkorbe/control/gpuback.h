// The entries of the GPU solver back ends that the engine calls: the device choice and the
// cross-process GPU lock. Until the back ends exist, gpustandin.cpp supplies them and finds no
// device.
#pragma once

// Chooses a device for a system of ISIZE (stored coefficients / 16): RESULT 0 or more a CUDA
// device, 100 an OpenCL device, -1 no device, -1025 an OpenCL device too small, -13 and -1024
// or less a failed CUDA choice. NAME and DESC (256 characters) receive the device's name and
// description. Returns RESULT.
int SelectGpuDeviceEntry(int& ISIZE, int& NSECND, char* NAME, char* DESC, int& RESULT);
// Takes the system-wide GPU lock for GPU mode MODE: RESULT is MODE when this process now holds
// it, -1 when another process does or MODE is negative.
void AcquireGpuMutexEntry(int& MODE, int& RESULT);
// Releases the system-wide GPU lock when this process holds it (nothing otherwise).
void ReleaseGpuMutexEntry();

// The engine's view of the process environment.
#pragma once

// Copies at most N characters of the value of environment variable NAME into BUF, followed by
// a zero byte when fewer than N were copied (BUF empty when the variable is not set). Returns
// the number of characters copied.
int env_get(const char* NAME, char* BUF, int N);

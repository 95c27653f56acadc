// Internals of the data-file finder shared with the units table and the tests.
#pragma once

// How the finder and the units table read their environment: kvGetEnv and kvVarName of the
// environment library unless tests put their own functions in place (null restores both).
using kvFindEnvFn = const char* (*)(const char* name);
void kvFindSetEnvironment(kvFindEnvFn getEnv, kvFindEnvFn varName);
const char* kvFindGetEnv(const char* name);
const char* kvFindVarName(const char* name);

// The three-letter code of a POSIX locale name such as "de_DE.UTF-8"; null when unknown.
const char* kvLocaleCodeOf(const char* posixLocale);

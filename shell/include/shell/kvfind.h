// Data-file finder: the first acceptable path of a list of search templates.
//
// A template list is one text of templates separated by ';'. In a template:
//   %T type, %N name, %S suffix, %L locale code (kvLocaleCode), %P data prefix (kvDataPrefix,
//   only for ".dat" files and "zkrv_logo_" names), %l %t %c empty, %x an override's text;
//   $NAME$ the value of environment variable NAME through kvGetEnv (empty when unset).
// Backslashes of the templates are separators and become '/'; runs of separators collapse to
// one, and an empty "%l_%t" folder vanishes. Each distinct candidate is tested once, in order.
#pragma once

using DataSearchTemplate = const char*;

struct kvDataFileOverride {
  char letter;
  const char* text;
};

using kvDataFileTest = int (*)(const char* path);

// The first candidate that passes `test` (null: kvReadableFile), as a malloc'ed copy to be
// released with kvFreeDataFilePath; null when none passes. Null type, name or suffix count as
// empty; a null template list selects the built-in one under $PRODUCT_HOME$.
char* kvFindDataFile(const char* type, const char* name, const char* suffix,
                     DataSearchTemplate templates, const kvDataFileOverride* overrides,
                     int overrideCount, kvDataFileTest test);
void kvFreeDataFilePath(char* path);

// 1 when the path names a readable file that is not a directory, else 0.
int kvReadableFile(const char* path);
// PRODUCT_LOCALE when set and not empty, else the three-letter code of the process locale
// (LC_ALL, LC_MESSAGES, LANG; "ENU" when none is set or the language is not known).
const char* kvLocaleCode();
// PRODUCT_DAT_PREFIX, or the empty text.
const char* kvDataPrefix();
// The value of the variable that a "$NAME$" placeholder names, or the empty text.
const char* kvDataPathVariable(const char* placeholder);

// Template list of the product data files (message catalogue, units table): the product's data
// directory with and without the locale folder, then the data folder under the product home.
inline constexpr const char* kvDataFileTemplates =
    ";$PRODUCT_DAT$\\%L\\%P%N%S;$PRODUCT_DAT$\\%l_%t\\%P%N%S;$PRODUCT_DAT$\\%l\\%P%N%S;"
    "$PRODUCT_DAT$\\%P%N%S;$PRODUCT_HOME$\\%T\\%L\\%P%N%S;$PRODUCT_HOME$\\%T\\%l_%t\\%P%N%S;"
    "$PRODUCT_HOME$\\%T\\%l\\%P%N%S;$PRODUCT_HOME$\\%T\\%P%N%S";
